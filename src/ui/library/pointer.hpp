#pragma once

// The library screen's pointer: presses start drags, open menus and move
// the focus; releases end drags and run what was clicked (the same target
// under press and release); the wheel scrolls the list or steps the seek
// and volume sliders. Buttons: 0 left, 1 right, 2 middle, 3 back, 4 forward.

#include <cstdint>
#include <vector>

#include "ui/command.hpp"
#include "ui/library/input_context.hpp"

namespace slx {

class LibUi;
class UiState;

namespace lib_ui {

void handle_press(UiState& ui, uint8_t button, int64_t now, const InputContext& cx, float x, float y,
                  std::vector<Command>& out);
void handle_release(UiState& ui, uint8_t button, int64_t now, const InputContext& cx, float x, float y,
                    std::vector<Command>& out);
// `delta` in pixels, positive towards the end of a list.
void handle_scroll(UiState& ui, const InputContext& cx, float delta, std::vector<Command>& out);
// Follows a scrollbar drag: the thumb's top stays `grab` above the pointer.
void scroll_to_pointer(LibUi& st, const LibGeometry& g, float pointer_y, float grab);

}  // namespace lib_ui
}  // namespace slx
