// The frame's two steps that feed the command handler: the input events the
// host queued and the desktop media controls. Until commands run, events only
// move the screen's own state (hover, menus, timers) and their commands are
// dropped; the media controls are left alone.

#include "app/app.hpp"

namespace slx {

void App::input_step(HostState& host) {
    frame_time_us = host.now_us();
    while (!host.events.empty()) {
        const UiEvent event = std::move(host.events.front());
        host.events.pop_front();
        (void)ui.handle_event(event, frame_time_us, now_playing);
        refresh_now_playing(frame_time_us);
    }
}

void App::media_controls_step(HostState&) {}

}  // namespace slx
