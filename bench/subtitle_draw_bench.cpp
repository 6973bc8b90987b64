// Subtitles over a 1920 x 1080 picture at the limits a track allows: 64
// cues showing at once with 4 KB of text each, styled (ASS, outlined) and
// plain (SubRip). A first frame lays the cues out and draws them, keeping
// their blended layer; repeated frames lay that layer on the next picture. The picture is copied in outside the timing,
// as the video frame is before the subtitles are drawn.

#include <benchmark/benchmark.h>

#include <string>

#include "testing/player_screens.hpp"
#include "ui/player/subtitle_draw.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

constexpr uint32_t frame_width = 1920;
constexpr uint32_t frame_height = 1080;
constexpr size_t cue_count = 64;
constexpr size_t cue_bytes = 4096;

// About `bytes` of words, different for every cue.
std::string words(size_t cue, size_t bytes) {
    static const char* const vocabulary[] = {"the",   "river", "kept",   "its", "light",   "under",  "winter", "glass",
                                             "while", "we",    "waited", "for", "morning", "trains", "to",     "come"};
    std::string text;
    for (size_t i = cue; text.size() < bytes; i = i * 7 + 3) {
        text += vocabulary[i % std::size(vocabulary)];
        text += ' ';
    }
    text.resize(bytes);
    return text;
}

NowPlaying video_playing() {
    NowPlaying np;
    np.state = PlaybackState::Playing;
    np.has_video = true;
    np.picture_size = {frame_width, frame_height};
    np.volume = 1;
    np.speed = 1;
    return np;
}

// Four runs of 1 KB each (plain, bold, italic, coloured), outlined in black,
// aligned and sized by the cue's number.
NowPlaying ass_cues(size_t list) {
    NowPlaying np = video_playing();
    for (size_t i = list * cue_count; i < (list + 1) * cue_count; ++i) {
        AssLayout a;
        std::vector<StyledRun> runs;
        for (size_t r = 0; r < 4; ++r) {
            StyledRun run{words(i * 4 + r, cue_bytes / 4), r == 3 ? 0xFFE060FFu : 0xFFFFFFFFu,
                          int32_t(40 + 5 * (i % 4))};
            run.bold = r == 1;
            run.italic = r == 2;
            runs.push_back(std::move(run));
        }
        a.lines = {runs};
        a.alignment = uint8_t(1 + i % 9);
        a.outline_colour = 0x000000FF;
        Cue cue;
        cue.ass = std::move(a);
        cue.end_us = 10'000'000;
        np.cues.push_back(std::move(cue));
    }
    return np;
}

NowPlaying srt_cues(size_t list) {
    NowPlaying np = video_playing();
    std::string joined;
    for (size_t i = list * cue_count; i < (list + 1) * cue_count; ++i) {
        Cue cue;
        cue.text = words(i, cue_bytes);
        cue.end_us = 10'000'000;
        if (!joined.empty()) joined += '\n';
        joined += cue.text;
        np.cues.push_back(std::move(cue));
    }
    np.cue_text = joined;
    return np;
}

// First frames: two cue lists of the same kind take turns, so every frame
// lays out and draws a list it did not draw the frame before. Repeated
// frames: the same list every frame.
void run(benchmark::State& state, const NowPlaying& np, const NowPlaying& other, bool first) {
    UiState ui(false);
    ui.set_viewport(frame_width, frame_height, 1);
    ui.controls_visibility = 0;
    Canvas picture;
    picture.resize(frame_width, frame_height);
    test::fake_picture(picture);
    Canvas canvas;
    canvas.resize(frame_width, frame_height);
    const ControlsLayout layout = ui.controls(np);
    ui::draw_subtitles(ui, canvas, other, layout);  // rasterises the glyphs once
    ui::draw_subtitles(ui, canvas, np, layout);
    bool turn = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(picture.pixels().begin(), picture.pixels().end(), canvas.pixels().begin());
        turn = first && !turn;
        state.ResumeTiming();
        ui::draw_subtitles(ui, canvas, turn ? other : np, layout);
        benchmark::DoNotOptimize(canvas.pixels().data());
    }
    state.counters["layer"] = ui.caches.subtitles.layer_used() ? 1 : 0;
}

void BM_AssFirstFrame(benchmark::State& s) { run(s, ass_cues(0), ass_cues(1), true); }
void BM_AssRepeatedFrames(benchmark::State& s) { run(s, ass_cues(0), ass_cues(0), false); }
void BM_SrtFirstFrame(benchmark::State& s) { run(s, srt_cues(0), srt_cues(1), true); }
void BM_SrtRepeatedFrames(benchmark::State& s) { run(s, srt_cues(0), srt_cues(0), false); }

BENCHMARK(BM_AssFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssRepeatedFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrtFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrtRepeatedFrames)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace slx
