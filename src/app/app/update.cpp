// The App's frame: the stored items on the first frame, input, playback and
// its follow-up, stored positions, the now-playing record, and a new frame
// drawn only when something visible changed, over the visualizer's picture.

#include <utility>

#include "app/app.hpp"
#include "app/app_settings.hpp"
#include "app/settings_item.hpp"
#include "host/walk.hpp"
#include "ui/theming/palette.hpp"

namespace slx {

void App::update(HostState& host) {
    first_frame_done = true;
    start_step(host);
    setup_step(host);
    offer_step(host);
    theme_fetch_step(host);
    input_step(host);
    session_settings_step();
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
    LibDrawContext library_face(library, video_progress);
    library_face.job_progress = library_job_progress();
    if (cover_view.cover) library_face.cover_picture = &*cover_view.cover;
    if (host.picture.width != 0) library_face.picture = {host.picture.rgba, host.picture.width, host.picture.height};
    const VizRenderer& renderer = visualizer_.viz;
    library_face.visualizer = {renderer.scene(), renderer.palette()};
    VisualizerPicture viz_picture{{}, renderer.frame_count(), visualizer_.viz_canvas_generation};
    if (renderer.width() != 0 && renderer.canvas().size() == renderer.width() * renderer.height() * 4) {
        viz_picture.view = {renderer.canvas(), static_cast<uint32_t>(renderer.width()),
                            static_cast<uint32_t>(renderer.height())};
    }
    composer_.draw_step(host, ui, now_playing, frame_time_us, library_changes(), library_face, viz_picture);
}

void App::start_step(HostState& host) {
    if (persistence_.started) return;
    persistence_.started = true;
    load_setup(host);
    load_theme(host);
    load_audio_settings(host);
    load_app_settings(host);
    load_library(host);
}

void App::load_theme(HostState& host) {
    auto theme = settings_item::read(host.storage, theme_key, Theme::parse_text);
    if (!theme) return;
    install_theme(*theme);
    dialogs_.saved_theme = std::move(*theme);
}

void App::load_audio_settings(HostState& host) {
    if (auto stored = settings_item::read(host.storage, audio_settings_key, audio_settings::parse)) {
        playback_.audio_settings = *stored;
    }
}

void App::session_settings_step() {
    if (playback_.session) {
        const AudioSettings wanted = audio_settings::clamp(playback_.audio_settings);
        if (playback_.session->audio_settings != wanted) playback_.session->audio_settings = wanted;
    }
    level_library_step();
}

void App::playback_step(HostState& host) {
    if (!playback_.session || !host.audio) return;
    // The session is out of the App for its step; a session started meanwhile
    // would win over the stepped one.
    Session stepped = std::move(*playback_.session);
    playback_.session.reset();
    FrameHost frame{*host.audio, host.picture, host.cue_deadline_us, [&host] { return host.now_us(); }};
    stepped.frame_step(frame, host.now_us());
    if (!playback_.session) playback_.session.emplace(std::move(stepped));

    const int64_t now = host.now_us();
    resume_decision(host, now);
    follow_session(host, now);
}

// Walked folders are scanned first; posters and measuring wait for them and
// for a video playing. The play history is followed before them, play-list
// reads are imported after; the item's cover and screen are followed last.
void App::library_step(HostState& host) {
    while (auto walked = walk::next_result(host)) library_work.walked.push_back(std::move(*walked));
    library_checks(host);
    play_history_step(host);
    const LibraryWork& work = library_work;
    if (work.scan.phase != ScanPhase::Idle || !work.walked.empty()) {
        library_scan_step(host);
    } else if (!video_busy()) {
        library_background(host);
    }
    library_status_step();
    thumbnail_step(host);
    playlist_import_step(host);
    if (tag_save) advance_tag_save(host);
    refresh_cover();
    pick_screen_for_media();
    feed_visualizer(host, host.now_us());
}

}  // namespace slx
