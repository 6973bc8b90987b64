// The device callback: one buffer of the device's sample type from the ring.

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/arith.hpp"
#include "host/audio_output.hpp"

namespace slx::audio {

namespace {

// Silence is the midpoint for unsigned types (128 and 32768) and zero for signed and floating
// types.
template <typename T>
constexpr T silence() {
    if constexpr (std::is_same_v<T, uint8_t>) return 128;
    else if constexpr (std::is_same_v<T, uint16_t>) return 32768;
    else return T{};
}

// s is finite and within -1..1.
template <typename T>
T convert(float s) {
    // Integer types scale by 2^(bits-1), so +1.0 becomes 128.0 for int8_t, one past its maximum,
    // and that overflow is left to sat_cast. Unsigned types are the signed value shifted up by the
    // midpoint.
    if constexpr (std::is_floating_point_v<T>) return static_cast<T>(s);
    else if constexpr (std::is_same_v<T, int8_t>) return sat_cast<int8_t>(double{s} * 128.0);
    else if constexpr (std::is_same_v<T, int16_t>) return sat_cast<int16_t>(double{s} * 32768.0);
    else if constexpr (std::is_same_v<T, int32_t>) return sat_cast<int32_t>(double{s} * 2147483648.0);
    else if constexpr (std::is_same_v<T, uint8_t>) return static_cast<uint8_t>(convert<int8_t>(s) + 128);
    else return static_cast<uint16_t>(convert<int16_t>(s) + 32768);
}

// Playback times never go backwards, because the latest value seen is kept. A playback time
// earlier than the callback adds no sample.
void update_latency(CallbackState& state, uint64_t callback_ns, uint64_t playback_ns) {
    const uint64_t p = std::max(playback_ns, state.last_playback_ns);
    state.last_playback_ns = p;
    if (p < callback_ns) return;
    const int64_t d = sat_int<int64_t>((p - callback_ns) / 1000);
    const int64_t old = state.ring->latency_us.load();
    // Moving average with weight 1/8 on the new value: an old value of 8,000 µs and a new one of
    // 16,000 µs give (16,000 + 56,000) / 8 = 9,000 µs.
    state.ring->latency_us.store(sat_add(d, sat_mul<int64_t>(7, old)) / 8);
}

}  // namespace

template <typename T>
void fill_callback(CallbackState& state, std::span<T> out, uint64_t callback_ns, uint64_t playback_ns) {
    update_latency(state, callback_ns, playback_ns);
    AudioRing& ring = *state.ring;
    // While paused, the ring is not pulled and frames_played does not advance, but the latency
    // update above still runs.
    if (ring.paused.load()) {
        std::fill(out.begin(), out.end(), silence<T>());
        return;
    }
    // Channel counts of zero are treated as one so that the divisions below never divide by zero.
    const size_t dc = std::max<size_t>(state.device_channels, 1);
    const size_t rc = std::max<size_t>(state.ring_channels, 1);
    const size_t frames = out.size() / dc;
    // The scratch buffer holds one callback's worth of samples at the ring's channel count; pull
    // may return fewer when the ring runs short.
    state.scratch.resize(frames * rc, 0.0f);
    const size_t frames_read = ring.pull(state.scratch) / rc;
    const float gain = ring.volume();
    for (size_t i = 0; i < frames; ++i) {
        T* frame = out.data() + i * dc;
        for (size_t j = 0; j < dc; ++j) {
            // Device channels beyond the ring's get 0, and extra ring channels are dropped. Frames
            // past what was read become silence.
            float s = i < frames_read && j < rc ? state.scratch[i * rc + j] * gain : 0.0f;
            // A sample that is not finite after the gain would convert to nothing sensible.
            if (!std::isfinite(s)) s = 0.0f;
            frame[j] = i < frames_read ? convert<T>(std::clamp(s, -1.0f, 1.0f)) : silence<T>();
        }
    }
    // Fills a trailing partial frame when the buffer length is not a multiple of the device
    // channel count; for example, 7 samples at 2 channels leave one.
    std::fill(out.begin() + static_cast<ptrdiff_t>(frames * dc), out.end(), silence<T>());
    // Only frames actually taken from the ring count as played.
    ring.frames_played.fetch_add(frames_read);
}

// One instantiation per device sample type.
template void fill_callback<float>(CallbackState&, std::span<float>, uint64_t, uint64_t);
template void fill_callback<double>(CallbackState&, std::span<double>, uint64_t, uint64_t);
template void fill_callback<int8_t>(CallbackState&, std::span<int8_t>, uint64_t, uint64_t);
template void fill_callback<int16_t>(CallbackState&, std::span<int16_t>, uint64_t, uint64_t);
template void fill_callback<int32_t>(CallbackState&, std::span<int32_t>, uint64_t, uint64_t);
template void fill_callback<uint8_t>(CallbackState&, std::span<uint8_t>, uint64_t, uint64_t);
template void fill_callback<uint16_t>(CallbackState&, std::span<uint16_t>, uint64_t, uint64_t);

}  // namespace slx::audio
