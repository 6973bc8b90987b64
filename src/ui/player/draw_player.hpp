#pragma once

// The whole player screen, drawn every frame over the background layer:
// the status card of the playback state, subtitles, the control bar, the
// on-screen message, the control tooltip, the modal sheets (audio panel, help
// page, dialog card) with their item hint, the file-drop frame and the menus.

#include <optional>
#include <string>
#include <vector>

#include "ui/gfx/canvas.hpp"
#include "ui/kit/tooltip_card.hpp"
#include "ui/now_playing.hpp"
#include "ui/player/controls.hpp"

namespace slx {

class UiState;

namespace ui {

inline constexpr const char* error_fallback_text =
    "Solvane couldn't play this file, and the player didn't say why. Try opening it again, or pick another file.";

// The side of the logo picture that fills a tile of `tile` pixels: 192 above 80 pixels, else 64.
uint32_t logo_side(float tile);

// The empty screen's drop card and its pieces (centre lines are y values).
struct DropCardLayout {
    Rect card;
    Rect accent;
    Rect logo;
    uint32_t logo_side = 64;
    float name_y = 0;
    float heading_y = 0;
    float subline_y = 0;
    float hints_y = 0;
    std::optional<Rect> open_button;  // shrunk while pressed
};
DropCardLayout drop_card_layout(const UiState& ui, const ControlsLayout& layout);

struct ErrorCardLayout {
    Rect card;
    std::vector<std::string> lines;
};
ErrorCardLayout error_card_layout(UiState& ui, const NowPlaying& np);

// The opacity of spinner dot k (0..7, clockwise from the top) at `now`.
float spinner_dot_opacity(uint32_t k, int64_t now, bool reduce_motion);
// The square of spinner dot k.
Rect spinner_dot(uint32_t k, float scale, float width, float height);

// The hint of the focused or hovered control when one is due.
std::optional<Tooltip> control_tooltip(const UiState& ui, const NowPlaying& np, const ControlsLayout& layout);

// The two magenta outlines around a window a file is held over.
void draw_drop_outline(UiState& ui, Canvas& c, float W, float H);

// Paints the player screen over what the canvas holds.
void draw_player(UiState& ui, Canvas& canvas, const NowPlaying& np);

}  // namespace ui
}  // namespace slx
