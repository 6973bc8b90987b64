#pragma once

// The library face driven headless: events in through the library's input
// router at a window size and scale, Commands and the screen's state out.

#include <vector>

#include "testing/library_screen.hpp"
#include "ui/library/grid.hpp"
#include "ui/library_input.hpp"
#include "ui/ui_state.hpp"

namespace slx::test {

class LibraryInput {
public:
    explicit LibraryInput(uint32_t width = 1280, uint32_t height = 720, float scale = 1) : ui(true) {
        ui.set_viewport(width, height, scale);
        ui.lib.show_section(ui, LibSection::Albums);
    }

    std::vector<Command> send(const UiEvent& event) {
        return ui::route_library_input(ui, event, now, {np, lib, false});
    }
    std::vector<Command> key(Key k, Modifiers m = {}, bool repeat = false) {
        return send(input::KeyPressed{repeat, m, std::move(k)});
    }
    std::vector<Command> chr(char32_t c, Modifiers m = {}) { return key(Key::character(c), m); }
    std::vector<Command> named(std::string name, Modifiers m = {}) { return key(Key::named(std::move(name)), m); }
    std::vector<Command> move(float x, float y) { return send(input::PointerMoved{x, y}); }
    std::vector<Command> press(float x, float y, uint8_t button = 0) {
        return send(input::PointerPressed{button, x, y});
    }
    std::vector<Command> release(float x, float y, uint8_t button = 0) {
        return send(input::PointerReleased{button, x, y});
    }
    // A press and a release at one point.
    std::vector<Command> click(float x, float y, uint8_t button = 0) {
        std::vector<Command> out = press(x, y, button);
        for (Command& c : release(x, y, button)) out.push_back(std::move(c));
        return out;
    }
    std::vector<Command> wheel(float dy) { return send(input::Scroll{0, dy}); }

    LibGeometry geometry() {
        return lib_ui::geometry(ui, {np.queue_rows->size(), np.state != PlaybackState::Idle, false}, lib);
    }
    // The view made current for this frame's layout.
    const LibView& view() {
        const LibGeometry g = geometry();
        ui.lib.refresh_view(lib, np, g);
        return *ui.lib.view;
    }
    // A point inside a row, `dx` from its left edge, half-way down, in window pixels.
    Point row_point(uint64_t row, float dx) {
        const LibGeometry g = geometry();
        const Rect r = lib_ui::row_rect(view(), row, g);
        return {g.content.x + r.x + dx, g.content.y + r.y - ui.lib.scroll + r.height / 2};
    }

    Library lib = screen_library();
    NowPlaying np = screen_now_playing();
    UiState ui;
    int64_t now = 10'000'000;
};

}  // namespace slx::test
