/*
 * Works out once per process the widest vector level that both this build and this processor
 * support. It also lists every level up to that one and names each level.
 */
#include "core/cpu_features.hpp"

namespace slx::cpu {

namespace {

Level detect() {
#ifdef SLX_HAVE_AVX2
    if (__builtin_cpu_supports("avx2")) return Level::Avx2;
#endif
#ifdef __SSE2__
    return Level::Sse2;
#else
    return Level::Scalar;
#endif
}

}  // namespace

Level level() {
    // A function-local static: detect runs only on the first call, and C++ makes that first
    // initialisation thread-safe.
    static const Level detected = detect();
    return detected;
}

std::vector<Level> levels() {
    std::vector<Level> all;
    for (auto l = static_cast<uint8_t>(Level::Scalar); l <= static_cast<uint8_t>(level()); ++l)
        all.push_back(static_cast<Level>(l));
    return all;
}

const char* name(Level level) {
    switch (level) {
        case Level::Scalar: return "scalar";
        case Level::Sse2: return "sse2";
        case Level::Avx2: return "avx2";
    }
    return "scalar";
}

}  // namespace slx::cpu
