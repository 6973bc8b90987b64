// One player frame on a 1920 x 1080 canvas: the prepared background layer
// copied in, then ui::draw_player over it, as the application does.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "testing/player_screens.hpp"
#include "ui/player/draw_player.hpp"

namespace slx {
namespace {

// Every canvas here is this size; the frame and the layer being equal is what lets the copy in the
// loop fill the frame exactly.
constexpr uint32_t frame_width = 1920;
constexpr uint32_t frame_height = 1080;

// Each iteration times one copy of the background layer into the frame plus one draw_player call,
// the work of one application frame. Setup and one untimed warm-up draw happen first. With cold
// set, the picture cache is replaced by an empty one outside the timing before every draw, so the
// picture subtitle's cached pixels have to be made again each frame.
void run_frame(benchmark::State& state, const std::function<void(UiState&, NowPlaying&)>& set_up, bool cold = false) {
    UiState ui(false);
    ui.set_viewport(frame_width, frame_height, 1);
    ui.now = 10'000'000;
    NowPlaying np;
    np.volume = 1;
    np.speed = 1;
    // set_up runs after the defaults above, so a screen may override the viewport, clock, volume
    // or speed, and may set has_video, which decides what goes into the layer below.
    set_up(ui, np);
    Canvas layer;
    layer.resize(frame_width, frame_height);
    if (np.has_video) test::fake_picture(layer);
    Canvas frame;
    frame.resize(frame_width, frame_height);
    ui::draw_player(ui, frame, np);  // warms the glyph, icon and picture caches
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            ui.caches.picture_cache = subs::PictureCache();
            state.ResumeTiming();
        }
        // Restores the untouched background each frame so draw_player never draws over its own
        // output from the iteration before.
        std::copy(layer.pixels().begin(), layer.pixels().end(), frame.pixels().begin());
        ui::draw_player(ui, frame, np);
        benchmark::DoNotOptimize(frame.pixels().data());
    }
}

const test::PlayerScreen& screen(const std::string& name) {
    // Built once, on the first call, and shared by every benchmark in the file; the name passed in
    // must be one of these screens.
    static const auto screens = test::player_screens();
    return *std::find_if(screens.begin(), screens.end(), [&](const auto& s) { return s.name == name; });
}

void BM_PausedWithBar(benchmark::State& s) { run_frame(s, screen("paused_bar").set_up); }
void BM_PlainSubtitles(benchmark::State& s) { run_frame(s, screen("plain_subtitles").set_up); }
void BM_StyledSubtitles(benchmark::State& s) { run_frame(s, screen("styled_subtitles").set_up); }
void BM_PlayerMenu(benchmark::State& s) { run_frame(s, screen("player_menu").set_up); }
void BM_EmptyScreen(benchmark::State& s) { run_frame(s, screen("empty").set_up); }
void BM_HelpPage(benchmark::State& s) { run_frame(s, screen("help").set_up); }
void BM_AudioPanel(benchmark::State& s) { run_frame(s, screen("audio_panel").set_up); }
void BM_SettingsDialog(benchmark::State& s) { run_frame(s, screen("settings_dialog").set_up); }

void picture_cue_screen(UiState& ui, NowPlaying& np, uint32_t vw, uint32_t vh) {
    // The screen's own setup runs first and the viewport is set after it, so the size given here
    // wins over whatever that setup chose.
    screen("picture_subtitles").set_up(ui, np);
    ui.set_viewport(vw, vh, 1);
}

// The 1200 x 120 object of a 1920 x 1080 composition, 1:1 and into 1280 x 720.
void BM_PictureCueOneToOne(benchmark::State& s) {
    run_frame(s, [](UiState& ui, NowPlaying& np) { picture_cue_screen(ui, np, 1920, 1080); });
}
void BM_PictureCueScaled(benchmark::State& s) {
    run_frame(s, [](UiState& ui, NowPlaying& np) { picture_cue_screen(ui, np, 1280, 720); });
}
void BM_PictureCueCold(benchmark::State& s) {
    run_frame(
        s, [](UiState& ui, NowPlaying& np) { picture_cue_screen(ui, np, 1920, 1080); }, true);
}

BENCHMARK(BM_PausedWithBar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSubtitles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyledSubtitles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureCueOneToOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureCueScaled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureCueCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerMenu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HelpPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioPanel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsDialog)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace slx
