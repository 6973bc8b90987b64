#pragma once

// Multi-line text for every screen: words broken into lines that fit a
// width, and the on-screen message box near the top of the window.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gfx/canvas.hpp"

namespace slx {

class UiState;
class Fonts;

namespace ui {

// The words of `text`, split at Unicode white space (line feeds included).
std::vector<std::string_view> split_words(std::string_view text);

// Greedy lines of the words in `face` at `size` logical pixels within `width`
// pixels; at most `max_lines`, the last ending in "…" when some were left
// out, and every line cut to the width.
std::vector<std::string> layout_text(UiState& ui, uint8_t face, std::string_view text, uint32_t max_lines, float size,
                                     float width);

// Where a screen wants its message: scale, window width and the top of a
// one-line box (0 or less: the default 64 logical pixels).
struct ToastAnchor {
    float scale = 1;
    float width = 0;
    float top = 0;
};

struct ToastLayout {
    Rect box;
    std::vector<std::string> lines;
    float first_centre_y = 0;  // centre line of line 0; each next one 20s lower
};

// The widest a message line may be: max(120s, min(560s, W - 68s)).
float toast_width_limit(float scale, float width);

ToastLayout toast_layout(UiState& ui, std::string_view message, const ToastAnchor& anchor);

// The on-screen message, while one is shown, fading in its last 300 ms.
void draw_toast(UiState& ui, Canvas& canvas, const ToastAnchor& anchor);

}  // namespace ui
}  // namespace slx
