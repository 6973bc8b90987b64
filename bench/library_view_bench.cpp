// The library screen's model on a large library: building the view of the
// big sections and of a broad search, laying out a frame, and finding the
// row under a point at the end of the album grid. 10,000 tracks in 1,000
// albums of 300 artists.

#include <benchmark/benchmark.h>

#include "library/library.hpp"
#include "testing/big_library.hpp"
#include "ui/library/geometry.hpp"
#include "ui/library/grid.hpp"
#include "ui/library/view_builder.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

using test::big_library;

struct Screen {
    UiState ui{false};
    NowPlaying np;
    LibGeometry g;
    Screen() {
        ui.set_viewport(1920, 1080, 1);
        ui.lib.face = LibFace::Library;
        g = lib_ui::geometry(ui, {}, big_library());
    }
};

void view_of(benchmark::State& state, LibSection section, SortMode sort, const char* search) {
    Screen screen;
    LibUi& st = screen.ui.lib;
    st.section = section;
    st.sort_key = sort;
    st.search = search;
    const Library& lib = big_library();
    for (auto _ : state) {
        LibView v = lib_ui::build_view(st, screen.np, lib, screen.g, lib_ui::view_key(st, screen.np, lib, screen.g));
        benchmark::DoNotOptimize(v.lines.data());
    }
}

void BM_ViewAlbums(benchmark::State& s) { view_of(s, LibSection::Albums, SortMode::Title, ""); }
void BM_ViewArtists(benchmark::State& s) { view_of(s, LibSection::Artists, SortMode::Title, ""); }
void BM_ViewTracks(benchmark::State& s) { view_of(s, LibSection::Tracks, static_cast<SortMode>(s.range(0)), ""); }
void BM_ViewBroadSearch(benchmark::State& s) { view_of(s, LibSection::Search, SortMode::Title, "song"); }

void BM_Geometry(benchmark::State& state) {
    Screen screen;
    screen.ui.lib.section = LibSection::Tracks;
    for (auto _ : state) benchmark::DoNotOptimize(lib_ui::geometry(screen.ui, {}, big_library()).columns.size());
}

void BM_RowAtLastLine(benchmark::State& state) {
    Screen screen;
    LibUi& st = screen.ui.lib;
    st.section = LibSection::Albums;
    st.refresh_view(big_library(), screen.np, screen.g);
    const ViewLine& last = st.view->lines[st.view->lines.size() - 2];
    for (auto _ : state) benchmark::DoNotOptimize(lib_ui::row_at(*st.view, screen.g, screen.g.pad + 1, last.y + 1));
}

BENCHMARK(BM_ViewAlbums);
BENCHMARK(BM_ViewArtists);
BENCHMARK(BM_ViewTracks)->DenseRange(0, 7);
BENCHMARK(BM_ViewBroadSearch);
BENCHMARK(BM_Geometry);
BENCHMARK(BM_RowAtLastLine);

}  // namespace
}  // namespace slx
