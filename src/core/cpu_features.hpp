#pragma once

// The one run-time check of the processor's vector instructions. Every kernel
// table (the H.264 decoder's, colour conversion's, the drawing layer's) is
// filled once from cpu::level(); tests and benchmarks fill extra tables for
// each lower level to hold them against the scalar forms.
//
// x86-64 guarantees SSE2, so SSE2 code is built everywhere it exists. Wider
// code is compiled for its instruction set by the compiler's target mechanism only:
// SLX_TARGET_AVX2 on a function, or SLX_BEGIN_AVX2 ... SLX_END_AVX2 around
// the templates a kernel instantiates. Never by a per-file flag, so that no
// inline function of a header can be emitted in a wider form and serve the
// rest of the program.

#include <cstdint>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#define SLX_HAVE_AVX2 1
#define SLX_TARGET_AVX2 __attribute__((target("avx2")))
#if defined(__clang__)
// Clang has no target pragma: the attribute goes on every function
// declared up to SLX_END_AVX2.
#define SLX_BEGIN_AVX2 _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define SLX_END_AVX2 _Pragma("clang attribute pop")
#else
#define SLX_BEGIN_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define SLX_END_AVX2 _Pragma("GCC pop_options")
#endif
#endif

namespace slx::cpu {

// Each level includes the ones before it.
enum class Level : uint8_t { Scalar, Sse2, Avx2 };

// The widest level this processor and build run; checked once per process.
Level level();

// Every level up to level(), from Scalar on.
std::vector<Level> levels();

// "scalar", "sse2", "avx2": for test and benchmark names.
const char* name(Level level);

}  // namespace slx::cpu
