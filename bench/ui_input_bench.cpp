// The player screen's per-frame tick and one pointer move (layout, hit test
// and handling) in a 1920 x 1080 window.

#include <benchmark/benchmark.h>

#include "ui/ui_state.hpp"

namespace {

// A playing record with fixed duration, volume 0.8 and normal speed, shared by both benchmarks.
slx::NowPlaying playing() {
    slx::NowPlaying np;
    np.state = slx::PlaybackState::Playing;
    np.duration = 180'000'000;
    np.volume = 0.8f;
    np.speed = 1.0f;
    return np;
}

void BM_Tick(benchmark::State& state) {
    slx::UiState ui(false);
    ui.set_viewport(1920, 1080, 1.0f);
    const slx::NowPlaying np = playing();
    int64_t now = 0;
    for (auto _ : state) {
        // The clock moves 16,000 per tick, so each tick sees time pass as in a running player.
        now += 16'000;
        benchmark::DoNotOptimize(ui.tick(now, np));
    }
}
BENCHMARK(BM_Tick);

void BM_PointerMove(benchmark::State& state) {
    slx::UiState ui(false);
    ui.set_viewport(1920, 1080, 1.0f);
    const slx::NowPlaying np = playing();
    int64_t now = 0;
    float x = 0;
    for (auto _ : state) {
        now += 8'000;
        // Sweeps right in 3-unit steps along y 1040 and wraps to 0 once x reaches 1900, so the
        // pointer keeps crossing the controls near the bottom edge.
        x = x >= 1900 ? 0 : x + 3;
        benchmark::DoNotOptimize(ui.handle_event(slx::input::PointerMoved{x, 1040}, now, np));
    }
}
BENCHMARK(BM_PointerMove);

}  // namespace
