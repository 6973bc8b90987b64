#pragma once

// The modal prompt that names a new playlist or renames one: its card and
// buttons, laid out for both the painting and the hit test, and its keys.

#include <vector>

#include "host/input_event.hpp"
#include "ui/gfx/rect.hpp"

namespace slx {

class UiState;

namespace lib_ui {

inline constexpr size_t prompt_max_chars = 80;

struct PromptCard {
    Rect card;
    Rect confirm;
    Rect cancel;
};

// The card centred across the window, its top at 0.4 of the height it leaves free.
PromptCard prompt_card(float width, float height, float s);

// A key while the prompt is open; the prompt takes every key.
void prompt_key(UiState& ui, const input::KeyPressed& e);

}  // namespace lib_ui
}  // namespace slx
