#pragma once

// The open tag form painted as a modal card over the library face.

#include <string>

#include "ui/gfx/canvas.hpp"

namespace slx {

class Library;
class UiState;
struct TagForm;

namespace lib_ui {

// Paints the open form over the whole window; nothing while none is open.
void draw_tag_form(UiState& ui, Canvas& c, const Library& lib, float width, float height);

// A field's label. A total reads "OF" beside its number; without the number
// before it (an album's disc total) it names what it counts: "DISC OF".
std::string tag_field_label(const TagForm& form, size_t field);

}  // namespace lib_ui
}  // namespace slx
