// The per-frame step of the player screen: the control bar's fade, the end of
// the on-screen message and the pacing of hints. It answers false on idle
// frames, so a still window is not painted again.

#include <algorithm>
#include <cmath>

#include "core/arith.hpp"
#include "ui/ui_state.hpp"

namespace slx {

namespace {

bool over_bar_item(const HitTarget& t) {
    return std::holds_alternative<hit::SeekBar>(t) || std::holds_alternative<hit::Volume>(t) ||
           std::holds_alternative<hit::Control>(t);
}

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

    float target = 1.0f;
    if (!playing) {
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

    return answer;
}

}  // namespace slx
