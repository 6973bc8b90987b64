// The per-frame step of the player screen: the control bar's fade, the end of
// the on-screen message and the pacing of hints. It answers false on idle
// frames, so a still window is not painted again.

#include <algorithm>
#include <cmath>

#include "core/arith.hpp"
#include "ui/library/hints.hpp"
#include "ui/ui_state.hpp"

namespace slx {

namespace {

bool over_bar_item(const HitTarget& t) {
    return std::holds_alternative<hit::SeekBar>(t) || std::holds_alternative<hit::Volume>(t) ||
           std::holds_alternative<hit::Control>(t);
}

// The dialog entry or panel item whose hint may show; none when nothing is
// under the pointer or the keyboard focus.
std::optional<int32_t> item_identity(const UiState& ui, const NowPlaying& np) {
    if (np.dialog) {
        const size_t rows = np.dialog->rows.size();
        if (ui.focus_visible) {
            if (!ui.dialog_focus.valid) return std::nullopt;
            const size_t i = ui.dialog_focus.index;
            return sat_int<int32_t>(i < rows ? i : 100 + (i - rows));
        }
        switch (ui.dialog_hover.kind) {
            case DialogPart::Row: return int32_t(ui.dialog_hover.index);
            case DialogPart::Button: return 100 + int32_t(ui.dialog_hover.index);
            case DialogPart::None: return std::nullopt;
            case DialogPart::Back: return 99;
        }
    }
    if (ui.panel_mode == PanelMode::Closed) return std::nullopt;
    if (ui.focus_visible) return 1000 + int32_t(ui.panel_focus);
    if (ui.panel_hover == 255) return std::nullopt;
    return 1000 + int32_t(ui.panel_hover);
}

// The library bar's controls, seek line and volume line hold it up.
bool over_library_bar(const LibHit& h) { return h.kind >= HitKind::BarControl && h.kind <= HitKind::VizControl; }

}  // namespace

bool UiState::tick(int64_t t, const NowPlaying& np) {
    using namespace ui_timing;
    const int64_t dt = std::clamp<int64_t>(sat_sub(t, last_tick), 0, longest_tick_step_us);
    last_tick = t;
    now = t;

    bool answer = redraw;
    redraw = false;

    const bool playing = is_playing(np.state);
    if (playing != was_playing) {
        was_playing = playing;
        last_input = t;
        answer = true;
    }

    const bool library_shown = lib.face == LibFace::Library || np.state == PlaybackState::Idle;
    float target = 1.0f;
    if (library_shown) {
        // Only the visualizer lets the bar fade, and only while nothing holds it.
        const bool fades = playing && lib.section == LibSection::Visualizer && menus.empty() &&
                           lib.drag == LibDrag::None && !over_library_bar(lib.hover) &&
                           sat_sub(t, last_input) >= bar_hide_after_us;
        target = fades ? 0.0f : 1.0f;
    } else if (!playing) {
        if (np.state == PlaybackState::Idle) target = 0.0f;  // the drop card shows instead
    } else {
        const bool held = !menus.empty() || drag != DragState::None || focus.has_value() || over_bar_item(hover) ||
                          sat_sub(t, last_input) < bar_hide_after_us;
        target = held ? 1.0f : 0.0f;
    }
    if (std::fabs(controls_visibility - target) > 0.001f) {
        if (reduce_motion) {
            controls_visibility = target;
        } else if (controls_visibility < target) {
            controls_visibility = std::min(target, controls_visibility + float(dt) / float(fade_in_us));
        } else {
            controls_visibility = std::max(target, controls_visibility - float(dt) / float(fade_out_us));
        }
        answer = true;
    }

    if (toast && t >= toast_expiry) {
        toast.reset();
        answer = true;
    }

    if (tooltips_enabled && (over_bar_item(hover) || focus)) {
        const int64_t age = (focus && focus_visible) ? sat_sub(t, focus_time) : sat_sub(t, hover_time);
        // The frames around the one that first draws the hint.
        if (age >= hint_delay_us && sat_sub(age, dt) < 500'000) answer = true;
    }

    if (!reduce_motion && (np.state == PlaybackState::Opening || np.state == PlaybackState::Buffering)) answer = true;

    const std::optional<int32_t> item = tooltips_enabled ? item_identity(*this, np) : std::nullopt;
    if (item && (!item_tip.on || item_tip.identity != *item)) {
        item_tip = {true, *item, t, false};
    } else if (item && !item_tip.shown && sat_sub(t, item_tip.start) >= hint_delay_us) {
        item_tip.shown = true;
        answer = true;
    } else if (!item && item_tip.on) {
        item_tip = {false, 0, t, false};
    }

    if (library_shown && library_tick(t)) answer = true;
    return answer;
}

bool UiState::library_tick(int64_t t) {
    using namespace ui_timing;
    bool answer = false;
    if (!reduce_motion && lib.list_animating && sat_sub(t, lib.animation_stamp) >= library_animation_step_us) {
        lib.animation_stamp = t;
        answer = true;
    }
    const bool phase = (uint64_t(t) / uint64_t(caret_half_period_us)) % 2 == 0;
    const bool caret_shown = lib.focus == LibFocus::SearchField || lib.prompt ||
                             (lib.tag_form && !lib.tag_form->spec.save_block && !lib.tag_form->spec.fields.empty());
    if (phase != lib.caret_phase && caret_shown) answer = true;
    lib.caret_phase = phase;
    const LibHit target = lib_ui::hint_target(*this);
    if (!same_target(target, lib.hint_seen)) {
        lib.hint_seen = target;
        lib.hint_seen_time = t;
        if (lib.hint) answer = true;  // the old hint goes at once
    } else if (target.kind != HitKind::None && sat_sub(t, lib.hint_seen_time) >= ui_timing::hint_delay_us &&
               sat_sub(sat_sub(t, lib.hint_seen_time), longest_tick_step_us) < ui_timing::hint_delay_us) {
        answer = true;  // the frame that first shows the hint
    }
    return answer;
}

}  // namespace slx
