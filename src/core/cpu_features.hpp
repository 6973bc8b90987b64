#pragma once

// x86-64 guarantees SSE2 only; wider vector code is chosen at run time.

#if defined(__x86_64__) || defined(__i386__)
#define SLX_TARGET_AVX2 __attribute__((target("avx2")))
#endif

namespace slx::cpu {

inline bool has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
#else
    return false;
#endif
}

}  // namespace slx::cpu
