// The device callback's conversion from the ring to each device sample
// format: one 20 ms period of 48 kHz stereo per iteration.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "host/audio_output.hpp"

namespace {

// 960 frames is 20 ms at 48 kHz (960 / 48000 = 0.02 s).
constexpr size_t period_frames = 960;

template <typename T>
void BM_FillCallback(benchmark::State& st) {
    slx::HostAudioOutput output(true);
    output.open(48'000, 2);
    const auto ring = output.ring();
    ring->paused.store(false);
    ring->set_volume(0.8f);
    std::vector<float> period(period_frames * 2);
    // A sine of the sample index, so every input value lies in [-1, 1].
    for (size_t i = 0; i < period.size(); ++i) period[i] = std::sin(static_cast<float>(i) * 0.01f);
    slx::audio::CallbackState state{{}, ring, 2, 2, 0};
    std::vector<T> out(period_frames * 2);
    for (auto _ : st) {
        st.PauseTiming();
        // The period is pushed outside the timed part, so only the callback's conversion is
        // measured.
        slx::AudioRing::push(output, period);
        st.ResumeTiming();
        // out holds 960 frames × 2 channels = 1920 samples, the same amount that was just pushed.
        slx::audio::fill_callback<T>(state, std::span<T>(out), 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
    // Items are frames, so the reported rate is frames per second.
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * period_frames));
}

BENCHMARK(BM_FillCallback<float>)->Name("fill/f32");
BENCHMARK(BM_FillCallback<int32_t>)->Name("fill/s32");
BENCHMARK(BM_FillCallback<int16_t>)->Name("fill/s16");
BENCHMARK(BM_FillCallback<double>)->Name("fill/f64");
BENCHMARK(BM_FillCallback<int8_t>)->Name("fill/s8");
BENCHMARK(BM_FillCallback<uint16_t>)->Name("fill/u16");
BENCHMARK(BM_FillCallback<uint8_t>)->Name("fill/u8");

}  // namespace
