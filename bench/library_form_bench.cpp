// One library frame at 1920 × 1080 over the Tracks list of 10,000 tracks,
// without and with the tag form of a track open over it (card, ten fields,
// cover block, snapshot).

#include <benchmark/benchmark.h>

#include <map>

#include "testing/big_library.hpp"
#include "ui/library/draw.hpp"
#include "ui/library/tag_form.hpp"
#include "ui/now_playing.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

TagFormSpec track_form() {
    TagFormSpec spec{"Edit tags", "Song number 0 · a0/0.mp3", {}, std::nullopt, TagFormKind::Track, 1, 0};
    const char* texts[] = {"Song number 0", "Artist 0", "Album 0", "", "Rock", "1", "10", "1", "1", "1960"};
    for (uint8_t key = 0; key < 10; ++key) spec.fields.push_back({texts[key], static_cast<TagFieldKind>(key), false});
    return spec;
}

void run_frame(benchmark::State& state, bool form) {
    UiState ui(false);
    ui.set_viewport(1920, 1080, 1);
    ui.now = 10'000'000;
    ui.lib.face = LibFace::Library;
    ui.lib.show_section(ui, LibSection::Tracks);
    if (form) lib_ui::open_tag_form(ui, track_form());
    NowPlaying np;
    const std::map<uint32_t, float> progress;
    const LibDrawContext ctx(test::big_library(), progress);
    Canvas frame;
    frame.resize(1920, 1080);
    lib_ui::draw(ui, frame, np, ctx);  // builds the view and warms the glyph and icon caches
    for (auto _ : state) {
        lib_ui::draw(ui, frame, np, ctx);
        benchmark::DoNotOptimize(frame.pixels().data());
    }
}

void BM_TracksFrame(benchmark::State& s) { run_frame(s, false); }
void BM_TracksFrameWithTagForm(benchmark::State& s) { run_frame(s, true); }

BENCHMARK(BM_TracksFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TracksFrameWithTagForm)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace slx
