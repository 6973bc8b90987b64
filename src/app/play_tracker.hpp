#pragma once

// Following the play under way for the history: a library item counts as
// played after 30 s of listening, or half of a shorter item; its entry is
// then kept up to date at most every 15 s of listening, and at once when the
// item reaches its end. Only time spent playing counts, at most 2 s a frame.

#include <cstdint>
#include <optional>

#include "library/library.hpp"
#include "ui/now_playing.hpp"

namespace slx {

// (queue entry id, library id)
struct TrackedItem {
    uint32_t entry_id = 0;
    uint32_t library_id = 0;
    bool operator==(const TrackedItem&) const = default;
};

// What the tracker reads of one frame.
struct PlayFrame {
    std::optional<TrackedItem> current;  // the current entry, when it has a library id
    PlaybackState state = PlaybackState::Idle;
    int64_t position = 0;  // µs
    int64_t duration = 0;  // µs, 0 when unknown
    int64_t now_us = 0;
    int64_t wall_secs = 0;  // Unix seconds, 0 before 1970
    bool history_paused = false;
};

struct PlayTracker {
    std::optional<TrackedItem> item;
    std::optional<int64_t> playing_since;
    std::optional<uint64_t> entry_key;  // the history entry, once the play counted
    int64_t listened = 0;
    int64_t listened_at_update = 0;
    int64_t last_position = 0;
    int64_t duration = 0;
    bool finished = false;

    ListenRecord listen() const { return {entry_key, listened, finished}; }
};

namespace play_tracker {

// One frame of following; the history is written when it changed.
void step(PlayTracker& tracker, const PlayFrame& frame, Library& library, ItemStore& store);

// The tracked play's last values into its entry, then nothing is tracked.
void finish(PlayTracker& tracker, Library& library, ItemStore& store, int64_t now_us);

}  // namespace play_tracker
}  // namespace slx
