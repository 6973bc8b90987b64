#pragma once

// What a point of the library screen hits: the modal layers first (tag
// form, prompt, menus), the faded visualizer, the bottom bar, then the
// rail, the header and the content, down to a row's heart or play area.
// It reads the layout of this frame and the buttons painted last.

#include "ui/library/input_context.hpp"

namespace slx {

class UiState;

namespace lib_ui {

LibHit hit_test(UiState& ui, const LibGeometry& g, const InputContext& cx, float x, float y);

// The scrollbar thumb's length for a view whose content overflows.
float thumb_length(const LibGeometry& g, float content_height);

}  // namespace lib_ui
}  // namespace slx
