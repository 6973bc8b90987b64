// Opening a queue entry: the host opens its file, the entry becomes current
// and a new session replaces the old one with the App's settings.

#include <algorithm>
#include <utility>

#include "app/app.hpp"
#include "app/messages.hpp"
#include "app/session_speed.hpp"
#include "app/stored_position.hpp"

namespace slx {

namespace {
// Shown when a queue entry has an empty path, since the host has nothing to open again.
constexpr const char* reopen_text =
    "Solvane can't reopen that file: this host only opens files you have just picked. Pick it again (or add "
    "its folder to the library) to play it.";
}  // namespace

// Unknown ids do nothing, and an empty path or a failed host open only shows a message, leaving
// the playing session and current entry in place; only after a successful open is the old position
// saved, the entry made current and a new session started.
void App::play_queue_item(HostState& host, uint32_t entry_id) {
    const int64_t now = host.now_us();
    const QueueEntry* entry = playback_.queue.entry(entry_id);
    if (!entry) return;
    if (entry->path.empty()) {
        show_message(reopen_text, now);
        return;
    }
    auto source = host::open_media(MediaPath{entry->path});
    if (!source) {
        show_message(messages::open_failure_text(entry->title, MediaError::host(source.error())), now);
        return;
    }
    // Saved while the old session still exists, so replaying the same entry still stores where it
    // was.
    save_position(host, true);
    playback_.queue.jump_to(entry_id);
    start_session(host, std::move(*source), entry_id);
}

void App::start_session(HostState& host, std::unique_ptr<FileSource> source, uint32_t entry_id) {
    const int64_t now = host.now_us();
    // While restoring, the pending start and start position are kept for the restored item; any
    // other open drops them.
    if (!persistence_.restoring) {
        persistence_.pending_start.reset();
        persistence_.start_position.reset();
    }
    media_name = source->name();
    // The resume key comes from the shown name, e.g. "resume:stereo-s16.wav", and is marked
    // unchecked so the new item's stored position is looked up again.
    persistence_.resume_key = stored_position::resume_key(media_name);
    persistence_.resume_checked = false;
    persistence_.last_resume_store = now;
    // The A-B loop points and the queued next entry belonged to the old item.
    playback_.loop_a.reset();
    playback_.loop_b.reset();
    playback_.next_entry.reset();

    Session fresh(std::move(source), playback_.factory);
    fresh.entry_id = entry_id;
    // Out-of-range settings are clamped, e.g. a crossfade of 1 becomes 2 and a target of -30 LUFS
    // becomes -23.
    fresh.audio_settings = audio_settings::clamp(playback_.audio_settings);
    fresh.library_loudness = loudness_for_entry(entry_id);
    fresh.applied_auto_level = 2;
    fresh.level_loudness.reset();
    fresh.set_volume(std::clamp(playback_.volume, 0.0f, 1.0f));
    fresh.muted = playback_.muted;
    session_speed::apply(fresh, playback_.speed, now);
    fresh.play();
    // The old session is destroyed before the new one is moved in.
    playback_.session.reset();
    playback_.session.emplace(std::move(fresh));

    // The picture is emptied and its serial bumped (7 becomes 8) so the old item's frame is
    // dropped.
    host.picture.rgba.clear();
    host.picture.width = 0;
    host.picture.height = 0;
    ++host.picture.serial;
    composer_.redraw_all();
    // Counters are reset so the new session's warnings and failure are shown from scratch.
    warnings_shown = 0;
    failure_shown = false;
    refresh_now_playing(now);
}

// Files the host can't open each show a message and are skipped, and nothing changes if none
// opened. Otherwise it plays the first opened file when not adding or when nothing is playing
// (Idle or Failed), clearing the queue first unless adding; when adding to a playing queue it only
// appends and reports the count.
void App::open_media_files(HostState& host, const std::vector<std::string>& paths, bool add) {
    const int64_t now = host.now_us();
    std::vector<std::pair<std::string, std::string>> opened;  // path and shown name
    for (const std::string& path : paths) {
        auto source = host::open_media(MediaPath{path});
        if (!source) {
            show_message(messages::open_failure_text("", MediaError::host(source.error())), now);
            continue;
        }
        opened.emplace_back(path, (*source)->name());
    }
    if (opened.empty()) return;
    const PlaybackState state = now_playing.state;
    const bool play = !add || state == PlaybackState::Idle || state == PlaybackState::Failed;
    if (play) {
        save_position(host, true);
        if (!add) playback_.queue.clear();
    }
    std::optional<uint32_t> first;
    for (auto& [path, name] : opened) {
        const uint32_t id = playback_.queue.push(std::move(path), std::move(name), std::nullopt);
        if (!first) first = id;
    }
    if (play) {
        pick_screen = true;
        play_queue_item(host, *first);
    } else {
        show_message("Added " + std::to_string(opened.size()) + " to the playlist", now);
        queue_changed();
    }
}

// Unknown ids give no loudness.
std::optional<LevelLoudness> App::loudness_for_entry(uint32_t entry_id) const {
    const QueueEntry* entry = playback_.queue.entry(entry_id);
    if (!entry) return std::nullopt;
    return library_loudness(*entry);
}

}  // namespace slx
