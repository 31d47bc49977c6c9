# The two commands: `make run` and `make test`. Both install what they need first.
.PHONY: run test bench fuzz build web bootstrap clean

run:
	@scripts/run

test:
	@scripts/test

bench:
	@scripts/bench

fuzz: build
	@scripts/fuzz

bootstrap:
	@scripts/bootstrap

web: bootstrap
	@npm run --silent build -- --logLevel warn

build: web
	@cmake -S . -B build -DZENTIMO_WERROR=ON >/dev/null
	@cmake --build build -j2

clean:
	rm -rf build build-asan build-tsan build-fuzz web/dist
