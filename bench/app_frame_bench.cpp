// One App frame (App::update) with long.flac playing and the real player
// screen in a 1280 x 720 window: a frame that draws the screen, and a frame
// in which nothing visible changed, so nothing is drawn or handed over.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "app/app.hpp"
#include "testing/core_support.hpp"
#include "testing/manual_clock.hpp"
#include "testing/memory_output.hpp"
#include "testing/session_support.hpp"
#include "testing/temp_folder.hpp"

namespace slx {
namespace {

struct PlayingApp {
    test::TempFolder folder;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    HostState host{folder.path(), clock};
    test::MemoryOutput* output = nullptr;
    App app{std::make_shared<test::TestDecoders>(), true};

    PlayingApp() {
        auto memory = std::make_unique<test::MemoryOutput>();
        output = memory.get();
        host.audio = std::move(memory);
        host.width = 1280;
        host.height = 720;
        app.play_queue_item(host,
                            app.playback().queue.push(test::testdata("app/long.flac"), "long.flac", std::nullopt));
        for (int i = 0; i < 300 && app.now_playing.state != PlaybackState::Playing; ++i) frame();
        // The controls hide: only a change on screen draws.
        app.ui.last_input = host.now_us() - 3'000'000;
        for (int i = 0; i < 20; ++i) frame();
    }

    // One frame, then 10 ms pass; the item starts over near its end.
    void frame() {
        app.update(host);
        clock->advance(std::chrono::milliseconds(10));
        output->set_now(host.now_us());
        output->tick();
    }

    void rewind_near_the_end(benchmark::State& state) {
        if (app.playback().session->clock_position(host.now_us()) < 25'000'000) return;
        state.PauseTiming();
        app.playback().session->seek(1'000'000);
        for (int i = 0; i < 50; ++i) frame();
        app.ui.last_input = host.now_us() - 3'000'000;
        for (int i = 0; i < 5; ++i) frame();
        state.ResumeTiming();
    }
};

void BM_AppFrameThatDraws(benchmark::State& state) {
    PlayingApp p;
    for (auto _ : state) {
        p.rewind_near_the_end(state);
        p.app.redraw_all();
        p.frame();
    }
    state.counters["presented"] = static_cast<double>(p.host.frames_presented);
}
BENCHMARK(BM_AppFrameThatDraws)->Unit(benchmark::kMicrosecond);

void BM_AppFrameThatDrawsNothing(benchmark::State& state) {
    PlayingApp p;
    const uint64_t presented = p.host.frames_presented;
    for (auto _ : state) {
        p.rewind_near_the_end(state);
        p.frame();
    }
    state.counters["presented"] = static_cast<double>(p.host.frames_presented - presented);
}
BENCHMARK(BM_AppFrameThatDrawsNothing)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace slx
