#pragma once

// Where playback was: "session/position" (the current queue entry's index and
// position) and the per-file "resume:" items, and the rule that decides
// whether a stored position is worth jumping to.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace slx {

namespace stored_position {

inline constexpr std::string_view session_key = "session/position";
// The play queue saved on quitting, restored at the next start.
inline constexpr std::string_view queue_key = "library/queue";
inline constexpr std::string_view resume_prefix = "resume:";

struct SessionPosition {
    uint32_t index = 0;
    int64_t position_us = 0;
};

// Twelve bytes: the index, then the position in milliseconds (negative as 0).
std::vector<uint8_t> encode_session(uint32_t index, int64_t position_ms);
// Any length but twelve is ignored; milliseconds become microseconds with
// saturation.
std::optional<SessionPosition> decode_session(std::span<const uint8_t> bytes);

// Eight bytes of milliseconds.
std::vector<uint8_t> encode_resume(int64_t position_ms);
// The position in microseconds; none for any length but eight, and for a
// value that is not at least 1 µs once converted.
std::optional<int64_t> decode_resume(std::span<const uint8_t> bytes);

std::string resume_key(std::string_view media_name);

}  // namespace stored_position

// The fraction of the item a position stands for, or none when the position
// is not worth resuming: before the start, or within max(5 s, 1/50 of the
// duration) of the end.
std::optional<float> resume_allowed(int64_t position_us, int64_t duration_us);

}  // namespace slx
