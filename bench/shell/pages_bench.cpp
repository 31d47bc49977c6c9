// Lookup plus decompression of embedded pages: each file on its own, the whole table, and the
// 99th percentile of single requests over the whole table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "shell/pages/page_resolver.hpp"

using namespace zentimo::shell::pages;

namespace {

// As the shell serves them: files that are stored compressed are kept once decompressed.
PageServer& server() {
  static PageServer server(embedded_pages());
  return server;
}

void serve_one(benchmark::State& state, std::string path) {
  for (auto _ : state) benchmark::DoNotOptimize(server().serve(path));
}

void serve_whole_table(benchmark::State& state) {
  const auto& table = embedded_pages();
  std::uint64_t bytes = 0;
  for (auto _ : state)
    for (const auto& entry : table.entries) {
      auto response = server().serve(entry.key);
      bytes += response.body.size();
      benchmark::DoNotOptimize(response);
    }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["files"] = static_cast<double>(table.entries.size());
}

// Each request timed on its own; the counters are microseconds. "cold_max_us" is the slowest first
// request of a file (a fresh server: decompression included).
void request_percentiles(benchmark::State& state) {
  const auto& table = embedded_pages();
  PageServer fresh(table);
  double cold_max = 0;
  for (const auto& entry : table.entries) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(fresh.serve(entry.key));
    cold_max = std::max(cold_max, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::vector<double> micros;
  for (auto _ : state)
    for (const auto& entry : table.entries) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(server().serve(entry.key));
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
  std::ranges::sort(micros);
  const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = micros.back();
  state.counters["cold_max_us"] = cold_max;
}

}  // namespace

int main(int argc, char** argv) {
  for (const auto& entry : embedded_pages().entries)
    benchmark::RegisterBenchmark(("serve " + std::string(entry.key)).c_str(), serve_one, std::string(entry.key))
        ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("serve whole table", serve_whole_table)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("request percentiles", request_percentiles)->Iterations(50);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
