#pragma once

// Integer and float samples to 32-bit float, shared by the PCM decoder and the
// conversion of library-decoded buffers, so both give the same bits.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace slx::sample {

// One sample of type T in the host's byte order (little-endian, like the data).
template <class T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline float from_u8(uint8_t x) { return static_cast<float>(static_cast<int>(x) - 128) * 0x1p-7f; }
inline float from_s16(int16_t x) { return static_cast<float>(x) * 0x1p-15f; }
inline float from_s24(int32_t x) { return static_cast<float>(x) * 0x1p-23f; }
inline float from_s32(int32_t x) { return static_cast<float>(static_cast<double>(x) * 0x1p-31); }
inline float from_s64(int64_t x) { return static_cast<float>(x) * 0x1p-63f; }

// A NaN or infinity would poison every meter and filter downstream for the
// rest of the item: it becomes silence.
inline float from_f32(float x) { return std::isfinite(x) ? x : 0.0f; }

// Beyond the float range the conversion is undefined, and its result would be
// infinite anyway: such samples become silence too.
inline float from_f64(double x) {
    return std::isfinite(x) && std::fabs(x) <= static_cast<double>(FLT_MAX) ? static_cast<float>(x) : 0.0f;
}

}  // namespace slx::sample
