// Volume, mute and speed: the App keeps the user's values and mirrors them
// into the session. Levels and factors that are not finite change nothing.

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.hpp"
#include "app/session_speed.hpp"
#include "ui/actions/hint_texts.hpp"

namespace slx {

void App::mirror_volume() {
    if (!session) return;
    session->set_volume(volume);
    session->muted = muted;
}

void App::set_volume_level(float level) {
    if (!std::isfinite(level)) return;
    volume = std::clamp(level, 0.0f, 1.0f);
    if (volume > 0.0f) muted = false;
    mirror_volume();
}

void App::step_volume(int8_t percent, int64_t now_us) {
    volume = std::clamp(volume + static_cast<float>(percent) / 100.0f, 0.0f, 1.0f);
    if (percent > 0) muted = false;
    mirror_volume();
    show_message("Volume " + std::to_string(static_cast<int>(volume * 100.0f + 0.5f)) + "%", now_us);
}

void App::toggle_mute(int64_t now_us) {
    muted = !muted;
    mirror_volume();
    show_message(muted ? "Muted" : "Sound on", now_us);
}

void App::set_speed(int64_t now_us, double wanted) {
    if (!std::isfinite(wanted)) return;
    speed = std::clamp(wanted, session_speed::min_speed, session_speed::max_speed);
    if (session) session_speed::apply(*session, speed, now_us);
    show_message("Speed " + actions::format_speed(static_cast<float>(speed)), now_us);
}

}  // namespace slx
