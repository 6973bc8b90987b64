// Keeping the queue and the playing position in storage: "library/queue"
// when the queue changes, "session/position" every 5 s of playback, and the
// per-file resume item.

#include <algorithm>

#include "app/app.hpp"
#include "app/stored_position.hpp"
#include "core/arith.hpp"

namespace slx {

namespace {

constexpr std::string_view queue_key = "library/queue";
// The minimum gap between two stored positions and between two resume writes.
constexpr int64_t store_interval_us = 5'000'000;
// Library songs shorter than this keep no resume item.
constexpr int64_t short_song_us = 1'200'000'000;

// Writes the item with no bytes, which this file uses to delete it.
void delete_item(const HostState& host, std::string_view key) { storage::write_atomic(host.storage, key, {}); }

}  // namespace

// Any change of the current entry id, the queue's change count, shuffle or repeat makes
// persist_queue rewrite the queue.
StoredQueueMark App::queue_mark() const {
    const QueueEntry* current = queue.current();
    return StoredQueueMark{current ? std::optional(current->id) : std::nullopt, queue.changes(), queue.shuffle(),
                           static_cast<uint8_t>(queue.repeat())};
}

QueueSnapshot App::queue_snapshot() const {
    QueueSnapshot snapshot;
    const QueueEntry* current = queue.current();
    for (const QueueEntry& entry : queue.entries()) {
        std::optional<uint32_t> id = entry.library_id;
        // A library id the library gives no path for is dropped. An entry with neither an id nor a
        // path is left out.
        if (id && !library_path(*id)) id.reset();
        if (!id && entry.path.empty()) continue;
        // The current index counts kept entries only. If the first entry is skipped and the third
        // is current, current is 1.
        if (current && current->id == entry.id) snapshot.current = static_cast<uint32_t>(snapshot.entries.size());
        snapshot.entries.push_back({entry.title, entry.path, id});
    }
    snapshot.shuffle = queue.shuffle();
    snapshot.repeat = static_cast<uint8_t>(queue.repeat());
    return snapshot;
}

void App::persist_queue(HostState& host, int64_t now, bool force) {
    // Nothing is written before the queue has been restored or while a start is pending.
    if (!queue_restored || pending_start) return;
    const StoredQueueMark mark = queue_mark();
    // When the queue changed, its item and the position are written together and the call returns,
    // so the timed position write waits for a later call.
    if (stored_queue != mark) {
        stored_queue = mark;
        if (queue.entries().empty()) {
            delete_item(host, queue_key);
            delete_item(host, stored_position::session_key);
        } else {
            storage::write_atomic(host.storage, queue_key, queue_snapshot::encode(queue_snapshot()));
            store_position(host, now);
        }
        return;
    }
    const bool playing = now_playing.state == PlaybackState::Buffering || now_playing.state == PlaybackState::Playing;
    // Without force, the position is stored only while buffering or playing, and only once 5 s
    // have passed since the last store.
    if (force || (playing && sat_sub(now, last_position_store) >= store_interval_us)) store_position(host, now);
}

void App::store_position(HostState& host, int64_t now) {
    const QueueEntry* current = queue.current();
    // Stores a position only when the session is playing the queue's current entry.
    if (!current || !session || session->entry_id != current->id) return;
    int64_t ms = 0;
    // A ready session that has ended stores 0, so playback restarts from the beginning.
    if (!(session->shared->ready && session->ended)) ms = std::max<int64_t>(session->clock_position(now), 0) / 1000;
    const std::optional<uint32_t> index = queue_snapshot().current;
    // When the snapshot dropped the current entry, no position is written.
    if (!index) return;
    last_position_store = now;
    storage::write_atomic(host.storage, stored_position::session_key, stored_position::encode_session(*index, ms));
}

bool App::is_short_library_item() const {
    const QueueEntry* current = queue.current();
    if (!current || !current->library_id || !session) return false;
    const SessionShared& shared = *session->shared;
    const bool has_video = shared.video_track || std::ranges::any_of(shared.tracks, [](const TrackInfo& t) {
                               return t.kind == TrackKind::Video;
                           });
    // Short means a known duration under 1,200,000,000 µs (20 minutes) and no video track.
    return shared.duration && *shared.duration < short_song_us && !has_video;
}

void App::save_position(HostState& host, bool force) {
    if (!resume_key || !session || !resume_checked) return;
    const int64_t now = host.now_us();
    // The time is recorded even when the checks below then write nothing.
    if (!force && sat_sub(now, last_resume_store) < store_interval_us) return;
    last_resume_store = now;
    const std::optional<int64_t> duration = session->shared->duration;
    if (!duration || is_short_library_item()) return;
    const int64_t position = std::max<int64_t>(session->clock_position(now), 0);
    // The margin is 5 s or 2% of the duration, whichever is longer. For a 10 minute item that is
    // 12 s.
    const int64_t margin = std::max<int64_t>(5'000'000, *duration / 50);
    // At the very start, after the end, or within the margin of the end, the resume item is
    // deleted instead of written.
    if (position == 0 || session->ended || *duration < sat_add(position, margin)) {
        delete_item(host, *resume_key);
    } else {
        storage::write_atomic(host.storage, *resume_key, stored_position::encode_resume(position / 1000));
    }
}

}  // namespace slx
