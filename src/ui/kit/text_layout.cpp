/*
 * Splits text into words and lays them out greedily into lines measured with the UI font cache,
 * then sizes and draws the message box built from those lines. layout_text fills lines and caps
 * their count; toast_layout asks it for up to five lines, sizes the box to the widest one and
 * places it above the anchor; draw_toast draws shadow, fill, border and lines with a fade taken
 * from the message's expiry time.
 */
#include "ui/kit/text_layout.hpp"

#include <algorithm>

#include "core/utf8.hpp"
#include "ui/kit/paint_kit_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx::ui {

// start holds the byte where the current word began, or npos between words, so runs of white space
// give no empty words.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    size_t start = std::string_view::npos;
    while (pos < text.size()) {
        const size_t at = pos;
        const bool space = utf8::is_white_space(utf8::next(text, pos));
        if (space && start != std::string_view::npos) {
            words.push_back(text.substr(start, at - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = at;
        }
    }
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

std::vector<std::string> layout_text(UiState& ui, uint8_t face, std::string_view text, uint32_t max_lines, float size,
                                     float width) {
    std::vector<std::string> lines;
    if (max_lines == 0) return lines;
    const float px = size * ui.scale;
    std::string line;
    for (std::string_view word : split_words(text)) {
        // One line past the maximum is enough to know that an ellipsis is due.
        if (lines.size() > max_lines) break;
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        // The first word of a line is always taken even if too wide; fit_text cuts it later.
        if (line.empty() || ui.caches.fonts.measure_text(face, candidate, px) <= width) {
            line = std::move(candidate);
        } else {
            lines.push_back(std::move(line));
            line = std::string(word);
        }
    }
    // The last line is kept only if it fits within one line past the cap.
    if (!line.empty() && lines.size() <= max_lines) lines.push_back(std::move(line));
    // For six gathered lines and a cap of 5, the first five are kept and "…" goes on the fifth,
    // which fit_text then cuts to the width.
    if (lines.size() > max_lines) {
        lines.resize(max_lines);
        lines.back() += "\u2026";
    }
    for (std::string& l : lines) l = ui.caches.fonts.fit_text(face, l, px, width);
    return lines;
}

// At scale 1, a 300-pixel window gives min(560, 232) = 232; at 150, 82 is raised to the floor of
// 120.
float toast_width_limit(float s, float width) { return std::max(120 * s, std::min(560 * s, width - 68 * s)); }

ToastLayout toast_layout(UiState& ui, std::string_view message, const ToastAnchor& anchor) {
    const float s = anchor.scale;
    const float limit = toast_width_limit(s, anchor.width);
    ToastLayout t;
    t.lines = layout_text(ui, kit::medium, message, 5, 14, limit);
    float mw = 0;
    for (const std::string& l : t.lines) mw = std::max(mw, ui.caches.fonts.measure_text(kit::medium, l, 14 * s));
    const float n = float(t.lines.size());
    // One line or none is 36s high; n lines are 20n + 16, so five give 116s.
    const float h = t.lines.size() <= 1 ? 36 * s : (20 * n + 16) * s;
    const float a = anchor.top > 0 ? anchor.top : 64 * s;
    // The box bottom stays at the anchor plus 36s and the box grows upward, but never above 8s:
    // five lines at the default 64s give 64 + 36 - 116 = -16, so 8s.
    const float y = std::max(a + 36 * s - h, 8 * s);
    t.box = {anchor.width / 2 - mw / 2 - 18 * s, y, mw + 36 * s, h};
    t.first_centre_y = y + h / 2 - 10 * s * (n - 1);
    return t;
}

void draw_toast(UiState& ui, Canvas& canvas, const ToastAnchor& anchor) {
    if (!ui.toast) return;
    const float s = anchor.scale;
    // Opacity falls linearly over the last 300'000 units before toast_expiry: with 150'000 left it
    // is 0.5. Reduced motion keeps it at 1.
    const float o =
        ui.reduce_motion ? 1.0f : std::clamp(float(double(ui.toast_expiry - ui.now) / 300'000.0), 0.0f, 1.0f);
    const ToastLayout t = toast_layout(ui, *ui.toast, anchor);
    canvas.drop_shadow(t.box, kit::fixed(0x05020F, 160).draw_word(), 18 * s, 6 * s, 20 * s, o);
    canvas.fill_rounded_rect(t.box, kit::solid(ColorKey::ink_800, 0.94f), 18 * s, o);
    canvas.stroke_rounded_rect(t.box, kit::at(ColorKey::ink_500), 18 * s, s, o);
    for (size_t i = 0; i < t.lines.size(); ++i) {
        const float cy = t.first_centre_y + 20 * s * float(i);
        ui.caches.fonts.draw_text(canvas, kit::medium, t.lines[i], kit::at(ColorKey::text_strong), 14 * s,
                                  t.box.x + 18 * s, kit::baseline(cy, 14 * s), o, 0);
    }
}

}  // namespace slx::ui
