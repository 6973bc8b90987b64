/*
 * Follows one play at a time for the history, frame by frame. step treats an Idle frame as having
 * no current item. When the entry changes or restarts, step closes the old play through finish and
 * begins a fresh tracker. It then adds playing time, clamped per frame, and marks the play
 * finished at or near its end. Once the play counts it records one history entry, and it updates
 * that entry later. finish flushes the last values of the tracked play and clears the tracker. The
 * history is saved whenever the library marks it dirty.
 */
#include "app/play_tracker.hpp"

#include <algorithm>

namespace slx::play_tracker {
namespace {

// The test is strict greater-than, so exactly 30 s of listening counts: 30'000'000 > 29'999'999.
constexpr int64_t counts_after_us = 29'999'999;
constexpr int64_t update_every_us = 15'000'000;
// One frame adds at most this much, so a 60 s stall between frames adds only 2 s.
constexpr int64_t frame_share_cap_us = 2'000'000;
// On a 240 s item, any position from 238.5 s on marks the play finished.
constexpr int64_t end_margin_us = 1'500'000;
// A restart: the last position was within 3 s of the end, and the position
// is now in the first 2 s and more than 5 s before it.
constexpr int64_t restart_end_us = 3'000'000;
constexpr int64_t restart_start_us = 2'000'000;
constexpr int64_t restart_jump_us = 5'000'000;

// Example: duration 40 s and last position 39 s (at least 37 s). A new position of 0.1 s is under
// 2 s and more than 5 s back, so it is a restart. An unknown duration or a zero last position
// never counts as a restart.
bool restarted(const PlayTracker& t, int64_t position) {
    return t.last_position > 0 && t.duration > 0 && t.last_position >= t.duration - restart_end_us &&
           position < restart_start_us && position < t.last_position - restart_jump_us;
}

bool counts(const PlayTracker& t) {
    // The second clause means at least half. On a 40 s item, 20 s listened gives 20 ≥ 40 − 20.
    return t.listened > counts_after_us || (t.duration > 0 && t.listened >= t.duration - t.listened);
}

// Every field is reset, so the new play starts with no entry, no listened time and no clock.
void start(PlayTracker& t, TrackedItem item) {
    t = PlayTracker{};
    t.item = item;
}

}  // namespace

void finish(PlayTracker& tracker, Library& library, ItemStore& store, int64_t now_us) {
    if (tracker.item) library.flush_listen_progress(tracker.listen(), store, now_us);
    tracker = PlayTracker{};
}

void step(PlayTracker& t, const PlayFrame& frame, Library& library, ItemStore& store) {
    const std::optional<TrackedItem> current = frame.state == PlaybackState::Idle ? std::nullopt : frame.current;
    if (!current) {
        finish(t, library, store, frame.now_us);
        return;
    }
    if (t.item != current) {
        finish(t, library, store, frame.now_us);
        start(t, *current);
    } else if (restarted(t, frame.position)) {
        t.finished = true;
        finish(t, library, store, frame.now_us);
        start(t, *current);
    }
    t.duration = frame.duration;
    if (frame.state == PlaybackState::Playing) {
        // The first Playing frame only starts the clock. A clock running backwards adds nothing.
        if (t.playing_since) t.listened += std::clamp<int64_t>(frame.now_us - *t.playing_since, 0, frame_share_cap_us);
        t.playing_since = frame.now_us;
    } else {
        t.playing_since.reset();
        if (frame.state == PlaybackState::Ended) t.finished = true;
    }
    t.last_position = frame.position;
    if (t.duration > 0 && frame.position >= t.duration - end_margin_us) t.finished = true;

    // The entry is created only once. While history is paused no entry is made, but a play already
    // recorded keeps being updated.
    if (!t.entry_key) {
        if (!frame.history_paused && counts(t)) {
            const auto recorded = library.record_play(t.item->library_id, std::max<int64_t>(frame.wall_secs, 0),
                                                      library::listened_ms(t.listened), t.finished);
            // If the library reports nothing recorded, entry_key stays empty and the next frame
            // asks again.
            if (recorded.recorded) t.entry_key = recorded.seq;
            t.listened_at_update = t.listened;
        }
    } else if (t.listened - t.listened_at_update >= update_every_us || t.finished) {
        library.update_history_entry(*t.entry_key, library::listened_ms(t.listened), t.finished);
        t.listened_at_update = t.listened;
    }
    // Only writes when the library marks its history dirty. This runs after record_play or
    // update_history_entry.
    if (library.history_dirty) library.save_history(store, frame.now_us);
}

}  // namespace slx::play_tracker
