#pragma once

// The open tag form painted as a modal card over the library face.

#include "ui/gfx/canvas.hpp"

namespace slx {

class Library;
class UiState;

namespace lib_ui {

// Paints the open form over the whole window; nothing while none is open.
void draw_tag_form(UiState& ui, Canvas& c, const Library& lib, float width, float height);

}  // namespace lib_ui
}  // namespace slx
