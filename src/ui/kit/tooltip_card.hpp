#pragma once

// The hint card with its optional key chip, and two small widgets several
// surfaces share: the on/off switch and the pill-shaped "Back" button.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gfx/canvas.hpp"

namespace slx {

class UiState;

// A hint to draw: the sentence, the key of the control (empty: no chip),
// the rectangle of the control it is about, and the controls the card must
// leave uncovered (the focused one, the one under the pointer).
struct Tooltip {
    std::string text;
    std::string key_hint;
    Rect anchor;
    std::vector<Rect> keep_clear = {};
};

namespace tooltip {

// The text broken at white space into pieces of at most `limit` characters
// (a limit of 0 acts as 1).
std::vector<std::string> wrap_chars(std::string_view text, size_t limit);

struct CardLayout {
    bool shown = true;  // false: neither below nor above the anchor keeps clear
    Rect card;
    std::vector<std::string> lines;
    std::optional<Rect> chip;
};

CardLayout layout(UiState& ui, const Tooltip& tip, float width, float height);

// Answers whether the card was drawn.
bool draw(UiState& ui, Canvas& canvas, const Tooltip& tip, float width, float height);

}  // namespace tooltip

namespace audio_panel {
// The switch fills the rectangle, 48s by 28s.
void draw_switch(Canvas& canvas, const Rect& rect, bool on, bool hovered);
}  // namespace audio_panel

namespace dialog {
void draw_back_button(UiState& ui, Canvas& canvas, const Rect& rect, bool hovered);
}

}  // namespace slx
