// The visualizer's costs: the analyser's real-time factor on 48 kHz stereo,
// and one picture of each of the ten scenes for a 1920 x 1080 window fed a
// fixed stream of analysis frames that beats twice a second. The aims are an
// analyser above 200x real time and each scene under 4 ms. Beside them the
// kernel table's entries at each processor level: BM_<entry>/<level>.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/dsp/analyzer.hpp"
#include "kernel_levels.hpp"
#include "viz/kernels.hpp"
#include "viz/renderer.hpp"

namespace slx {
namespace {

constexpr uint32_t rate = 48'000;

std::vector<float> music(size_t frames) {
    std::vector<float> out(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double kick = (i % 24'000) < 2'400 ? std::sin(2.0 * std::numbers::pi * 60.0 * t) : 0.0;
        const double v = 0.3 * std::sin(2.0 * std::numbers::pi * 440.0 * t) + 0.5 * kick;
        out[2 * i] = out[2 * i + 1] = static_cast<float>(v);
    }
    return out;
}

void BM_AnalyserSecondOfStereo(benchmark::State& state) {
    const std::vector<float> second = music(rate);
    Analyzer analyzer(rate);
    std::vector<AnalysisFrame> frames;
    for (auto _ : state) {
        frames.clear();
        // The session pushes what became heard each frame: about 10 ms.
        for (size_t at = 0; at < second.size(); at += 960)
            analyzer.push(std::span(second).subspan(at, std::min<size_t>(960, second.size() - at)), 2, 0, frames);
        benchmark::DoNotOptimize(frames.data());
    }
    // Seconds of sound per second of work: the real-time factor.
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalyserSecondOfStereo)->Unit(benchmark::kMillisecond);

void BM_RenderScene(benchmark::State& state) {
    const std::vector<float> sound = music(rate * 4);
    std::vector<float> mono(sound.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = sound[2 * i];
    Analyzer analyzer(rate);
    std::vector<AnalysisFrame> frames;
    analyzer.push(sound, 2, 0, frames);
    VizRenderer renderer;
    renderer.set_scene(static_cast<uint8_t>(state.range(0)));
    size_t next = 0;
    int64_t now = 0, round_start_us = 0;
    const int64_t round_us = 4'000'000;
    for (auto _ : state) {
        // Three analysis frames per 30 ms picture, round the fixed stream;
        // each round goes on from the last in time, so its beats still count.
        for (int i = 0; i < 3; ++i) {
            AnalysisFrame frame = frames[next];
            frame.time_us += round_start_us;
            renderer.update(frame, false);
            if (++next == frames.size()) {
                next = 0;
                round_start_us += round_us;
            }
        }
        const size_t end = std::max<size_t>(next * 512, 2048);
        renderer.render(1920, 1080, {std::span(mono).subspan(end - 2048, 2048), now, true, false});
        now += 30'000;
    }
}
BENCHMARK(BM_RenderScene)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

// The backdrop of a 960 x 540 picture, row by row.
void backdrop_rows(benchmark::State& state, const viz::Kernels& table) {
    constexpr size_t width = 960, height = 540;
    std::vector<float> columns(width);
    for (size_t i = 0; i < width; ++i) {
        const float a = (static_cast<float>(i) / width - 0.5f) * 1.6f;
        columns[i] = a * a;
    }
    std::vector<uint32_t> row(width);
    for (auto _ : state) {
        for (size_t j = 0; j < height; ++j) {
            const float d = static_cast<float>(j) / height - 0.62f;
            table.backdrop_row(columns.data(), d * d, 0.6f, row.data(), width);
            benchmark::DoNotOptimize(row.data());
        }
    }
}

const std::pair<const char*, void (*)(benchmark::State&, const viz::Kernels&)> viz_kernels[] = {
    {"VizBackdropRows", backdrop_rows},
};

const bool viz_kernels_registered = [] {
    bench::register_levels<viz::Kernels>(viz_kernels, viz::make_kernels);
    return true;
}();

}  // namespace
}  // namespace slx
