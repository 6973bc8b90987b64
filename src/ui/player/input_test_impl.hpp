#pragma once

// Makers of the events and now-playing snapshots the screen tests feed in.

#include <vector>

#include "ui/ui_state.hpp"

namespace slx::test {

inline NowPlaying snapshot(PlaybackState state) {
    NowPlaying np;
    np.state = state;
    np.duration = 60'000'000;
    np.volume = 1.0f;
    np.speed = 1.0f;
    return np;
}

inline UiEvent key_press(Key key, Modifiers modifiers = {}, bool repeat = false) {
    return input::KeyPressed{repeat, modifiers, std::move(key)};
}
inline UiEvent char_press(char32_t c, Modifiers modifiers = {}, bool repeat = false) {
    return key_press(Key::character(c), modifiers, repeat);
}
inline UiEvent named_press(std::string name, Modifiers modifiers = {}) {
    return key_press(Key::named(std::move(name)), modifiers);
}
inline UiEvent press(float x, float y, uint8_t button = 0) { return input::PointerPressed{button, x, y}; }
inline UiEvent release(float x, float y, uint8_t button = 0) { return input::PointerReleased{button, x, y}; }
inline UiEvent move(float x, float y) { return input::PointerMoved{x, y}; }
inline UiEvent scroll(float dy) { return input::Scroll{0, dy}; }

inline Modifiers shift() { return {.shift = true}; }
inline Modifiers ctrl() { return {.ctrl = true}; }

// A row that mutes when chosen.
inline MenuRow mute_row(std::string label, bool enabled = true) {
    MenuRow row;
    row.label = std::move(label);
    row.command = cmd::ToggleMute{};
    row.enabled = enabled;
    return row;
}

// A menu at `position` with one plain row per rectangle.
inline Menu menu_at(Point position, Point size, std::vector<Rect> row_rects) {
    Menu menu;
    menu.position = position;
    menu.size = size;
    menu.rows.resize(row_rects.size());
    menu.row_rects = std::move(row_rects);
    return menu;
}

// Hands every event to the screen at its time and gathers the commands.
struct Script {
    UiState& ui;
    const NowPlaying& np;
    std::vector<Command> commands;

    void at(int64_t t, const UiEvent& event) {
        for (Command& c : ui.handle_event(event, t, np)) commands.push_back(c);
    }
};

}  // namespace slx::test
