// Whole library frames (`lib_ui::draw`) at 1920 × 1080 over a library of
// 10,000 tracks in 1,000 albums, every album with a 144 × 144 thumbnail in
// the store: Albums at the top and in the middle, Tracks scrolling 48 px a
// frame, a search, an open album page, Now playing with five rows up next,
// the visualizer's chrome, the tag form over Tracks, and the first frame
// after the decoded covers were dropped. The view rebuild alone shows its
// share of a frame. Half a 60 Hz frame, 8 ms, is the goal for each.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "testing/big_library.hpp"
#include "ui/library/draw.hpp"
#include "ui/library/geometry.hpp"
#include "ui/library/tag_form.hpp"
#include "ui/now_playing.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

constexpr uint16_t thumb_side = 144;

// The big library with a cover key on every album's tracks and a stored
// thumbnail for each key.
const Library& covered_library() {
    static const Library lib = [] {
        Library l = test::big_library();
        for (Track& t : l.tracks) t.art = t.id / 10 + 1;
        l.rebuild_index();
        for (uint64_t key = 1; key <= 1'001; ++key) {
            Thumb thumb{std::vector<uint8_t>(size_t{thumb_side} * thumb_side * 3, uint8_t(key * 37)), thumb_side,
                        thumb_side};
            l.thumbs.insert(key, std::move(thumb));
        }
        return l;
    }();
    return lib;
}

TagFormSpec track_form() {
    TagFormSpec spec{"Edit tags", "Song number 0 · a0/0.mp3", {}, std::nullopt, TagFormKind::Track, 1, 0};
    const char* texts[] = {"Song number 0", "Artist 0", "Album 0", "", "Rock", "1", "10", "1", "1", "1960"};
    for (uint8_t key = 0; key < 10; ++key) spec.fields.push_back({texts[key], static_cast<TagFieldKind>(key), false});
    return spec;
}

NowPlaying playing_with_queue() {
    NowPlaying np;
    np.state = PlaybackState::Playing;
    np.title = "Song number 0";
    np.artist = "Artist 0";
    np.album = "Album 0";
    np.library_id = 1;
    np.art_key = 1;
    np.duration = 60'000'000;
    np.position = 20'000'000;
    np.volume = 0.8f;
    std::vector<QueueRow> rows;
    for (uint32_t i = 0; i < 6; ++i)
        rows.push_back({"Song number " + std::to_string(i), "Artist 0", true, i + 1, 60'000'000, 1, i + 1, i == 0});
    np.queue_rows = SharedQueueRows(std::make_shared<const std::vector<QueueRow>>(std::move(rows)));
    return np;
}

// One library face at 1920 × 1080 with its view built and its caches warm.
struct Face {
    UiState ui{false};
    NowPlaying np;
    std::map<uint32_t, float> progress;
    LibDrawContext ctx{covered_library(), progress};
    Canvas frame;

    explicit Face(LibSection section, NowPlaying now_playing = {}) : np(std::move(now_playing)) {
        ui.set_viewport(1920, 1080, 1);
        ui.now = 10'000'000;
        ui.lib.face = LibFace::Library;
        ui.lib.show_section(ui, section);
        frame.resize(1920, 1080);
    }
    void draw() {
        lib_ui::draw(ui, frame, np, ctx);
        benchmark::DoNotOptimize(frame.pixels().data());
    }
    // The first frame builds the view and fills the glyph, icon and cover caches.
    void warm() { draw(); }
    void scroll_to_middle() {
        warm();
        ui.lib.scroll = ui.lib.view->content_height / 2;
        warm();
    }
};

void run(benchmark::State& state, Face& face) {
    face.warm();
    for (auto _ : state) face.draw();
}

void BM_AlbumsTop(benchmark::State& state) {
    Face face(LibSection::Albums);
    run(state, face);
}

void BM_AlbumsMiddle(benchmark::State& state) {
    Face face(LibSection::Albums);
    face.scroll_to_middle();
    run(state, face);
}

// 48 px a frame over 200 frames, then from the top again.
void BM_TracksScrolling(benchmark::State& state) {
    Face face(LibSection::Tracks);
    face.warm();
    uint32_t frame = 0;
    for (auto _ : state) {
        face.ui.lib.scroll = float(frame * 48);
        frame = (frame + 1) % 200;
        face.draw();
    }
}

void BM_Search(benchmark::State& state) {
    Face face(LibSection::Albums);
    face.ui.lib.search = "song number 12";
    face.ui.lib.sync_search(face.ui);
    run(state, face);
}

void BM_AlbumPage(benchmark::State& state) {
    Face face(LibSection::Albums);
    face.ui.lib.open_item(face.ui, OpenItemKind::Album, covered_library().albums[500].id);
    run(state, face);
}

void BM_NowPlaying(benchmark::State& state) {
    Face face(LibSection::NowPlaying, playing_with_queue());
    run(state, face);
}

void BM_VisualizerChrome(benchmark::State& state) {
    Face face(LibSection::Visualizer, playing_with_queue());
    run(state, face);
}

void BM_TracksFrame(benchmark::State& state) {
    Face face(LibSection::Tracks);
    run(state, face);
}

void BM_TracksFrameWithTagForm(benchmark::State& state) {
    Face face(LibSection::Tracks);
    lib_ui::open_tag_form(face.ui, track_form());
    run(state, face);
}

// Albums in the middle with every decoded cover dropped first: each visible
// tile converts its stored thumbnail again.
void BM_AlbumsAfterEmptyCache(benchmark::State& state) {
    Face face(LibSection::Albums);
    face.scroll_to_middle();
    for (auto _ : state) {
        state.PauseTiming();
        face.ui.caches.covers = CoverCache();
        state.ResumeTiming();
        face.draw();
    }
}

// The view of a section built afresh, as after a change of the library:
// the rebuild's share of the frames above.
void rebuild(benchmark::State& state, LibSection section) {
    Face face(section);
    face.warm();
    const lib_ui::FrameFacts facts{face.np.queue_rows->size(), false, false};
    const LibGeometry g = lib_ui::geometry(face.ui, facts, covered_library());
    for (auto _ : state) {
        face.ui.lib.view.reset();
        face.ui.lib.refresh_view(covered_library(), face.np, g);
        benchmark::DoNotOptimize(face.ui.lib.view->rows.data());
    }
}

void BM_ViewRebuildAlbums(benchmark::State& state) { rebuild(state, LibSection::Albums); }
void BM_ViewRebuildTracks(benchmark::State& state) { rebuild(state, LibSection::Tracks); }

BENCHMARK(BM_AlbumsTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlbumsMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TracksScrolling)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlbumPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NowPlaying)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisualizerChrome)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TracksFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TracksFrameWithTagForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlbumsAfterEmptyCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewRebuildAlbums)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewRebuildTracks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace slx
