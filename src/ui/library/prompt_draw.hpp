#pragma once

// The card of the playlist-name prompt, over a scrim that dims the whole
// window: its title, the one-line field with its caret, and the confirm and
// cancel buttons at the rectangles the hit test uses.

#include "ui/gfx/canvas.hpp"

namespace slx {

class UiState;

namespace lib_ui {

// Paints nothing while no prompt is open.
void draw_prompt(UiState& ui, Canvas& c);

}  // namespace lib_ui
}  // namespace slx
