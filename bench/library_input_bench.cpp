// The library screen's input on a large library at 1920 x 1080: a pointer
// move over the Tracks list (layout, cached view, hit test), Down with the
// selection kept in view, one wheel step over the list, and the menu of a
// track row with 14 playlists. 10,000 tracks in 1,000 albums.

#include <benchmark/benchmark.h>

#include "library/library.hpp"
#include "testing/big_library.hpp"
#include "ui/actions/library_menus.hpp"
#include "ui/library/row_actions.hpp"
#include "ui/library_input.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

struct Screen {
    UiState ui{false};
    NowPlaying np;
    Library lib = test::big_library();
    Screen() {
        ui.set_viewport(1920, 1080, 1);
        ui.lib.show_section(ui, LibSection::Tracks);
        const std::vector<uint32_t> tracks = {1, 2, 3};
        for (int i = 0; i < 14; ++i) lib.add_to_playlist(lib.create_playlist("List " + std::to_string(i)), tracks);
    }
    std::vector<Command> send(const UiEvent& e) { return ui::route_library_input(ui, e, 1'000'000, {np, lib, false}); }
};

void BM_PointerMoveOverTracks(benchmark::State& state) {
    Screen screen;
    float y = 200;
    for (auto _ : state) {
        y = y > 900 ? 200 : y + 7;
        benchmark::DoNotOptimize(screen.send(input::PointerMoved{800, y}));
    }
}

void BM_DownKeptInView(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        if (screen.ui.lib.selection == 9'999) screen.ui.lib.selection = 0;
        benchmark::DoNotOptimize(screen.send(input::KeyPressed{false, {}, Key(Key::Kind::ArrowDown)}));
    }
}

void BM_WheelStep(benchmark::State& state) {
    Screen screen;
    screen.send(input::PointerMoved{800, 400});
    float dy = 40;
    for (auto _ : state) {
        if (screen.ui.lib.scroll > 400'000) dy = -40;
        if (screen.ui.lib.scroll <= 0) dy = 40;
        benchmark::DoNotOptimize(screen.send(input::Scroll{0, dy}));
    }
}

void BM_TrackRowMenu(benchmark::State& state) {
    Screen screen;
    screen.send(input::PointerMoved{800, 400});  // makes the view current
    for (auto _ : state) {
        std::vector<MenuRow> rows = actions::list_row_menu(lib_ui::shown_list(screen.ui.lib), 5, screen.np, screen.lib);
        benchmark::DoNotOptimize(rows.data());
    }
}

BENCHMARK(BM_PointerMoveOverTracks);
BENCHMARK(BM_DownKeptInView);
BENCHMARK(BM_WheelStep);
BENCHMARK(BM_TrackRowMenu);

}  // namespace
}  // namespace slx
