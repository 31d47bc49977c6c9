#pragma once
// Links a file's bytes into the program's read-only data at build time (assembler .incbin), so
// megabytes of data cost no compile time. `path` is a string literal; the bytes are `name` up to
// `name_end`. A source that uses this must be rebuilt when the file changes (OBJECT_DEPENDS).
#include <string_view>

#define ZENTIMO_EMBED_FILE(name, path)                                                          \
  __asm__(".section .rodata\n.balign 16\n" #name ":\n.incbin \"" path "\"\n" #name "_end:\n" \
          ".previous\n");                                                                     \
  extern "C" const char name[] __asm__(#name);                                                \
  extern "C" const char name##_end[] __asm__(#name "_end")

#define ZENTIMO_EMBEDDED_BYTES(name) std::string_view(name, static_cast<std::size_t>(name##_end - name))
