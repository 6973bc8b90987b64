// Coming back: the stored queue restored at start with its entry opened
// paused, and each item's jump to its restored or stored resume position.

#include <utility>

#include "app/app.hpp"
#include "app/stored_position.hpp"
#include "ui/actions/hint_texts.hpp"

namespace slx {

namespace {

// The entry of a snapshot as it comes back: none when it has neither a
// library id that still resolves nor a path.
std::optional<QueueEntry> restored_entry(const App& app, const SnapshotEntry& stored) {
    // Starts from the stored path and title, with no library id.
    QueueEntry entry{stored.path, stored.title, std::nullopt, 0};
    // A library id that still resolves wins: its path replaces the stored one unless that path is
    // empty, and the id is kept. An id that no longer resolves falls back to the stored path.
    if (stored.library_id) {
        if (auto path = app.library_path(*stored.library_id)) {
            if (!path->empty()) entry.path = std::move(*path);
            entry.library_id = stored.library_id;
            return entry;
        }
    }
    if (entry.path.empty()) return std::nullopt;
    return entry;
}

}  // namespace

// Runs once, and only after start. The flag is set first, so a restore that finds nothing is not
// tried again. It restores only into an empty queue with no session, so anything opened at start
// takes precedence.
void App::restore_queue(HostState& host, int64_t now) {
    if (persistence_.queue_restored || !persistence_.started) return;
    persistence_.queue_restored = true;
    const bool restored = [&] {
        if (!playback_.queue.entries().empty() || playback_.session) return false;
        const auto bytes = storage::read(host.storage, stored_position::queue_key);
        const auto snapshot = bytes ? queue_snapshot::decode(*bytes) : std::nullopt;
        if (!snapshot) return false;
        std::optional<uint32_t> current_id;
        // Dropped entries are skipped, and current follows the snapshot index. If the stored
        // current entry is dropped, no entry becomes current.
        for (size_t i = 0; i < snapshot->entries.size(); ++i) {
            auto entry = restored_entry(*this, snapshot->entries[i]);
            if (!entry) continue;
            const uint32_t id =
                playback_.queue.push(std::move(entry->path), std::move(entry->title), entry->library_id);
            if (snapshot->current == i) current_id = id;
        }
        if (playback_.queue.entries().empty()) return false;
        playback_.queue.set_repeat(repeat_mode_from_byte(snapshot->repeat));
        playback_.queue.reshuffle();
        if (current_id) {
            const auto position_bytes = storage::read(host.storage, stored_position::session_key);
            const auto position = position_bytes ? stored_position::decode_session(*position_bytes) : std::nullopt;
            // The stored position applies only when its index equals the snapshot's current index.
            // A position saved for index 1 while current is 0 starts the entry at 0.
            playback_.queue.jump_to(*current_id);
            persistence_.pending_start = PendingStart{
                *current_id, position && position->index == *snapshot->current ? position->position_us : 0};
        }
        // Shuffle is turned on last, seeded with the current time.
        if (snapshot->shuffle) playback_.queue.set_shuffle(true, static_cast<uint64_t>(now));
        pick_screen = true;
        // Recording the mark keeps persist_queue from rewriting a restored queue that has not
        // changed.
        persistence_.stored_queue = queue_mark();
        return true;
    }();
    // With nothing restored and an empty queue, the empty queue's mark is recorded. A stored item
    // that could not be restored then stays until the queue changes.
    if (!restored && playback_.queue.entries().empty()) {
        persistence_.stored_queue = queue_mark();
    }
}

// Opens the restored current entry, paused, once its pending start is set.
void App::open_pending_start(HostState& host) {
    if (!persistence_.pending_start) return;
    const QueueEntry* entry = playback_.queue.entry(persistence_.pending_start->entry_id);
    // If the entry is gone, the pending start is dropped.
    if (!entry) {
        persistence_.pending_start.reset();
        return;
    }
    // An empty path keeps the pending start and returns, so a later call tries again.
    if (entry->path.empty()) return;
    const PendingStart start = *persistence_.pending_start;
    persistence_.pending_start.reset();
    // start_position carries the restored position to resume_decision. The restoring flag is
    // raised only around play_queue_item.
    persistence_.start_position = start.position;
    persistence_.restoring = true;
    play_queue_item(host, start.entry_id);
    persistence_.restoring = false;
    if (playback_.session) playback_.session->pause(host.now_us());
    refresh_now_playing(host.now_us());
}

// Decides once per session whether to jump. It waits for a known duration, and gives up without
// jumping if the session reports an error, or is ready, with no duration.
void App::resume_decision(HostState& host, int64_t now) {
    if (persistence_.resume_checked || !playback_.session) return;
    const SessionShared& shared = *playback_.session->shared;
    if (!shared.duration) {
        if (shared.error || shared.ready) persistence_.resume_checked = true;
        return;
    }
    persistence_.resume_checked = true;
    const int64_t duration = *shared.duration;
    // exchange consumes the restored position, so it applies to one item only.
    const std::optional<int64_t> restored = std::exchange(persistence_.start_position, std::nullopt);
    std::optional<int64_t> target;
    std::string_view said;
    if (restored) {
        target = restored;
        said = "Restored at ";
    } else if (persistence_.resume_key && !is_short_library_item()) {
        const auto bytes = storage::read(host.storage, *persistence_.resume_key);
        if (bytes) target = stored_position::decode_resume(*bytes);
        said = "Resumed at ";
    }
    // A missing target, one below 1 µs, or one that resume_allowed rejects for this duration does
    // nothing. The toast appears only with a seek.
    if (!target || *target < 1 || !resume_allowed(*target, duration)) return;
    playback_.session->seek(*target);
    show_message(std::string(said) + actions::format_duration(*target), now);
}

}  // namespace slx
