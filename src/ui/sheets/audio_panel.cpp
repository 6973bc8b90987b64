/*
 * Runs the audio settings sheet: it turns keys, presses, drags and scrolls into Commands and draws
 * the panel from a NowPlaying snapshot. layout rebuilds every rectangle from the viewport and
 * scale on each call, and input, tooltips and drawing all look items up in it, so they agree on
 * where each item sits. Panel state lives in UiState as small numbers: panel_focus is a keyboard
 * row, panel_hover and panel_drag hold an item number or none, and panel_mode says whether the
 * sheet is open. The snapshot is only read here, so a value changes only once the caller applies a
 * command and passes a new snapshot.
 */
#include "ui/sheets/audio_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "ui/sheets/sheet_impl.hpp"

namespace slx::audio_panel {

namespace kit = ui::kit;
using I = PanelItem;

namespace {

// Keyboard rows are items 0 to 5. Back (6) is left out, so keys cannot focus it and the wrap in
// on_key cycles through six rows.
constexpr uint8_t row_count = 6;
// Opacity for rows whose feature is off; such rows still take input.
constexpr float dimmed_opacity = 0.55f;

// A tooltip's text and its key hint.
struct ItemHint {
    const char* text;
    const char* keys;
};

// Indexed by item number, so the order must follow PanelItem; there are seven entries so that Back
// has a hint too.
constexpr std::array<ItemHint, 7> hints{{
    {"Fade the end of a song into the start of the next one. Gapless albums are left alone.", "Space"},
    {"How long the fade lasts, 2 to 10 seconds. Left and Right change it.", "Left / Right"},
    {"Even out the loudness between songs, aiming at the level below.", "Space"},
    {"The loudness the automatic level aims at, in LUFS. Left and Right change it.", "Left / Right"},
    {"Level every song on its own, or whole albums so quiet and loud passages keep their balance.", "Space"},
    {"Close the audio settings.", "Esc"},
    {"Back to Settings.", "Esc / Backspace"},
}};

bool is_slider(I item) { return item == I::CrossfadeLength || item == I::Target; }

// Any nonzero level_mode counts as album, for example 7.
bool album_mode(const NowPlaying& np) { return np.level_mode != 0; }

// A redraw is asked for only when the panel was open, so closing it twice does not request another
// frame.
void close(UiState& ui) {
    if (ui.panel_mode != PanelMode::Closed) ui.redraw = true;
    ui.panel_mode = PanelMode::Closed;
}

// The panel is already closed when the caller receives the BackToSettings command.
void back_to_settings(UiState& ui, std::vector<Command>& out) {
    close(ui);
    out.push_back(cmd::BackToSettings{});
}

// The slider's current value, its range and the command that sets it.
struct Slider {
    // value is the snapshot's current value, which may lie outside minimum..maximum.
    int value, minimum, maximum;
};

// Any item other than CrossfadeLength reads as the target slider, so callers pass only the two
// slider items.
Slider slider_of(I item, const NowPlaying& np) {
    if (item == I::CrossfadeLength) return {np.crossfade_secs, min_secs, max_secs};
    return {np.target_lufs, min_lufs, max_lufs};
}

// Compares with the snapshot before narrowing: with crossfade_secs at 6, a drag that still maps to
// 6 emits nothing. The int is narrowed to uint8_t or int8_t, and every caller passes a value it
// has already clamped to min..max.
void set_slider(I item, const NowPlaying& np, int value, std::vector<Command>& out) {
    if (value == slider_of(item, np).value) return;
    if (item == I::CrossfadeLength) {
        out.push_back(cmd::SetCrossfadeSecs{uint8_t(value)});
    } else {
        out.push_back(cmd::SetTargetLufs{int8_t(value)});
    }
}

// on means the switch is on, or album for LevelMode. Each case emits only when the snapshot
// differs, so Left on a switch that is already off does nothing, and other items match none of the
// three tests.
void set_switch(I item, const NowPlaying& np, bool on, std::vector<Command>& out) {
    if (item == I::CrossfadeSwitch && np.crossfade != on) out.push_back(cmd::SetCrossfade{on});
    if (item == I::AutoLevelSwitch && np.auto_level != on) out.push_back(cmd::SetAutoLevel{on});
    if (item == I::LevelMode && album_mode(np) != on) out.push_back(cmd::SetLevelMode{uint8_t(on ? 1 : 0)});
}

void on_key(UiState& ui, const input::KeyPressed& e, const NowPlaying& np, std::vector<Command>& out) {
    const Key& key = e.key;
    const Key::Kind kind = key.kind();
    const bool named = kind == Key::Kind::Named;
    // In OpenWithBack, Escape, Alt+Left and Backspace go back to Settings before anything else, so
    // in that mode Escape never just closes and Alt+Left never reaches a slider.
    if (ui.panel_mode == PanelMode::OpenWithBack &&
        (kind == Key::Kind::Escape || (kind == Key::Kind::ArrowLeft && e.modifiers.alt) ||
         (named && key.name() == "Backspace"))) {
        back_to_settings(ui, out);
        return;
    }
    // A focus index past the rows, such as 6 or none, is treated as Done, row 5.
    const I item = I(std::min<uint8_t>(ui.panel_focus, row_count - 1));
    const bool backward = kind == Key::Kind::ArrowUp || (named && key.name() == "Tab" && e.modifiers.shift);
    const bool forward = kind == Key::Kind::ArrowDown || (named && key.name() == "Tab" && !e.modifiers.shift);
    if (backward || forward) {
        // Going backward adds row_count-1 instead of subtracting 1, so the uint8_t sum never drops
        // below zero. From row 0, (0+5)%6 = 5; going forward from row 5, (5+1)%6 = 0.
        ui.panel_focus = uint8_t((uint8_t(item) + (forward ? 1 : row_count - 1)) % row_count);
        return;
    }
    switch (kind) {
        // Escape reaches this case only in plain Open mode, and it closes without a command.
        case Key::Kind::Escape: close(ui); return;
        case Key::Kind::Space:
        case Key::Kind::Enter:
            // A slider row has nothing to press, so Space and Enter do nothing there.
            if (!is_slider(item)) activate(ui, item, np, out);
            return;
        case Key::Kind::ArrowLeft:
        case Key::Kind::ArrowRight: {
            const bool right = kind == Key::Kind::ArrowRight;
            if (is_slider(item)) {
                const Slider sl = slider_of(item, np);
                // step clamps, so a stored 255 seconds stepped left gives 10. That differs from
                // 255, so the command is emitted.
                set_slider(item, np, step(sl.value, right ? 1 : -1, sl.minimum, sl.maximum), out);
            } else {
                // Right switches on (album for LevelMode) and Left switches off; on Done neither
                // emits anything.
                set_switch(item, np, right, out);
            }
            return;
        }
        case Key::Kind::Home:
        case Key::Kind::End:
            if (is_slider(item)) {
                const Slider sl = slider_of(item, np);
                // Home and End jump to the slider's ends; on switches and Done they do nothing.
                set_slider(item, np, kind == Key::Kind::Home ? sl.minimum : sl.maximum, out);
            }
            return;
        default: return;
    }
}

void on_press(UiState& ui, float x, float y, const NowPlaying& np, std::vector<Command>& out) {
    const PanelLayout l = layout(ui);
    // The close box lies inside the panel, so it is tested first. A press anywhere outside the
    // sheet also closes it, with no command.
    if (contains(l.close_box, x, y) || !contains(l.panel, x, y)) {
        close(ui);
        return;
    }
    const auto item = item_at(l, x, y);
    if (!item) return;
    // A press on Back leaves the keyboard focus where it was, since Back is not a keyboard row.
    if (*item != I::Back) ui.panel_focus = uint8_t(*item);
    if (is_slider(*item)) {
        // Recording the drag lets later pointer moves keep setting the value until release or loss
        // of focus; the press itself also sets the value under x.
        ui.panel_drag = uint8_t(*item);
        set_slider(*item, np, slider_value(*item, l, x), out);
    } else if (*item == I::LevelMode) {
        const Rect& r = l.find(I::LevelMode)->inner;
        // The right half means Album and the left half Track, matching the order drawn in
        // draw_level_control. Pressing the half already chosen emits nothing.
        set_switch(*item, np, x >= r.x + r.width / 2, out);
    } else {
        activate(ui, *item, np, out);
    }
}

void on_scroll(UiState& ui, float dy, const NowPlaying& np, std::vector<Command>& out) {
    // A sideways scroll (dy 0) or a broken amount moves nothing.
    if (!std::isfinite(dy) || dy == 0) return;
    // Scrolling follows the hovered slider, not the focused one. A negative dy steps up: a target
    // of -23 with dy -40 gives -22.
    if (ui.panel_hover != uint8_t(I::CrossfadeLength) && ui.panel_hover != uint8_t(I::Target)) return;
    const I item = I(ui.panel_hover);
    const Slider sl = slider_of(item, np);
    set_slider(item, np, step(sl.value, dy < 0 ? 1 : -1, sl.minimum, sl.maximum), out);
}

}  // namespace

// A linear search. It returns null for Back unless the panel was opened from Settings.
const PanelEntry* PanelLayout::find(PanelItem item) const {
    for (const PanelEntry& e : items)
        if (e.item == item) return &e;
    return nullptr;
}

PanelLayout layout(const UiState& ui) {
    const float s = ui.scale;
    const float W = float(ui.viewport_width);
    const float H = float(ui.viewport_height);
    PanelLayout l;
    // The width is the window width in unscaled units less 32, clamped to 280..480 and then
    // scaled. A 1280-wide window at scale 1 gives 480, centred at x 400; a 400-wide window gives
    // 368 at x 16.
    const float pw = std::clamp(W / s - 32, 280.0f, 480.0f) * s;
    const float x = std::max((W - pw) / 2, 0.0f);
    // The 520-unit panel is centred vertically, but its top stays at least 8 units down, so on a
    // short window the panel runs past the bottom edge instead of the top.
    const float y = std::max((H - 520 * s) / 2, 8 * s);
    l.panel = {x, y, pw, 520 * s};
    l.x0 = x + 28 * s;
    l.iw = pw - 56 * s;
    l.xr = l.x0 + l.iw;
    // Row tops stack by fixed offsets of 76, 66, 74, 12, 66, 74 and 84 units, so r5 = y + 452
    // units. At y 100 and scale 1 that is 552.
    l.r0 = y + 76 * s;
    l.r1 = l.r0 + 66 * s;
    l.sep = l.r1 + 74 * s;
    l.r2 = l.sep + 12 * s;
    l.r3 = l.r2 + 66 * s;
    l.r4 = l.r3 + 74 * s;
    l.r5 = l.r4 + 84 * s;
    // A switch row's rect spans nearly the full panel width, so a press on the label also counts.
    // inner is the 48x28 switch at the right edge.
    const auto switch_row = [&](I item, float top) {
        l.items.push_back({item, {x + 8 * s, top, pw - 16 * s, 62 * s}, {l.xr - 48 * s, top + 18 * s, 48 * s, 28 * s}});
    };
    // A slider's rect is a 32-unit band centred on the 6-unit track (both centre at top+49) and
    // reaching 12 units past each end, so presses just off the track still hit it.
    const auto slider_row = [&](I item, float top) {
        l.items.push_back(
            {item, {l.x0 - 12 * s, top + 33 * s, l.iw + 24 * s, 32 * s}, {l.x0, top + 46 * s, l.iw, 6 * s}});
    };
    // Entries are pushed in PanelItem order, with Back last and only when it is shown.
    switch_row(I::CrossfadeSwitch, l.r0);
    slider_row(I::CrossfadeLength, l.r1);
    switch_row(I::AutoLevelSwitch, l.r2);
    slider_row(I::Target, l.r3);
    // LevelMode and Done take the pointer over exactly the shape that is drawn.
    const Rect level{l.xr - 176 * s, l.r4 + 14 * s, 176 * s, 38 * s};
    l.items.push_back({I::LevelMode, level, level});
    const Rect done{l.xr - 112 * s, l.r5, 112 * s, 42 * s};
    l.items.push_back({I::Done, done, done});
    if (ui.panel_mode == PanelMode::OpenWithBack) {
        const Rect back{l.x0, y + 16 * s, 84 * s, 32 * s};
        l.items.push_back({I::Back, back, back});
    }
    // close_box is not an entry, so item_at never returns it; on_press and draw test it
    // separately.
    l.close_box = {x + pw - 52 * s, y + 18 * s, 36 * s, 36 * s};
    return l;
}

// Every entry is checked and the last one that holds the point wins.
std::optional<PanelItem> item_at(const PanelLayout& l, float x, float y) {
    std::optional<PanelItem> found;
    for (const PanelEntry& e : l.items)
        if (contains(e.rect, x, y)) found = e.item;
    return found;
}

int slider_value(PanelItem slider, const PanelLayout& l, float x) {
    const PanelEntry* e = l.find(slider);
    if (!e) return 0;
    const Rect& track = e->inner;
    // t runs from 0 at the track's left end to 1 at its right and is clamped, so points past
    // either end give the minimum or the maximum. The width is floored at 1 so that a zero-width
    // track does not divide by zero.
    const float t = std::clamp((x - track.x) / std::max(track.width, 1.0f), 0.0f, 1.0f);
    // 8 and 13 are the step counts max_secs-min_secs and max_lufs-min_lufs. Halfway along gives
    // round(4)+2 = 6 s. A sixteenth of the way gives round(0.5) = 1, since std::round rounds
    // halves away from zero, so 3 s.
    if (slider == I::CrossfadeLength) return int(std::round(t * 8)) + min_secs;
    return int(std::round(t * 13)) + min_lufs;
}

// The sum is clamped after adding, so an out-of-range stored value comes straight back to the
// nearest end: step(255, -1, 2, 10) = 10.
int step(int value, int by, int minimum, int maximum) { return std::clamp(value + by, minimum, maximum); }

// Unlike set_switch, this flips whatever the snapshot holds, so it always emits for the switches
// and the level mode.
void activate(UiState& ui, PanelItem item, const NowPlaying& np, std::vector<Command>& out) {
    switch (item) {
        case I::CrossfadeSwitch: out.push_back(cmd::SetCrossfade{!np.crossfade}); break;
        case I::AutoLevelSwitch: out.push_back(cmd::SetAutoLevel{!np.auto_level}); break;
        case I::LevelMode: out.push_back(cmd::SetLevelMode{uint8_t(album_mode(np) ? 0 : 1)}); break;
        case I::Done: close(ui); break;
        case I::Back: back_to_settings(ui, out); break;
        case I::CrossfadeLength:
        case I::Target: break;
    }
}

// The gain is shown with a sign and one decimal: 0.5 becomes "Now +0.5 dB" and -3 becomes "Now
// -3.0 dB". A missing, NaN or infinite gain shows the measuring text instead.
std::string explanation(const NowPlaying& np) {
    if (!np.auto_level) return "Songs play at their own level";
    if (!np.level_gain_db || !std::isfinite(*np.level_gain_db)) return "Measured as songs play";
    char text[48];
    std::snprintf(text, sizeof text, "Now %+.1f dB", double(*np.level_gain_db));
    return text;
}

// Sheet bundles this panel's handlers for ui::sheet::take_event. Commands collect in out and are
// moved out once take_event returns.
std::vector<Command> handle_input(UiState& ui, const UiEvent& event, int64_t now, const NowPlaying& np) {
    struct Sheet {
        UiState& ui;
        const NowPlaying& np;
        std::vector<Command> out;

        void key(const input::KeyPressed& e) { on_key(ui, e, np, out); }
        void move(float x, float y) {
            // While a slider is dragged only x counts, so the pointer can leave the track
            // vertically and still set the value. Hover is then updated from the same layout.
            const PanelLayout l = layout(ui);
            if (ui.panel_drag == uint8_t(I::CrossfadeLength) || ui.panel_drag == uint8_t(I::Target)) {
                const I dragged = I(ui.panel_drag);
                set_slider(dragged, np, slider_value(dragged, l, x), out);
            }
            const auto item = item_at(l, x, y);
            // none when the pointer is over no item; draw lights the close button only in that
            // state.
            ui.panel_hover = item ? uint8_t(*item) : none;
        }
        void press(float x, float y) { on_press(ui, x, y, np, out); }
        void release() { ui.panel_drag = none; }
        void scroll(float dy) { on_scroll(ui, dy, np, out); }
        void resized() {}
        void focus(bool focused) {
            // Losing window focus ends a drag, so the drag does not continue after focus comes
            // back.
            if (!focused) ui.panel_drag = none;
        }
    } sheet{ui, np, {}};
    ui::sheet::take_event(ui, event, now, sheet);
    return std::move(sheet.out);
}

std::optional<Tooltip> tooltip(const UiState& ui) {
    if (!ui.tooltips_enabled || ui.panel_mode == PanelMode::Closed) return std::nullopt;
    // While the focus ring is shown, the focused row gets the hint; otherwise the hovered item
    // does. none (255) fails the size check below.
    const uint8_t item = ui.focus_visible ? ui.panel_focus : ui.panel_hover;
    if (item >= hints.size()) return std::nullopt;
    // The hint waits until item_tip has been on for hint_delay_us.
    if (!ui.item_tip.on || ui.now - ui.item_tip.start < ui_timing::hint_delay_us) return std::nullopt;
    const PanelLayout l = layout(ui);
    const PanelEntry* e = l.find(I(item));
    if (!e) return std::nullopt;
    // The tooltip is anchored on the entry's pointer rect, not on its inner control.
    return Tooltip{hints[item].text, hints[item].keys, e->rect};
}

// ---- drawing --------------------------------------------------------------

namespace {

void draw_section(UiState& ui, Canvas& c, const PanelLayout& l, float top, const char* title, const std::string& line,
                  bool dimmed) {
    const float s = ui.scale;
    const float o = dimmed ? dimmed_opacity : 1;
    ui.caches.fonts.draw_text(c, kit::medium, title, kit::at(dimmed ? ColorKey::text_muted : ColorKey::text_strong),
                              15 * s, l.x0, kit::baseline(top + 30 * s, 15 * s), o, 0);
    // The description is cut to leave 64 units at the right for the row's switch.
    const std::string cut = ui.caches.fonts.fit_text(kit::regular, line, 12 * s, l.iw - 64 * s);
    ui.caches.fonts.draw_text(c, kit::regular, cut, kit::at(ColorKey::text_dim), 12 * s, l.x0,
                              kit::baseline(top + 50 * s, 12 * s), o, 0);
}

// Draws a pill split into two halves, Track on the left and Album on the right. The chosen half
// gets the gradient and white text.
void draw_level_control(UiState& ui, Canvas& c, const Rect& r, bool album, bool dimmed, bool hovered) {
    const float s = ui.scale;
    const float o = dimmed ? dimmed_opacity : 1;
    const float round = r.height / 2;
    c.fill_rounded_rect(r, kit::solid(ColorKey::ink_900), round, o);
    c.stroke_rounded_rect(r, hovered ? kit::at(ColorKey::cyan_500, 0.7f) : kit::at(ColorKey::white, 0.22f), round, s,
                          o);
    const Rect inner{r.x + 3 * s, r.y + 3 * s, r.width - 6 * s, r.height - 6 * s};
    const float half = inner.width / 2;
    const std::array<const char*, 2> labels{"Track", "Album"};
    for (int i = 0; i < 2; ++i) {
        const Rect part{inner.x + half * float(i), inner.y, half, inner.height};
        // (i == 1) == album selects half 1 in album mode and half 0 otherwise.
        const bool selected = (i == 1) == album;
        if (selected) c.fill_rounded_rect(part, kit::brand_gradient(), part.height / 2, o);
        kit::text_centred(ui.caches.fonts, c, kit::medium, labels[size_t(i)],
                          kit::at(selected ? ColorKey::white : ColorKey::text_muted), 14 * s, part.x + part.width / 2,
                          part.y + part.height / 2, o, 0);
    }
}

void draw_done(UiState& ui, Canvas& c, const Rect& r, bool lit, bool hovered) {
    const float s = ui.scale;
    const float round = r.height / 2;
    if (lit) c.drop_shadow(r, kit::at(ColorKey::magenta_500), round, 0, 20 * s, 0.5f);
    c.fill_rounded_rect(r, kit::brand_gradient(), round, 1);
    if (hovered) c.fill_rounded_rect(r, kit::solid(ColorKey::white), round, 0.12f);
    kit::text_centred(ui.caches.fonts, c, kit::bold, "Done", kit::at(ColorKey::white), 14 * s, r.x + r.width / 2,
                      r.y + r.height / 2, 1, 0);
}

// For example, a crossfade of 6 s gives (6-2)/8 = 0.5.
float fraction(int value, int minimum, int maximum) {
    // A stored value outside the range keeps the knob at the track's end.
    return std::clamp(float(value - minimum) / float(maximum - minimum), 0.0f, 1.0f);
}

}  // namespace

void draw_slider_row(UiState& ui, Canvas& c, const PanelLayout& l, float row_top, const PanelEntry& entry,
                     const std::string& label, const std::string& value, float f, bool dimmed, bool active) {
    const float s = ui.scale;
    const float o = dimmed ? dimmed_opacity : 1;
    ui.caches.fonts.draw_text(c, kit::medium, label, kit::at(dimmed ? ColorKey::text_muted : ColorKey::text_strong),
                              15 * s, l.x0, kit::baseline(row_top + 20 * s, 15 * s), o, 0);
    const float value_width = ui.caches.fonts.measure_text(kit::mono, value, 13 * s);
    ui.caches.fonts.draw_text(c, kit::mono, value, kit::at(dimmed ? ColorKey::text_dim : ColorKey::cyan_400), 13 * s,
                              l.xr - value_width, kit::baseline(row_top + 20 * s, 13 * s), o, 0);
    const Rect& track = entry.inner;
    const float round = track.height / 2;
    c.fill_rounded_rect(track, kit::solid(ColorKey::white, 0.22f), round, o);
    // The fill is at least one track height wide, so the rounded fill stays a whole pill at 0. The
    // knob's centre sits at the fill's end, so at 0 it is one track height in from the left.
    const float fill = std::max(f * track.width, track.height);
    c.fill_rounded_rect({track.x, track.y, fill, track.height},
                        Paint::horizontal(kit::rgba_at(ColorKey::magenta_500), kit::rgba_at(ColorKey::violet_400)),
                        round, o);
    // A hovered or dragged knob grows from 8 to 10 units and gets a glow.
    const float radius = (active ? 10 : 8) * s;
    const float kx = track.x + fill;
    const float ky = track.y + track.height / 2;
    const Rect knob{kx - radius, ky - radius, 2 * radius, 2 * radius};
    if (active) c.drop_shadow(knob, kit::at(ColorKey::cyan_500), radius, 0, 12 * s, 0.35f * o);
    c.fill_rounded_rect(knob, kit::solid(ColorKey::text_strong), radius, o);
}

// Draws back to front: backdrop and edge, title, the back and close buttons, the crossfade
// section, a separator, the auto-level section, the explanation and Done, then the focus ring.
void draw(UiState& ui, Canvas& c, const NowPlaying& np) {
    if (ui.panel_mode == PanelMode::Closed) return;
    const float s = ui.scale;
    const PanelLayout l = layout(ui);
    const Rect& p = l.panel;
    ui::sheet::back(c, float(ui.viewport_width), float(ui.viewport_height), p, s);
    ui::sheet::edge(c, p, s);

    const bool from_settings = ui.panel_mode == PanelMode::OpenWithBack;
    // The Back button sits at x0 and is 84 units wide, so the title moves 96 units right to clear
    // it.
    ui.caches.fonts.draw_text(c, kit::bold, "Audio", kit::at(ColorKey::text_strong), 20 * s,
                              l.x0 + (from_settings ? 96 * s : 0), kit::baseline(p.y + 36 * s, 20 * s), 1, -0.2f * s);
    // 6 is Back's item number.
    if (const PanelEntry* back = l.find(I::Back)) dialog::draw_back_button(ui, c, back->rect, ui.panel_hover == 6);
    // The close button lights only when no item is hovered and the pointer is inside its box.
    ui::sheet::close_button(ui, c, l.close_box, ui.panel_hover == none && ui::sheet::pointer_in(ui, l.close_box));

    const auto hovered = [&](I item) { return ui.panel_hover == uint8_t(item); };
    const auto active = [&](I item) { return hovered(item) || ui.panel_drag == uint8_t(item); };

    draw_section(ui, c, l, l.r0, "Crossfade", "Blend the end of a song into the next one", false);
    audio_panel::draw_switch(c, l.find(I::CrossfadeSwitch)->inner, np.crossfade, hovered(I::CrossfadeSwitch));
    draw_slider_row(ui, c, l, l.r1, *l.find(I::CrossfadeLength), "Length", std::to_string(np.crossfade_secs) + " s",
                    fraction(np.crossfade_secs, min_secs, max_secs), !np.crossfade, active(I::CrossfadeLength));
    c.fill_rect_paint({l.x0, l.sep, l.iw, s}, kit::solid(ColorKey::border_subtle), 1);

    const bool dim_level = !np.auto_level;
    draw_section(ui, c, l, l.r2, "Auto-level", "Play every song at the same loudness", false);
    audio_panel::draw_switch(c, l.find(I::AutoLevelSwitch)->inner, np.auto_level, hovered(I::AutoLevelSwitch));
    draw_slider_row(ui, c, l, l.r3, *l.find(I::Target), "Target", std::to_string(np.target_lufs) + " LUFS",
                    fraction(np.target_lufs, min_lufs, max_lufs), dim_level, active(I::Target));
    draw_section(ui, c, l, l.r4, "Level by", album_mode(np) ? "Albums keep their own balance" : "Every song on its own",
                 dim_level);
    draw_level_control(ui, c, l.find(I::LevelMode)->inner, album_mode(np), dim_level, active(I::LevelMode));

    // Cut to leave 128 units on the right for the 112-unit Done button.
    const std::string line = ui.caches.fonts.fit_text(kit::mono, explanation(np), 12 * s, l.iw - 128 * s);
    ui.caches.fonts.draw_text(c, kit::mono, line, kit::at(ColorKey::text_dim), 12 * s, l.x0,
                              kit::baseline(l.r5 + 21 * s, 12 * s), 1, 0);
    const bool done_focused = ui.focus_visible && ui.panel_focus == uint8_t(I::Done);
    // Done glows when it is hovered or keyboard-focused, but gets the white hover wash only when
    // hovered.
    draw_done(ui, c, l.find(I::Done)->inner, active(I::Done) || done_focused, active(I::Done));

    // The focus ring comes last, over the focused row.
    if (ui.focus_visible && ui.panel_focus < row_count) {
        const I item = I(ui.panel_focus);
        const PanelEntry* e = l.find(item);
        // A slider's ring goes around its wider pointer band, and every other row's ring goes
        // around its drawn control.
        if (is_slider(item)) {
            kit::focus_ring(c, e->rect, s, 1, false);
        } else {
            kit::focus_ring(c, e->inner, s, 1, true);
        }
    }
}

}  // namespace slx::audio_panel
