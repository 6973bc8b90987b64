// Keeping the queue and the playing position in storage: "library/queue"
// when the queue changes, "session/position" every 5 s of playback, and the
// per-file resume item.

#include <algorithm>

#include "app/app.hpp"
#include "app/stored_position.hpp"
#include "core/arith.hpp"

namespace slx {

namespace {

// Five seconds in microseconds. Both the session position store and the resume item store wait at
// least this long between writes that are not forced.
constexpr int64_t store_interval_us = 5'000'000;

// Deletes an item by atomically writing an empty value under its key. storage::read then gives no
// value for that key, which is what the position tests expect after a queue is emptied.
void delete_item(const HostState& host, std::string_view key) { storage::write_atomic(host.storage, key, {}); }

}  // namespace

// Gives the queue's current entry, except when the live session belongs to that entry and has
// failed. A failed entry is therefore neither stored as current nor restored as current on the
// next start.
const QueueEntry* App::restorable_current() const {
    const QueueEntry* current = playback_.queue.current();
    const bool failed = current && playback_.session && playback_.session->entry_id == current->id &&
                        playback_.session->status() == SessionStatus::Failed;
    return failed ? nullptr : current;
}

// Packs what decides whether the stored queue is stale: the restorable current id, the queue's
// change counter, shuffle and repeat. persist_queue compares this with the last stored mark, and
// any difference rewrites the whole snapshot.
StoredQueueMark App::queue_mark() const {
    const QueueEntry* current = restorable_current();
    return StoredQueueMark{current ? std::optional(current->id) : std::nullopt, playback_.queue.changes(),
                           playback_.queue.shuffle(), static_cast<uint8_t>(playback_.queue.repeat())};
}

QueueSnapshot App::queue_snapshot() const {
    QueueSnapshot snapshot;
    const QueueEntry* current = restorable_current();
    for (const QueueEntry& entry : playback_.queue.entries()) {
        std::optional<uint32_t> id = entry.library_id;
        // A library id that no longer resolves to a path is dropped. The entry then survives only
        // if it still has its own path.
        if (id && !library_path(*id)) id.reset();
        if (!id && entry.path.empty()) continue;
        // The current index counts only kept entries. With A (skipped), B, C and C current,
        // current becomes 1, not 2.
        if (current && current->id == entry.id) snapshot.current = static_cast<uint32_t>(snapshot.entries.size());
        snapshot.entries.push_back({entry.title, entry.path, id});
    }
    snapshot.shuffle = playback_.queue.shuffle();
    snapshot.repeat = static_cast<uint8_t>(playback_.queue.repeat());
    return snapshot;
}

void App::persist_queue(HostState& host, int64_t now, bool force) {
    // Nothing is written until the stored queue has been restored, so an empty queue at start
    // cannot overwrite it. Nothing is written either while a restored entry still waits to be
    // opened.
    if (!persistence_.queue_restored || persistence_.pending_start) return;
    const StoredQueueMark mark = queue_mark();
    if (persistence_.stored_queue != mark) {
        persistence_.stored_queue = mark;
        // An emptied queue deletes both the queue item and the position item instead of storing an
        // empty snapshot.
        if (playback_.queue.entries().empty()) {
            delete_item(host, stored_position::queue_key);
            delete_item(host, stored_position::session_key);
        } else {
            storage::write_atomic(host.storage, stored_position::queue_key, queue_snapshot::encode(queue_snapshot()));
            // The position is stored at once, so its index refers to the snapshot just written.
            store_position(host, now);
        }
        return;
    }
    const bool playing = now_playing.state == PlaybackState::Buffering || now_playing.state == PlaybackState::Playing;
    // While the queue mark is unchanged, the position is rewritten when forced, or every 5 s while
    // buffering or playing. A paused session is stored only on force. sat_sub keeps a very old
    // last store from overflowing the subtraction.
    if (force || (playing && sat_sub(now, persistence_.last_position_store) >= store_interval_us))
        store_position(host, now);
}

void App::store_position(HostState& host, int64_t now) {
    const QueueEntry* current = playback_.queue.current();
    // Only a session that belongs to the current entry has a position worth storing.
    if (!current || !playback_.session || playback_.session->entry_id != current->id) return;
    int64_t ms = 0;
    // An item that is ready and has ended is stored at 0 ms, so it comes back at its start.
    // Otherwise a negative clock is clamped to 0 and microseconds become milliseconds; for
    // example, 3,000,000 µs stores 3000.
    if (!(playback_.session->shared->ready && playback_.session->ended))
        ms = std::max<int64_t>(playback_.session->clock_position(now), 0) / 1000;
    // The index is the entry's place in the snapshot, which skips unrestorable entries, not its
    // place in the queue. A current entry that the snapshot leaves out, or one that failed, stores
    // nothing.
    const std::optional<uint32_t> index = queue_snapshot().current;
    if (!index) return;
    persistence_.last_position_store = now;
    storage::write_atomic(host.storage, stored_position::session_key, stored_position::encode_session(*index, ms));
}

bool App::is_short_library_item() const {
    if (!playback_.session) return false;
    const SessionShared& shared = *playback_.session->shared;
    return is_short_library_song(shared.duration, item_has_video(shared));
}

void App::save_position(HostState& host, bool force) {
    // A save needs a resume key, a session and a resume decision already taken. The decision must
    // come first so a save cannot overwrite the stored point before resume_decision has read it.
    if (!persistence_.resume_key || !playback_.session || !persistence_.resume_checked) return;
    const int64_t now = host.now_us();
    // Saves that are not forced happen at most once per 5 s. The timer restarts even when the save
    // later stops for lack of a duration.
    if (!force && sat_sub(now, persistence_.last_resume_store) < store_interval_us) return;
    persistence_.last_resume_store = now;
    const std::optional<int64_t> duration = playback_.session->shared->duration;
    if (!duration || is_short_library_item()) return;
    const int64_t position = std::max<int64_t>(playback_.session->clock_position(now), 0);
    // The margin is the larger of 5 s and 2% of the duration: 5 s for a 30 s item, 12 s for a
    // 10-minute one.
    const int64_t margin = std::max<int64_t>(5'000'000, *duration / 50);
    // The position is kept only if it is past 0, the item has not ended, and it lies at least the
    // margin before the end. For a 30 s item, 25 s is stored (30 < 30 is false), but 26 s deletes
    // the item (30 < 31).
    const bool written = !(position == 0 || playback_.session->ended || *duration < sat_add(position, margin));
    if (written) {
        // The resume item holds the position in milliseconds.
        storage::write_atomic(host.storage, *persistence_.resume_key, stored_position::encode_resume(position / 1000));
    } else {
        delete_item(host, *persistence_.resume_key);
    }
    update_video_resume(position, *duration, written);
}

}  // namespace slx
