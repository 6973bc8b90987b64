// Speed of the audio DSP stages on 48 kHz stereo, as multiples of real time
// ("x_realtime": seconds of input audio processed per second of CPU time).

#include <benchmark/benchmark.h>

#include "core/dsp/dynamics.hpp"
#include "core/dsp/loudness.hpp"
#include "core/dsp/resample.hpp"
#include "core/dsp/resample_kernels.hpp"
#include "core/dsp/stretch.hpp"
#include "kernel_levels.hpp"
#include "testing/signals.hpp"

namespace {

// A block is 1024 frames, which is 2048 interleaved samples in stereo.
constexpr size_t block_frames = 1024;

// One second of stereo pink noise.
std::vector<float> one_second(uint32_t rate) {
    // The two noise channels come from calls that differ only in their second argument,
    // interleaved left and right.
    return slx::test::interleave(slx::test::pink_noise(rate, 1), slx::test::pink_noise(rate, 2));
}

// Feeds one second of audio per iteration in decoder-sized blocks.
template <class Stage>
void feed(benchmark::State& state, uint32_t rate, Stage&& stage) {
    const auto input = one_second(rate);
    for (auto _ : state) {
        // One second at 44.1 kHz is 44100 frames: 43 blocks of 1024 and a last block of 68 frames.
        // The min keeps that tail within range.
        for (size_t at = 0; at < input.size(); at += 2 * block_frames)
            stage(std::span(input).subspan(at, std::min(2 * block_frames, input.size() - at)));
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Resample44k1To48k(benchmark::State& state) {
    slx::Resampler resampler(44100, 48000, 2);
    std::vector<float> out;
    feed(state, 44100, [&](std::span<const float> block) {
        // Cleared for each block, so out never grows beyond one block's output.
        out.clear();
        resampler.process(block, out);
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(BM_Resample44k1To48k);

// The resampler's filter loop alone at each processor level, one second of
// 44.1 kHz audio to 48 kHz in one call, with the blended rows a resampler
// keeps: BM_ResampleLoop<channels>/<level>.
void resample_loop(benchmark::State& state, const slx::resample::Kernels& table, size_t channels) {
    const auto input = channels == 1 ? slx::test::pink_noise(44100, 1) : one_second(44100);
    // 0.91875 input frames per output frame.
    const double step = 44100.0 / 48000.0;
    const auto bank = slx::resample::filter_bank(step);
    // Room for one second of output.
    std::vector<float> out(48000 * channels);
    auto blended = slx::resample::BlendedRows::for_rates(44100, 48000);
    const slx::resample::FilterJob job{bank.data(), input.data(), input.size() / channels, out.data(), 48000, &blended};
    for (auto _ : state) {
        // Each iteration gets a fresh cursor, so every iteration filters the same second from the
        // same start.
        slx::resample::Cursor cursor{.position = static_cast<double>(slx::resample::lookahead), .step = step};
        benchmark::DoNotOptimize(channels == 1 ? table.mono(job, cursor) : table.stereo(job, cursor));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The lambdas capture nothing, so they convert to plain function pointers.
const std::pair<const char*, void (*)(benchmark::State&, const slx::resample::Kernels&)> resample_loops[] = {
    {"ResampleLoopMono", [](benchmark::State& s, const slx::resample::Kernels& k) { resample_loop(s, k, 1); }},
    {"ResampleLoopStereo", [](benchmark::State& s, const slx::resample::Kernels& k) { resample_loop(s, k, 2); }},
};

// Runs during static initialisation; the bool exists only to hold the call.
const bool resample_loops_registered = [] {
    slx::bench::register_levels<slx::resample::Kernels>(resample_loops, slx::resample::make_kernels);
    return true;
}();

void BM_Stretch(benchmark::State& state) {
    // The argument is the speed in percent: 50, 150 and 200 give 0.5, 1.5 and 2.
    const double speed = static_cast<double>(state.range(0)) / 100.0;
    slx::TimeStretch stretch(48000, 2, speed);
    std::vector<float> out;
    feed(state, 48000, [&](std::span<const float> block) {
        out.clear();
        stretch.process(block, out);
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(BM_Stretch)->Arg(50)->Arg(150)->Arg(200);

void BM_LoudnessMeter(benchmark::State& state) {
    slx::LoudnessMeter meter(48000, 2);
    feed(state, 48000, [&](std::span<const float> block) { meter.process(block); });
    // Reading the result after the loop keeps the meter's work from being dropped.
    benchmark::DoNotOptimize(meter.integrated());
}
BENCHMARK(BM_LoudnessMeter);

void BM_LoudnessMeterWithTruePeak(benchmark::State& state) {
    auto meter = slx::LoudnessMeter(48000, 2).with_true_peak();
    feed(state, 48000, [&](std::span<const float> block) { meter.process(block); });
    benchmark::DoNotOptimize(meter.true_peak());
}
BENCHMARK(BM_LoudnessMeterWithTruePeak);

void BM_Limiter(benchmark::State& state) {
    // Loud enough that most samples need the interpolated peak.
    slx::Dynamics limiter(2, 48000, -1.0f);
    std::vector<float> pending;
    feed(state, 48000, [&](std::span<const float> block) {
        // The input span is const, so each block is copied to be boosted and limited in place.
        pending.assign(block.begin(), block.end());
        for (float& x : pending) x *= 3.0f;
        // The frame count is half the interleaved sample count.
        limiter.process(pending, pending.size() / 2);
        benchmark::DoNotOptimize(pending.data());
    });
}
BENCHMARK(BM_Limiter);

}  // namespace
