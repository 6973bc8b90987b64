// Rebuilding the now-playing record the screens draw from. The record is made
// afresh every time; only the queue rows, one per entry, are kept between
// rebuilds while the queue, its current entry and the library stay the same.

#include <algorithm>

#include "app/app.hpp"
#include "app/messages.hpp"
#include "app/now_playing_text.hpp"
#include "core/utf8.hpp"
#include "host/build_info.hpp"
#include "library/index/names.hpp"
#include "player/session_demux.hpp"

namespace slx {

namespace {

// What the menus offer from the update service's state: its check, and the
// app-menu entry to add (0), to remove (1) or neither (2).
OfferFlags offer_flags(const UpdateSnapshot& updates) {
    // Defaults offer tag editing, quit and links, with no update check and no app-menu change.
    OfferFlags flags{.update_check_offered = 0,
                     .tag_editing_offered = 1,
                     .quit_offered = 1,
                     .app_menu_entry = 2,
                     .links_offered = 1};
    if (!updates.service_present) return flags;
    flags.update_check_offered = updates.checks_available ? 1 : 0;
    // Menu statuses other than Absent and Present leave the entry at 2.
    if (updates.menu == MenuStatus::Absent) flags.app_menu_entry = 0;
    if (updates.menu == MenuStatus::Present) flags.app_menu_entry = 1;
    return flags;
}

// 2 without a service or update checks, 1 while a check runs, else 0.
uint8_t update_check_state(const UpdateSnapshot& updates) {
    if (!updates.service_present || !updates.checks_available) return 2;
    return std::holds_alternative<ServiceStatus::Checking>(updates.status.state) ? 1 : 0;
}

// Outside text as it may be shown: broken sequences replaced. Most text is
// valid already and is only copied.
std::string shown(std::string_view text) { return utf8::is_valid(text) ? std::string(text) : utf8::decode_lossy(text); }

// Missing text becomes an empty string; present text is cleaned as in shown.
std::string lossy(const std::optional<std::string>& text) { return text ? shown(*text) : std::string(); }

bool has_next(const PlayQueue& queue) {
    // Uses play order, so shuffle counts. There is a next entry when one follows the current
    // position or repeat All has any entries; with no current entry, any entry will do.
    const size_t count = queue.order().size();
    if (const auto position = queue.current_position()) {
        return *position + 1 < count || (queue.repeat() == RepeatMode::All && count > 0);
    }
    return count > 0;
}

std::vector<TrackChoice> audio_choices(const Session& session) {
    std::vector<TrackChoice> choices;
    uint32_t number = 0;
    // Read in place: the record is refreshed every frame, and a copy of the
    // tracks would copy their codec set-up bytes each time.
    for (const TrackInfo& track : session.shared->tracks) {
        if (track.kind != TrackKind::Audio) continue;
        // Labels are numbered among audio tracks only, from 1, so other kinds of track leave no
        // gaps.
        ++number;
        std::optional<uint32_t> channels;
        // The channel count is shown only when it is known and positive.
        if (track.audio && track.audio->channels > 0) channels = track.audio->channels;
        choices.push_back(
            {shown(now_playing_text::audio_track_label(number, track.language.value_or(""), track.codec, channels)),
             track.id});
    }
    return choices;
}

}  // namespace

SharedQueueRows App::queue_rows() {
    const PlayQueue& q = playback_.queue;
    const QueueEntry* current = q.current();
    const std::optional<uint32_t> current_id = current ? std::optional(current->id) : std::nullopt;
    // Rows are rebuilt only when the queue, its current entry or the library changed. Otherwise
    // the same shared vector is returned, and readers of earlier records keep theirs.
    const auto key = std::make_tuple(q.changes(), current_id, library_changes());
    if (row_cache_.key == key) return row_cache_.rows;
    auto rows = std::make_shared<std::vector<QueueRow>>();
    rows->reserve(q.entries().size());
    for (const QueueEntry& entry : q.entries()) {
        QueueRow row;
        // Entries whose id names no track, including library videos, show their stored title
        // cleaned.
        if (const Track* track = entry.library_id ? library.find_track(*entry.library_id) : nullptr) {
            row.title = std::string(track->display_title());
            row.subtitle = std::string(library::artist_text(*track));
            if (!track->album.empty()) row.subtitle += " · " + track->album;
            row.has_library_id = true;
            row.library_id = track->id;
            row.duration_us = track->duration;
            row.art_key = track->art;
        } else {
            row.title = shown(entry.title);
        }
        row.entry_id = entry.id;
        row.current = entry.id == current_id;
        rows->push_back(std::move(row));
    }
    row_cache_.key = key;
    row_cache_.rows = SharedQueueRows(std::move(rows));
    return row_cache_.rows;
}

void App::refresh_now_playing(int64_t now_us) {
    NowPlaying np;
    np.volume = playback_.volume;
    np.speed = static_cast<float>(playback_.speed);
    np.muted = playback_.muted;
    np.fullscreen = fullscreen;
    np.loop_a = playback_.loop_a;
    np.loop_b = playback_.loop_b;
    np.crossfade = playback_.audio_settings.crossfade;
    np.auto_level = playback_.audio_settings.auto_level;
    np.level_mode = static_cast<uint8_t>(playback_.audio_settings.level_mode);
    np.crossfade_secs = playback_.audio_settings.crossfade_secs;
    np.target_lufs = playback_.audio_settings.target_lufs;
    // The level gain is set only with auto-level and a session; a session without audio gives 0.
    if (playback_.audio_settings.auto_level && playback_.session) {
        np.level_gain_db = playback_.session->audio ? playback_.session->audio->current.gain_db : 0.0f;
    }

    np.queue_rows = queue_rows();
    np.up_next = playback_.queue.upcoming(up_next_count);
    const QueueEntry* current = playback_.queue.current();
    const Track* library_track = nullptr;
    if (current && current->library_id) {
        np.library_id = current->library_id;
        library_track = library.find_track(*current->library_id);
        if (library_track) np.art_key = library_track->art;
        np.favorite = library.is_favorite(*current->library_id);
    }

    // Built from the same three inputs as the row cache key, with 0 standing for no current entry.
    np.change_hash =
        now_playing_text::change_hash(playback_.queue.changes(), current ? current->id : 0, library_changes());
    np.viz_cycle = app_settings.viz_cycle;
    // A changed tooltip setting is copied to the UI and forces a redraw.
    if (ui.tooltips_enabled != app_settings.tooltips) {
        ui.tooltips_enabled = app_settings.tooltips;
        ui.redraw = true;
    }
    np.repeat = static_cast<uint8_t>(playback_.queue.repeat());
    np.shuffle = playback_.queue.shuffle();
    np.has_next = has_next(playback_.queue);

    if (playback_.session) {
        const SessionShared& shared = *playback_.session->shared;
        np.title = shown(media_name);
        np.duration = shared.duration;
        // The clock position is clamped to between 0 and a known duration.
        np.position = std::max<int64_t>(playback_.session->clock_position(now_us), 0);
        if (np.duration) np.position = std::min(np.position, std::max<int64_t>(*np.duration, 0));
        const MediaTags& tags = shared.tags;
        // Until the session is ready it is treated as video. After that, audio takes the library
        // title, then a non-empty tag title, and otherwise keeps media_name.
        if (shared.ready) {
            np.has_video = shared.video_track.has_value();
            if (!np.has_video && library_track) {
                np.title = std::string(library_track->display_title());
            } else if (!np.has_video && tags.title && !tags.title->empty()) {
                np.title = lossy(tags.title);
            }
        } else {
            np.has_video = true;
        }
        np.artist = lossy(tags.artist);
        np.album = lossy(tags.album);

        const SessionStatus status = playback_.session->status();
        // The record's states are the session statuses shifted by one; without a session the state
        // keeps its default.
        np.state = static_cast<PlaybackState>(static_cast<uint8_t>(status) + 1);
        // An item whose reading stopped on an error ended where its data ran
        // out, which the clock holds; others end at their duration.
        if (status == SessionStatus::Ended && np.duration && !shared.error)
            np.position = std::max<int64_t>(*np.duration, 0);
        if (status == SessionStatus::Failed && shared.error) {
            np.error_text = messages::playback_problem_text(*shared.error);
            // Only the player face has the error card; the library tells it once.
            if (!failure_shown && ui.lib.face == LibFace::Library) show_message(*np.error_text, now_us);
            failure_shown = true;
        }

        np.audio_tracks = audio_choices(*playback_.session);
        if (shared.audio_track) np.audio_track = shared.audio_track->id;
        for (const SubtitleTrackInfo& track : playback_.session->subtitle_tracks()) {
            np.subtitle_tracks.push_back({shown(track.label), track.id});
        }
        np.subtitle_track = shared.subtitle_track;
        np.chapters = shared.chapters;
        for (Chapter& chapter : np.chapters) chapter.title = shown(chapter.title);
        np.cues = playback_.session->shown_cues;
        np.cue_text = playback_.session->cue_text;

        const std::vector<std::string>& warnings = shared.warnings;
        // Only warnings added since the last frame are looked at. Shorter ones are skipped, since
        // both disabled prefixes are 14 characters long.
        for (size_t i = warnings_shown; i < warnings.size(); ++i) {
            const std::string& warning = warnings[i];
            if (warning.size() < 14) continue;
            if (warning.starts_with("video disabled")) {
                show_message(messages::video_disabled_text(shown(warning)), now_us);
            } else if (warning.starts_with("audio disabled")) {
                show_message(messages::audio_disabled_text(shown(warning)), now_us);
            } else if (warning == DemuxJob::file_ends_early) {
                show_message(warning, now_us);
            }
        }
        warnings_shown = warnings.size();
    }

    np.dialog = rebuild_dialog();
    np.picture_size = shown_picture_;
    np.offer_state = offer_flags(dialogs_.updates);
    np.update_check = update_check_state(dialogs_.updates);
    np.version = std::string(build::version);
    np.build = std::string(build::commit);
    // The whole record is replaced, so any field not set in this frame goes back to its default.
    now_playing = std::move(np);
}

// The title falls back in turn to a library video's file name, a track's file name and the entry's
// stored title. An unknown entry id gives media_name.
std::string App::queue_entry_title(uint32_t entry_id) const {
    if (const QueueEntry* entry = playback_.queue.entry(entry_id)) {
        if (entry->library_id) {
            if (const VideoEntry* video = library.find_video(*entry->library_id)) {
                return std::string(library::file_name(video->path));
            }
            if (const Track* track = library.find_track(*entry->library_id)) return std::string(track->file_name());
        }
        return entry->title;
    }
    return media_name;
}

}  // namespace slx
