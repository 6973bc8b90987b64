// The App's frame: stored settings on the first frames, input, playback and
// its follow-up, stored positions, the now-playing record, and a new frame
// drawn only when something visible changed.

#include <algorithm>
#include <utility>

#include "app/app.hpp"
#include "app/settings_item.hpp"
#include "ui/gfx/background.hpp"
#include "ui/player/draw_player.hpp"
#include "ui/theming/palette.hpp"

namespace slx {

namespace {

constexpr std::string_view theme_key = "settings/theme";
constexpr std::string_view audio_settings_key = "settings/audio";
// The shown time changes in steps of this while the controls are up.
constexpr int64_t player_position_step_us = 50'000;
constexpr float controls_shown_above = 0.01f;
constexpr float controls_hidden_at = 0.005f;

// The position as the screen shows it, so a running clock alone redraws
// only when the shown time changes.
int64_t shown_position(int64_t position, float controls_visibility) {
    if (controls_visibility <= controls_shown_above) return 0;
    return position - position % player_position_step_us;
}

// A playing video with nothing at all drawn over it.
bool picture_alone(const UiState& ui, const NowPlaying& np) {
    return np.state == PlaybackState::Playing && np.has_video && !np.error_text && np.cues.empty() && !np.dialog &&
           ui.menus.empty() && ui.help_state == 255 && ui.panel_mode == 2 && ui.drag == DragState::None &&
           !ui.file_hover && !ui.toast && ui.controls_visibility <= controls_hidden_at;
}

}  // namespace

void App::update(HostState& host) {
    first_frame_done = true;
    setup_step(host);
    theme_step(host);
    input_step(host);
    audio_settings_step(host);
    session_settings_step();
    load_app_settings(host);
    playback_step(host);
    library_step(host);

    const int64_t now = host.now_us();
    restore_queue(host, now);
    open_pending_start(host);
    save_position(host, false);
    persist_queue(host, now, false);

    frame_time_us = host.now_us();
    refresh_now_playing(frame_time_us);
    media_controls_step(host);
    draw_step(host);
}

void App::theme_step(HostState& host) {
    if (theme_loaded) return;
    theme_loaded = true;
    auto theme = settings_item::read(host.storage, theme_key, Theme::parse_text);
    if (!theme) return;
    theme::install(*theme);
    theme::set_radius_scale(std::clamp(theme->radius, 0.0f, 2.0f));
    saved_theme = std::move(*theme);
    layer_redraw = true;
    full_redraw = true;
}

void App::audio_settings_step(HostState& host) {
    if (audio_settings_loaded) return;
    audio_settings_loaded = true;
    if (auto stored = settings_item::read(host.storage, audio_settings_key, audio_settings::parse)) {
        audio_settings = *stored;
    }
}

void App::session_settings_step() {
    if (!session) return;
    const AudioSettings wanted = audio_settings::clamp(audio_settings);
    if (session->audio_settings != wanted) session->audio_settings = wanted;
}

void App::playback_step(HostState& host) {
    if (!session || !host.audio) return;
    // The session is out of the App for its step; a session started meanwhile
    // would win over the stepped one.
    Session stepped = std::move(*session);
    session.reset();
    FrameHost frame{*host.audio, host.picture, host.cue_deadline_us, [&host] { return host.now_us(); }};
    stepped.frame_step(frame, host.now_us());
    if (!session) session.emplace(std::move(stepped));

    const int64_t now = host.now_us();
    resume_decision(host, now);
    follow_session(host, now);
}

// The library is loaded on the first frame, then walked folders are
// scanned; the item's cover and screen are followed last.
void App::library_step(HostState& host) {
    if (!library_loaded) {
        library_loaded = true;
        load_library(host);
    }
    library_scan_step(host);
    refresh_cover();
    pick_screen_for_media();
}

void App::draw_step(HostState& host) {
    const uint32_t width = std::max<uint32_t>(host.width, 1);
    const uint32_t height = std::max<uint32_t>(host.height, 1);
    if (width != frame_canvas.width() || height != frame_canvas.height()) {
        layer_canvas.resize(width, height);
        frame_canvas.resize(width, height);
        layer_redraw = true;
        full_redraw = true;
    }
    ui.set_viewport(width, height, host.scale);
    const bool ui_asks = ui.tick(frame_time_us, now_playing);

    const LayerInputs inputs{now_playing.state != PlaybackState::Idle, false, {}};
    if (layer_inputs != inputs) {
        layer_inputs = inputs;
        layer_redraw = true;
    }

    const Picture& picture = host.picture;
    const bool new_picture = !layer_picture || layer_picture->generation != picture.serial;
    if (new_picture || layer_redraw) {
        gfx::PictureView view;
        if (picture.width != 0) view = {picture.rgba, picture.width, picture.height};
        gfx::draw_video_layer(layer_canvas, width, height, static_cast<uint8_t>(now_playing.state), view);
        layer_picture = LayerPicture{picture.serial, picture.width, picture.height};
        layer_redraw = false;
    }

    NowPlaying snapshot = now_playing;
    snapshot.position = shown_position(snapshot.position, ui.controls_visibility);
    if (published && *published == snapshot && !new_picture && !ui_asks && !full_redraw) return;

    full_redraw = false;
    published = std::move(snapshot);
    drawn_library_version = library_changes();
    const Canvas* finished = &layer_canvas;
    if (!picture_alone(ui, *published)) {
        std::ranges::copy(layer_canvas.pixels(), frame_canvas.pixels().begin());
        ui::draw_player(ui, frame_canvas, *published);
        finished = &frame_canvas;
    }

    // A 0-sized window has 1 x 1 canvases, which are not handed over.
    if (finished->pixels().size() != size_t{host.width} * host.height * 4) return;
    if (host.capture) host.capture_buffer.assign(finished->pixels().begin(), finished->pixels().end());
    ++host.frames_presented;
    if (host.frame_sink) (*host.frame_sink)(finished->pixels(), host.width, host.height);
}

}  // namespace slx
