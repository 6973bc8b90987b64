// The session's audio path: the chain alone on 44.1 kHz stereo into a 48 kHz
// output, in multiples of real time ("x_realtime": seconds of input audio per
// second of CPU time), and how long the ring's lock is held by a 1 s push and
// a 20 ms pull.

#include <benchmark/benchmark.h>

#include <chrono>

#include "player/audio_chain.hpp"
#include "player/audio_ring.hpp"
#include "testing/memory_output.hpp"
#include "testing/signals.hpp"

namespace {

constexpr size_t chunk_frames = 1152;

std::vector<float> one_second(uint32_t rate) {
    return slx::test::interleave(slx::test::pink_noise(rate, 1), slx::test::pink_noise(rate, 2));
}

// One second of 44.1 kHz audio through the chain per iteration, in decoder-sized chunks.
void run_chain(benchmark::State& state, double speed, bool auto_level) {
    const auto input = one_second(44'100);
    slx::AudioChain chain(48'000, 2, speed);
    chain.auto_level = auto_level;
    int64_t pts = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < input.size(); at += 2 * chunk_frames) {
            const size_t n = std::min(2 * chunk_frames, input.size() - at);
            slx::AudioChunk chunk{std::vector<float>(input.begin() + static_cast<ptrdiff_t>(at),
                                                     input.begin() + static_cast<ptrdiff_t>(at + n)),
                                  44'100, 2, pts};
            pts += static_cast<int64_t>(n / 2) * 1'000'000 / 44'100;
            chain.push_block(std::move(chunk));
        }
        benchmark::DoNotOptimize(chain.queue.data());
        chain.queue.clear();
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ChainSpeed1(benchmark::State& state) { run_chain(state, 1.0, false); }
void BM_ChainSpeed1_5(benchmark::State& state) { run_chain(state, 1.5, false); }
void BM_ChainAutoLevelMeasuring(benchmark::State& state) { run_chain(state, 1.0, true); }
BENCHMARK(BM_ChainSpeed1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainSpeed1_5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainAutoLevelMeasuring)->Unit(benchmark::kMillisecond);

// A push of one second (96,000 samples) into an empty 48 kHz stereo ring: one lock hold.
void BM_RingPushOneSecond(benchmark::State& state) {
    slx::test::MemoryOutput output;
    output.open(48'000, 2);
    const std::vector<float> second(96'000, 0.25f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(slx::AudioRing::push(output, second));
        state.PauseTiming();
        output.ring()->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RingPushOneSecond)->Unit(benchmark::kMicrosecond);

// One 20 ms device period (1,920 samples) out of a full ring: one lock hold.
void BM_RingPull20ms(benchmark::State& state) {
    slx::test::MemoryOutput output;
    output.open(48'000, 2);
    const std::vector<float> second(96'000, 0.25f);
    std::vector<float> period(1'920);
    slx::AudioRing::push(output, second);
    for (auto _ : state) {
        if (output.ring()->pull(period) < period.size()) {
            state.PauseTiming();
            slx::AudioRing::push(output, second);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(period.data());
    }
}
BENCHMARK(BM_RingPull20ms)->Unit(benchmark::kMicrosecond);

}  // namespace
