// The App's questions to the media library, its loading, and the play
// history it keeps.

#include <chrono>
#include <ctime>

#include <cstdio>
#include <utility>

#include "app/app.hpp"
#include "app/library_items.hpp"
#include "app/library_scan_text.hpp"
#include "host/library_opener.hpp"
#include "host/storage.hpp"
#include "host/storage_items.hpp"
#include "host/walk.hpp"
#include "library/persist/index_file.hpp"
#include "library/persist/keep_files.hpp"
#include "library/scan/scan.hpp"
#include "library/videos/videos.hpp"

namespace slx {

namespace {

// Library songs shorter than this keep no resume item.
constexpr int64_t short_song_us = 1'200'000'000;

// Seconds since the epoch from the system clock, held at 0 should the clock read earlier than
// that.
int64_t wall_secs() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::max<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count(), 0);
}

// The offset of local time from UTC in seconds, taken from localtime_r's tm_gmtoff; 0 when the
// conversion fails.
int32_t utc_offset_secs(int64_t secs) {
    const time_t t = static_cast<time_t>(secs);
    tm local{};
    if (localtime_r(&t, &local) == nullptr) return 0;
    return static_cast<int32_t>(local.tm_gmtoff);
}

}  // namespace

// Tracks are looked up before videos, and an id that is neither gives no value.
std::optional<std::string> App::library_path(uint32_t library_id) const {
    // Empty for an item whose folder was not reached in this run.
    if (const Track* track = library.find_track(library_id)) return track->file_path;
    if (const VideoEntry* video = library.find_video(library_id)) return video->file_path;
    return std::nullopt;
}

std::optional<LevelLoudness> App::library_loudness(const QueueEntry& entry) const {
    // Entries that do not come from the library have no library loudness.
    if (!entry.library_id) return std::nullopt;
    return library.loudness_for(*entry.library_id);
}

bool App::is_short_library_song(std::optional<int64_t> duration, bool has_video) const {
    const QueueEntry* current = playback_.queue.current();
    // True only for a queued library entry with a known duration under short_song_us and no video.
    // 1,200,000,000 µs is 20 minutes, so a 19-minute library song counts and a 21-minute one does
    // not.
    return current && current->library_id && duration && *duration < short_song_us && !has_video;
}

uint64_t App::library_changes() const { return library.change_counter; }

void App::load_library(HostState& host) {
    StorageItemStore store(host.storage);
    const auto bytes = library_items::read(store, persist::index_key);
    // With no stored index, the library is left as it was. An index that does not read is passed
    // to keep_aside, and the library again stays as it was.
    if (bytes) {
        auto read = persist::read_index(*bytes);
        if (read) {
            // The read index replaces the whole library, so it has to come before the readers
            // below, which add to it.
            library = std::move(*read);
        } else {
            library_items::keep_aside(store, persist::index_key);
        }
    }
    // Playlists, favorites and history go through read_kept, which sets aside any stored item its
    // reader refuses.
    read_kept(store, persist::playlists_key, persist::read_playlists);
    read_kept(store, persist::favorites_key, persist::read_favorites);
    // Videos need the index's folders; a file that does not read leaves
    // them empty, and the next scan finds them again.
    if (const auto videos = storage::read(host.storage, videos::index_key)) {
        (void)videos::read_index(library, *videos);
    }
    read_kept(store, persist::history_key, persist::read_history);
}

void App::read_kept(ItemStore& store, std::string_view key,
                    persist::Result<void> (*reader)(Library&, std::span<const uint8_t>)) {
    const auto item = library_items::read(store, key);
    // A missing item is no error; only one that is there and fails its reader is kept aside.
    if (item && !reader(library, *item)) library_items::keep_aside(store, key);
}

void App::play_history_step(HostState& host) {
    const int64_t now = host.now_us();
    // The clock and the local offset are read on every step, so the library's dates follow changes
    // of clock and zone.
    library.clock_secs = static_cast<uint64_t>(wall_secs());
    library.utc_offset = utc_offset_secs(static_cast<int64_t>(library.clock_secs));
    PlayFrame frame;
    // Only entries from the library are tracked; anything else leaves frame.current empty.
    if (const QueueEntry* current = playback_.queue.current(); current && current->library_id) {
        frame.current = TrackedItem{current->id, *current->library_id};
    }
    frame.state = now_playing.state;
    frame.position = now_playing.position;
    // A missing or negative duration goes in as 0.
    frame.duration = std::max<int64_t>(now_playing.duration.value_or(0), 0);
    frame.now_us = now;
    frame.wall_secs = static_cast<int64_t>(library.clock_secs);
    frame.history_paused = app_settings.history_paused;
    StorageItemStore store(host.storage);
    play_tracker::step(play_tracker_, frame, library, store);
}

void App::flush_listen_progress(HostState& host) {
    StorageItemStore store(host.storage);
    library.flush_listen_progress(play_tracker_.listen(), store, host.now_us());
}

void App::level_library_step() {
    // Acts only when the library's change counter has moved since the last call. The version is
    // recorded before the session check, so a change made while nothing plays is not looked at
    // again.
    if (library.change_counter == levelled_library_version_) return;
    levelled_library_version_ = library.change_counter;
    if (!playback_.session) return;
    playback_.session->library_loudness = loudness_for_entry(playback_.session->entry_id);
    // The stored level is dropped so it is worked out again from the new library loudness.
    playback_.session->level_loudness.reset();
}

void App::library_scan_step(HostState& host) {
    // Each call gives scan::step 4 ms of work, and problem messages stay up for 2.9 s.
    constexpr int64_t scan_budget_us = 4'000;
    constexpr int64_t problem_message_us = 2'900'000;

    const auto summary = scan::step(
        library, library_work, library_opener(), [&host] { return host.now_us(); }, scan_budget_us);
    // std::exchange empties each list as it is read, so every line is reported once.
    for (const std::string& line : std::exchange(library_work.refused, {})) {
        std::fprintf(stderr, "solvane: %s\n", line.c_str());
    }
    for (const std::string& name : std::exchange(library_work.unavailable, {})) {
        show_message(library_text::unavailable(name), host.now_us());
        ui.toast_expiry = host.now_us() + problem_message_us;
    }
    // The rest runs only when scan::step returns a summary.
    if (!summary) return;
    // Queued library tracks whose files moved play from where they are now.
    for (auto& [entry, path] : library::queue_path_updates(library, playback().queue.entries())) {
        playback().queue.set_path(entry, std::move(path));
    }
    StorageItemStore store(host.storage);
    const int64_t now = host.now_us();
    library.save_all(store, now);
    show_message(library_text::scan_ended(*summary), now);
    if (auto problems = library_text::problems(*summary)) {
        show_message(std::move(*problems), now);
        ui.toast_expiry = now + problem_message_us;
    }
}

}  // namespace slx
