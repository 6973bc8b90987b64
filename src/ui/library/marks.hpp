#pragma once

// The library screen's recurring controls: the pill button, the three-bar
// playing mark and the heart, and the two buttons of the empty-library
// panel that the drawing and the hit test share.

#include <cstdint>
#include <vector>

#include "ui/gfx/canvas.hpp"
#include "ui/library/records.hpp"

namespace slx {

class UiState;

namespace lib_ui {

// Actions of the empty-library panel's buttons.
inline constexpr uint8_t add_folder_action = 10;
inline constexpr uint8_t open_files_action = 11;

// A pill with an icon and a label (or the icon alone), shrunk to 97 % while pressed.
void draw_pill_button(UiState& ui, Canvas& c, const LabelButton& b, bool hovered, bool pressed);

// The three bars of the playing item, standing on cy + size / 2; animated
// ones change every 130 ms with the clock.
void draw_playing_bars(int64_t now, bool reduce_motion, Canvas& c, uint32_t color, bool animate, float cx, float cy,
                       float size);

// The heart of a favourite, or of an item the pointer or keyboard is on.
void draw_favorite_toggle(UiState& ui, Canvas& c, const Rect& r, bool favorite, bool visible, bool hovered);

// "Open a video" and "Add folder" on the start face, else "Add folder" and
// "Open files", centred under the panel's text.
std::vector<LabelButton> empty_library_buttons(UiState& ui, const Rect& panel);

}  // namespace lib_ui
}  // namespace slx
