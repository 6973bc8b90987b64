#include <cmath>

#include "desktop/desktop_app.hpp"
#include "desktop/presenter.hpp"
#include "ui/theming/palette.hpp"

namespace slx::desktop {

CursorShape pointer_shape(const PointerInputs& in) {
    const bool playing = in.playback_state == 3 || in.playback_state == 4;
    const bool faded = playing && in.controls_visibility < 0.05f && !in.menu_open;
    if (!in.library_shown) {
        if (in.player_drag != 2) return CursorShape::Grabbing;
        if (in.player_hover != 0) return CursorShape::Hand;
        if (faded) return CursorShape::Hidden;
        return CursorShape::Arrow;
    }
    if (in.library_capture <= 2 || (in.library_capture == 3 && in.library_capture_flag)) return CursorShape::Grabbing;
    if (in.library_view == 10 && faded) return CursorShape::Hidden;
    if (in.library_hover != 0) return CursorShape::Hand;
    return CursorShape::Arrow;
}

std::string window_title(std::string_view artist, std::string_view title) {
    if (title.empty()) return "Solvane";
    std::string text;
    if (!artist.empty()) {
        text += artist;
        text += " \u2013 ";
    }
    text += title;
    text += " \u2014 Solvane";
    return text;
}

void draw_night_backdrop(Canvas& canvas) {
    const auto stop = [](float position, ColorKey key) {
        return ColorStop{position, Rgba::from_draw_word(theme::draw_word(key))};
    };
    RadialGradient night;
    night.gradient.stops = {stop(0.0f, ColorKey::night0), stop(0.45f, ColorKey::night1), stop(1.0f, ColorKey::night2)};
    night.radius_x = 120.0f;
    night.radius_y = 90.0f;
    night.centre_x = 50.0f;
    night.centre_y = -10.0f;
    canvas.fill_radial_gradient(night);
}

void DesktopApp::handle_events() {
    host.audio->tick();
    // Scripted runs: their due key presses are queued here.
    // Desktop services: finished dialog results and the media controls'
    // window requests are handed over here.
    if (!dropped.empty()) {
        std::vector<std::string> paths = std::move(dropped);
        dropped.clear();
        push_event(input::FileHover{false});
        hovering = false;
        open_paths(std::move(paths), false);
    }
    show_backdrop();
    // The update service's restart request closes here.
    if (host.roots_changed) {
        host.roots_changed = false;
        save_roots();
    }
    // App: its host requests are taken and carried out here, in order.
    if (quit_requested) {
        on_close();
        return;
    }
    if (window) {
        // App: the pointer inputs from its UiState, the artist and title from its now-playing record.
        sync_window(PointerInputs{}, {}, {});
    }
    // App: the paused start (--paused) runs App::handle_command here.
    // Scripted runs: a finished run closes here.
    // App: while the audio ring's failed flag is set, the device message is renewed here.
}

void DesktopApp::show_backdrop() {
    // App: App::update runs here; it drains the events and hands its canvas over.
    host.events.clear();
    if (redraw_ || backdrop_.width() != host.width || backdrop_.height() != host.height) {
        backdrop_.resize(host.width, host.height);
        draw_night_backdrop(backdrop_);
        redraw_ = false;
    }
    hand_over_frame(host, backdrop_.pixels());
}

void DesktopApp::sync_window(const PointerInputs& inputs, std::string_view artist, std::string_view song_title) {
    const CursorShape shape = pointer_shape(inputs);
    if (shape != cursor_state) {
        cursor_state = shape;
        window->set_cursor(shape);
    }
    if (const auto request = host.fullscreen_request) {
        host.fullscreen_request.reset();
        window->set_fullscreen(*request);
        // App: its full-screen flag becomes *request.
    }
    std::string wanted = window_title(artist, song_title);
    if (wanted != title) {
        window->set_title(wanted);
        title = std::move(wanted);
    }
}

}  // namespace slx::desktop
