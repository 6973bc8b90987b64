#pragma once

// What the library keeps of plays: one entry per play, newest last, and the
// play counts derived from them. Plays and favourites are keyed by a text made
// of the parent folder, file name and duration, so they stay with a file
// through rescans, moved library folders and re-tagging.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace slx {

struct HistoryEntry {
    std::string key;
    uint64_t seq = 0;       // names the entry while the program runs; not stored
    int64_t played_at = 0;  // Unix seconds
    uint32_t listened_ms = 0;
    bool is_video = false;
    bool completed = false;
    bool operator==(const HistoryEntry&) const = default;
};

struct PlayStats {
    uint32_t plays = 0;
    int64_t last_played = 0;
    bool operator==(const PlayStats&) const = default;
};

struct HistoryRow {
    std::string key;
    uint64_t seq = 0;
    int64_t played_at = 0;
    uint32_t listened_ms = 0;
    bool is_video = false;
    bool completed = false;
    std::optional<uint32_t> id;  // the library item with the key now
    uint32_t plays = 0;
    bool operator==(const HistoryRow&) const = default;
};

// The App's record of the play under way, as the history needs it.
struct ListenRecord {
    std::optional<uint64_t> seq;  // the entry made for it, once it counted
    int64_t listened_us = 0;
    bool completed = false;
};

namespace library {

// The history holds at most this many entries; the oldest go first.
inline constexpr size_t max_history_entries = 10'000;

// "parent/name|ms": the last two components of the stored path lower-cased,
// and the duration in whole milliseconds (negative as 0).
std::string favorite_key(std::string_view path, int64_t duration_us);

// Listened microseconds as whole milliseconds: negative as 0, saturating.
uint32_t listened_ms(int64_t listened_us);

}  // namespace library
}  // namespace slx
