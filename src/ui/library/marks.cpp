/*
 * Paints the library screen's small recurring controls onto a Canvas: the pill button, the three
 * playing bars and the heart. It also lays out the two buttons of the empty-library panel. Each
 * draw function reads scale and caches from UiState and takes hover and press flags from its
 * caller, so nothing here keeps state between frames. empty_library_buttons returns finished
 * rects, sized from measured label widths, that draw_pill_button can paint and a caller can
 * hit-test.
 */
#include "ui/library/marks.hpp"

#include <array>

#include "ui/icon/icon.hpp"
#include "ui/kit/paint_kit_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx::lib_ui {

namespace kit = ui::kit;

namespace {

constexpr float pressed_mark_size = 0.97f;
// One animation step of the playing bars, in microseconds of the clock passed as now.
constexpr int64_t bars_step_us = 130'000;
// Seven heights, as fractions of the mark's size; the three bars read this table at offsets 0, 5
// and 10 of the same step so they never move in unison.
constexpr std::array<float, 7> bar_heights = {0.35f, 0.8f, 0.55f, 1.0f, 0.45f, 0.7f, 0.9f};

}  // namespace

void draw_pill_button(UiState& ui, Canvas& c, const LabelButton& b, bool hovered, bool pressed) {
    const float s = ui.scale;
    // kit::shrink at 0.97 keeps the centre: the test expects a 200 × 40 pill at (100, 100) to
    // become 194 × 38.8 starting at x 103 and y 100.6.
    const Rect r = pressed ? kit::shrink(b.rect, pressed_mark_size) : b.rect;
    const float radius = r.height / 2;
    // Icon and label are white on every style except the plain, unhovered outline, which switches
    // to the body text colour below.
    uint32_t content = kit::at(ColorKey::white);
    if (b.primary) {
        // The hovered primary pill gets a magenta glow beneath it and a 12 % white wash over the
        // brand gradient.
        if (hovered) c.drop_shadow(r, kit::at(ColorKey::magenta_500), radius, 0, 20 * s, 0.5f);
        c.fill_rounded_rect(r, kit::brand_gradient(), radius, 1);
        if (hovered) c.fill_rounded_rect(r, kit::solid(ColorKey::white), radius, 0.12f);
    } else if (hovered) {
        c.fill_rounded_rect(r, kit::solid(ColorKey::white, 0.1f), radius, 1);
        c.stroke_rounded_rect(r, kit::at(ColorKey::cyan_500, 0.7f), radius, s, 1);
    } else {
        c.stroke_rounded_rect(r, kit::at(ColorKey::white, 0.22f), radius, s, 1);
        content = kit::at(ColorKey::text_body);
    }
    const float cy = r.y + r.height / 2;
    // An icon index past icon_count falls back to icon 0 rather than being cast to a value the
    // enum does not have.
    const auto icon = static_cast<Icon>(b.icon < icon::icon_count ? b.icon : 0);
    // Without a label the icon alone sits at the pill's centre at 18 s and the function returns
    // before any text is measured or drawn.
    if (b.label.empty()) {
        icon::render(ui.caches.icons, c, icon, r.x + r.width / 2, cy, 18 * s, content, false, 1);
        return;
    }
    // With a label the icon's centre is 24 s from the left end and the text starts at 40 s,
    // matching the 58 s of padding that empty_library_buttons adds to the text width.
    icon::render(ui.caches.icons, c, icon, r.x + 24 * s, cy, 17 * s, content, icon == Icon::Play, 1);
    ui.caches.fonts.draw_text(c, kit::medium, b.label, content, 13 * s, r.x + 40 * s, kit::baseline(cy, 13 * s), 1,
                              0.2f * s);
}

void draw_playing_bars(int64_t now, bool reduce_motion, Canvas& c, uint32_t color, bool animate, float cx, float cy,
                       float size) {
    // Bar width f and gap g make the mark 0.94 × size wide; at size 100 and cx 200 the bars are 22
    // wide at x 153, 189 and 225.
    const float f = 0.22f * size;
    const float g = 0.14f * size;
    const float left = cx - (3 * f + 2 * g) / 2;
    const float floor = cy + size / 2;
    // The still pose, used when animate is false.
    std::array<float, 3> heights = {0.5f, 0.9f, 0.65f};
    if (animate) {
        // The clock is read unsigned so a clock before the epoch still steps.
        const uint32_t n = reduce_motion ? 0 : uint32_t(uint64_t(now) / uint64_t(bars_step_us));
        // At now 260 000 µs, n is 2, so the heights are bar_heights[2], [0] and [5]: 0.55, 0.35
        // and 0.7; reduce_motion pins n to 0, giving 0.35, 0.7 and 1.0.
        heights = {bar_heights[n % 7], bar_heights[(n + 5) % 7], bar_heights[(n + 10) % 7]};
    }
    for (size_t i = 0; i < 3; ++i) {
        const float h = heights[i] * size;
        // Each bar grows upward from floor, so a taller bar starts higher; corners are rounded to
        // 0.4 of the bar width.
        c.fill_rounded_rect({left + float(i) * (f + g), floor - h, f, h}, Paint::solid(Rgba::from_draw_word(color)),
                            0.4f * f, 1);
    }
}

void draw_favorite_toggle(UiState& ui, Canvas& c, const Rect& r, bool favorite, bool visible, bool hovered) {
    // A non-favourite that is not visible draws nothing, not even the hover wash.
    if (!favorite && !visible) return;
    if (hovered) c.fill_rounded_rect(r, kit::solid(ColorKey::white, 0.1f), r.height / 2, 1);
    // Favourite wins over hover, and hover over the dim resting colour.
    const uint32_t color = favorite  ? kit::at(ColorKey::magenta_400)
                           : hovered ? kit::at(ColorKey::white)
                                     : kit::at(ColorKey::text_dim);
    icon::render(ui.caches.icons, c, Icon::Heart, r.x + r.width / 2, r.y + r.height / 2, 17 * ui.scale, color, favorite,
                 1);
}

std::vector<LabelButton> empty_library_buttons(UiState& ui, const Rect& panel) {
    const float s = ui.scale;
    // The start face applies only on the player face with start_face set; the library face always
    // gets the library wording.
    const bool start_face = ui.lib.face == LibFace::Player && ui.lib.start_face;
    std::vector<LabelButton> buttons;
    if (start_face) {
        // Both faces map the same two actions; only the labels, the order and which one is primary
        // differ.
        buttons.push_back({"Open a video", {}, true, uint8_t(Icon::FolderOpen), open_files_action});
        buttons.push_back({"Add folder", {}, false, uint8_t(Icon::FolderPlus), add_folder_action});
    } else {
        buttons.push_back({"Add folder", {}, true, uint8_t(Icon::FolderPlus), add_folder_action});
        buttons.push_back({"Open files", {}, false, uint8_t(Icon::FolderOpen), open_files_action});
    }
    // The total starts with the one 12 s gap that sits between the two buttons.
    float total = 12 * s;
    for (LabelButton& b : buttons) {
        b.rect.width = ui.caches.fonts.measure_text(kit::medium, b.label, 13 * s) + 58 * s;
        b.rect.height = 42 * s;
        total += b.rect.width;
    }
    // Centring uses the total, so the pair's midpoint lands on the panel's centre; the test checks
    // 500 for a 1000-wide panel.
    float x = panel.x + panel.width / 2 - total / 2;
    for (LabelButton& b : buttons) {
        b.rect.x = x;
        b.rect.y = panel.y + 236 * s;
        x += b.rect.width + 12 * s;
    }
    return buttons;
}

}  // namespace slx::lib_ui
