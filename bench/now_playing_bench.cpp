// The now-playing record is rebuilt at least once per frame. With a long
// queue, the rows are the costly part: they are cached while the queue, its
// current entry and the library stay the same.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/app.hpp"
#include "testing/session_support.hpp"

namespace slx {
namespace {

constexpr int queue_length = 10'000;

std::unique_ptr<App> app_with_queue() {
    auto made = std::make_unique<App>(std::make_shared<test::TestDecoders>(), false);
    App& app = *made;
    for (int i = 0; i < queue_length; ++i) {
        app.playback().queue.push("/music/album " + std::to_string(i / 12) + "/track " + std::to_string(i) + ".flac",
                                  "Track number " + std::to_string(i), std::nullopt);
    }
    app.playback().queue.jump_to(1);
    return made;
}

void BM_RefreshRowsCached(benchmark::State& state) {
    const auto made = app_with_queue();
    App& app = *made;
    app.refresh_now_playing(0);
    int64_t now = 0;
    for (auto _ : state) {
        app.refresh_now_playing(now += 16'000);
        benchmark::DoNotOptimize(app.now_playing.change_hash);
    }
}
BENCHMARK(BM_RefreshRowsCached);

// A new current entry every frame, so every refresh rebuilds the rows.
void BM_RefreshRowsRebuilt(benchmark::State& state) {
    const auto made = app_with_queue();
    App& app = *made;
    int64_t now = 0;
    uint32_t entry = 1;
    for (auto _ : state) {
        entry = entry % queue_length + 1;
        app.playback().queue.jump_to(entry);
        app.refresh_now_playing(now += 16'000);
        benchmark::DoNotOptimize(app.now_playing.change_hash);
    }
}
BENCHMARK(BM_RefreshRowsRebuilt);

}  // namespace
}  // namespace slx
