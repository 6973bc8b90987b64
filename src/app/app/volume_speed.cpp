// Volume, mute and speed: the App keeps the user's values and mirrors them
// into the session. Levels and factors that are not finite change nothing.

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.hpp"
#include "app/session_speed.hpp"
#include "ui/actions/hint_texts.hpp"

namespace slx {

// With no session the values stay only in playback_.
void App::mirror_volume() {
    if (!playback_.session) return;
    playback_.session->set_volume(playback_.volume);
    playback_.session->muted = playback_.muted;
}

void App::set_volume_level(float level) {
    if (!std::isfinite(level)) return;
    playback_.volume = std::clamp(level, 0.0f, 1.0f);
    // Any level above zero unmutes. A level of zero leaves the mute state as it was.
    if (playback_.volume > 0.0f) playback_.muted = false;
    mirror_volume();
}

void App::step_volume(int8_t percent, int64_t now_us) {
    // The step is clamped, so 97% plus 5 gives 100%.
    playback_.volume = std::clamp(playback_.volume + static_cast<float>(percent) / 100.0f, 0.0f, 1.0f);
    // Only a step up unmutes; a zero or negative step keeps the mute state.
    if (percent > 0) playback_.muted = false;
    mirror_volume();
    // Rounds to the nearest percent: 0.555 becomes 55.5 + 0.5, which gives 56.
    show_message("Volume " + std::to_string(static_cast<int>(playback_.volume * 100.0f + 0.5f)) + "%", now_us);
}

void App::toggle_mute(int64_t now_us) {
    playback_.muted = !playback_.muted;
    mirror_volume();
    show_message(playback_.muted ? "Muted" : "Sound on", now_us);
}

void App::set_speed(int64_t now_us, double wanted) {
    if (!std::isfinite(wanted)) return;
    // Clamps to the session's speed range before storing and applying.
    playback_.speed = std::clamp(wanted, session_speed::min_speed, session_speed::max_speed);
    if (playback_.session) session_speed::apply(*playback_.session, playback_.speed, now_us);
    show_message("Speed " + actions::format_speed(static_cast<float>(playback_.speed)), now_us);
}

}  // namespace slx
