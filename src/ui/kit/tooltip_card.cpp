/*
 * Lays out and paints a hint card next to a control, along with two small shared widgets. layout
 * uses wrap_chars to cut the hint into pieces of at most 140 characters and wraps each piece to
 * the card's text width. It then sizes the card from its widest line and an optional key chip, and
 * places it centred on the anchor, below or above, leaving the keep_clear rectangles uncovered.
 * draw reruns layout on every call and paints nothing when no placement keeps clear. The switch
 * scales from its rectangle's height and the back button from ui.scale.
 */
#include "ui/kit/tooltip_card.hpp"

#include <algorithm>

#include "core/utf8.hpp"
#include "ui/icon/icon.hpp"
#include "ui/kit/paint_kit_impl.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/ui_state.hpp"

namespace slx {

namespace kit = ui::kit;

namespace tooltip {

std::vector<std::string> wrap_chars(std::string_view text, size_t limit) {
    // With a limit of 0 the cutting loop would never advance pos, so the limit is raised to 1.
    limit = std::max<size_t>(limit, 1);
    std::vector<std::string> out;
    std::string line;
    size_t line_chars = 0;
    for (std::string_view word : ui::split_words(text)) {
        const size_t chars = utf8::count_code_points(word);
        // A word joins the open line only if it fits along with its separating space; otherwise
        // the line is flushed. With limit 7, "one two" is 7, and adding "three" would make 13, so
        // "three" starts a new line.
        if (line_chars > 0 && line_chars + 1 + chars > limit) {
            out.push_back(std::move(line));
            line.clear();
            line_chars = 0;
        } else if (line_chars > 0) {
            line += ' ';
            ++line_chars;
        }
        line += word;
        line_chars += chars;
        // Cut an over-long line into pieces of `limit` characters in one pass.
        if (line_chars > limit) {
            size_t pos = 0;
            while (line_chars > limit) {
                const size_t begin = pos;
                for (size_t n = 0; n < limit; ++n) utf8::next(line, pos);
                out.push_back(line.substr(begin, pos - begin));
                line_chars -= limit;
            }
            line.erase(0, pos);
        }
    }
    // Empty or all-space text yields no lines at all.
    if (!line.empty()) out.push_back(std::move(line));
    return out;
}

CardLayout layout(UiState& ui, const Tooltip& tip, float W, float H) {
    const float s = ui.scale;
    CardLayout l;
    // The card is at most the window less a 12s margin on each side, but never narrower than 120s,
    // even in a tiny window; the text area is that width less 28s of padding.
    const float maxw = std::max(W - 24 * s, 120 * s);
    const float text_width = maxw - 28 * s;
    // Each piece is laid out on its own lines, so the next piece always starts a new line; the
    // tests show a single piece is cut to six lines ending in an ellipsis.
    for (const std::string& piece : wrap_chars(tip.text, 140)) {
        for (std::string& line : ui::layout_text(ui, kit::regular, piece, 6, 12.5f, text_width))
            l.lines.push_back(std::move(line));
    }
    // The chip is as wide as the key plus 6s of padding on each side; an empty key gives 0, which
    // means no chip and no added width.
    const float kc =
        tip.key_hint.empty() ? 0 : ui.caches.fonts.measure_text(kit::mono_bold, tip.key_hint, 11 * s) + 12 * s;
    float content = 0;
    for (const std::string& line : l.lines)
        content = std::max(content, ui.caches.fonts.measure_text(kit::regular, line, 12.5f * s));
    const float first = l.lines.empty() ? 0 : ui.caches.fonts.measure_text(kit::regular, l.lines[0], 12.5f * s);
    // A single line carries the chip inline, 10s after the text; that gap is counted even when
    // there is no key. With several lines the chip moves to its own row below.
    content = std::max(content, first + (l.lines.size() == 1 ? 10 * s + kc : 0));
    const float w = std::min(content + 24 * s, maxw);
    const bool several = l.lines.size() > 1;
    // The height is 8s of padding above and below, 18s per line, and a 24s chip row only when
    // there are several lines and a key; one line gives 34s.
    const float h = 16 * s + 18 * s * float(l.lines.size()) + (several && kc > 0 ? 24 * s : 0);
    const Rect& a = tip.anchor;
    // The card is centred on the anchor, then held 8s inside both window edges. When the card is
    // too wide for that, the max keeps clamp's upper bound from falling below its lower one, so
    // the card pins to the left margin.
    const float x = std::clamp(a.x + a.width / 2 - w / 2, 8 * s, std::max(W - w - 8 * s, 8 * s));
    // Below the anchor when it fits the window, else above; either only
    // where it leaves the controls to keep clear uncovered.
    const float below = a.y + a.height + 10 * s;
    // The card is never placed higher than 8s from the top.
    const float above = std::max(a.y - 10 * s - h, 8 * s);
    const auto clear = [&](float top) {
        return std::ranges::none_of(tip.keep_clear, [&](const Rect& r) { return overlaps({x, top, w, h}, r); });
    };
    const bool below_fits = below + h <= H - 8 * s;
    float y = below_fits ? below : above;
    // If the preferred spot covers a control, the other side is tried only when below was
    // preferred. A card that had to go above and covers a control has no fallback and is hidden.
    if (!clear(y)) {
        l.shown = below_fits && clear(above);
        if (l.shown) y = above;
    }
    l.card = {x, y, w, h};
    if (kc > 0) {
        if (several) {
            // The chip sits under the text, 12s in from the left, with its centre 18s above the
            // card's bottom.
            l.chip = Rect{x + 12 * s, y + h - 18 * s - 9 * s, kc, 18 * s};
        } else {
            // The chip follows the first line's text after the 10s gap, centred vertically on the
            // card.
            l.chip = Rect{x + 12 * s + first + 10 * s, y + h / 2 - 9 * s, kc, 18 * s};
        }
    }
    return l;
}

bool draw(UiState& ui, Canvas& c, const Tooltip& tip, float W, float H) {
    const float s = ui.scale;
    const CardLayout l = layout(ui, tip, W, H);
    // Nothing is painted when no placement keeps the controls clear, and the caller learns this
    // from the false result.
    if (!l.shown) return false;
    c.drop_shadow(l.card, kit::fixed(0x05020F, 150).draw_word(), 10 * s, 4 * s, 14 * s, 1);
    c.fill_rounded_rect(l.card, kit::solid(ColorKey::ink_700), 10 * s, 1);
    c.stroke_rounded_rect(l.card, kit::at(ColorKey::ink_500), 10 * s, s, 1);
    for (size_t i = 0; i < l.lines.size(); ++i) {
        // Line i is centred 17s + 18s·i below the card top: 8s of padding plus half of an 18s
        // line.
        ui.caches.fonts.draw_text(c, kit::regular, l.lines[i], kit::at(ColorKey::text_body), 12.5f * s,
                                  l.card.x + 12 * s, kit::baseline(l.card.y + 17 * s + 18 * s * float(i), 12.5f * s), 1,
                                  0);
    }
    if (l.chip) {
        const Rect& chip = *l.chip;
        c.fill_rounded_rect(chip, kit::solid(ColorKey::cyan_500, 0.14f), 5 * s, 1);
        // The key starts 6s in, matching the padding counted into the chip's width.
        ui.caches.fonts.draw_text(c, kit::mono_bold, tip.key_hint, kit::at(ColorKey::cyan_400), 11 * s, chip.x + 6 * s,
                                  kit::baseline(chip.y + chip.height / 2, 11 * s), 1, 0);
    }
    return true;
}

}  // namespace tooltip

namespace audio_panel {

void draw_switch(Canvas& c, const Rect& box, bool on, bool hovered) {
    // All insets derive from the box height, so a 28-high box gives s = 1 and a 56-high box
    // doubles every inset.
    const float s = box.height / 28;
    const float round = box.height / 2;
    if (on) {
        c.fill_rounded_rect(
            box, Paint::horizontal(kit::rgba_at(ColorKey::magenta_500), kit::rgba_at(ColorKey::violet_400)), round, 1);
    } else {
        c.fill_rounded_rect(box, kit::solid(ColorKey::white, hovered ? 0.24f : 0.16f), round, 1);
        c.stroke_rounded_rect(box, kit::at(ColorKey::white, 0.22f), round, s, 1);
    }
    // The knob is a circle inset 3s from the edges, resting at the right end when on and the left
    // end when off.
    const float d = box.height - 6 * s;
    const Rect knob{on ? box.x + box.width - 3 * s - d : box.x + 3 * s, box.y + 3 * s, d, d};
    c.drop_shadow(knob, kit::fixed(0x05020F, 140).draw_word(), d / 2, s, 4 * s, 1);
    c.fill_rounded_rect(knob, kit::solid(ColorKey::white), d / 2, 1);
}

}  // namespace audio_panel

namespace dialog {

void draw_back_button(UiState& ui, Canvas& c, const Rect& r, bool hovered) {
    const float s = ui.scale;
    const float mid = r.y + r.height / 2;
    // This draws a fully rounded pill; hovering raises the opacity of both the fill and the
    // outline.
    c.fill_rounded_rect(r, kit::solid(ColorKey::white, hovered ? 0.14f : 0.07f), r.height / 2, 1);
    c.stroke_rounded_rect(r, kit::at(ColorKey::white, hovered ? 0.30f : 0.18f), r.height / 2, s, 1);
    // The chevron is centred 18s from the left and the label starts at 32s, both on the vertical
    // middle.
    icon::render(ui.caches.icons, c, Icon::ChevronLeft, r.x + 18 * s, mid, 16 * s, kit::at(ColorKey::text_strong),
                 false, 1);
    ui.caches.fonts.draw_text(c, kit::bold, "Back", kit::at(ColorKey::text_strong), 13 * s, r.x + 32 * s,
                              kit::baseline(mid, 13 * s), 1, 0);
}

}  // namespace dialog
}  // namespace slx
