#pragma once

// The one routine that paints every pop-up menu of the program from an open
// menu's record: panel, shadow, selection, check marks, headings, separators,
// key texts and submenu arrows. The geometry was fixed when the menu opened.

#include "ui/gfx/canvas.hpp"
#include "ui/ui_state.hpp"

namespace slx::draw {

// Paints `menu` at its stored position; g is the layout's scale, the text
// sizes follow the UI state's scale.
void menu(UiState& ui, Canvas& canvas, const Menu& menu, float g);

}  // namespace slx::draw
