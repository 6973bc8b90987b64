#pragma once

// The play queue's side of following a session after its frame step: failed
// next items leave the queue, an item change moves the queue, the following
// entry is prepared once per item, and an ended item names the entry to start.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "demux/media_source.hpp"
#include "player/playlist.hpp"
#include "player/session.hpp"

namespace slx {

// Opens an entry's path: a source, or the host's text for why it cannot.
using MediaOpener = std::function<std::expected<std::unique_ptr<MediaSource>, std::string>(const std::string& path)>;
// The library's loudness for a queue entry, when it has one.
using EntryLoudness = std::function<std::optional<LevelLoudness>(const QueueEntry& entry)>;

// An entry taken out of the queue because it could not be played next.
struct SkippedEntry {
    uint32_t entry_id = 0;
    std::string title;  // empty when the entry was already gone
    // The demuxer's error, or the host's text when the file did not open.
    std::variant<MediaError, std::string> problem;
};

struct FollowOutcome {
    std::vector<SkippedEntry> skipped;
    // The session moved on to this entry.
    std::optional<uint32_t> item_changed;
    // The item ended with nothing prepared: start this entry in a new session.
    std::optional<uint32_t> start_entry;
};

struct QueueFollower {
    // The entry prepared for the current item, so it is prepared once.
    std::optional<uint32_t> next_entry;

    // Takes the session's events (subtitle texts are dropped: the caller
    // reads `cue_text`) and moves the queue along with the session.
    FollowOutcome follow(PlayQueue& queue, Session& session, int64_t now, const MediaOpener& open,
                         const EntryLoudness& loudness = {});

    static constexpr int64_t prepare_lead_us = 12'000'000;
};

}  // namespace slx
