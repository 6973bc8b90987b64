/*
 * Encodes and decodes the stored playback positions as little-endian integers of milliseconds,
 * turning them into microseconds on read. It also decides whether a position is worth resuming.
 */
#include "app/stored_position.hpp"

#include <algorithm>

#include "core/arith.hpp"
#include "core/byte_append.hpp"
#include "core/byte_cursor.hpp"

namespace slx {
namespace stored_position {
namespace {

// sat_mul holds a huge millisecond count at the int64 limit instead of wrapping.
int64_t ms_to_us(int64_t ms) { return sat_mul<int64_t>(ms, 1000); }

}  // namespace

std::vector<uint8_t> encode_session(uint32_t index, int64_t position_ms) {
    std::vector<uint8_t> out;
    append_le(out, index, 4);
    append_le(out, static_cast<uint64_t>(std::max<int64_t>(position_ms, 0)), 8);
    return out;
}

std::optional<SessionPosition> decode_session(std::span<const uint8_t> bytes) {
    if (bytes.size() != 12) return std::nullopt;
    ByteCursor in(bytes);
    // The twelve-byte check guarantees both reads have their bytes, which the dereferences rely
    // on.
    const uint32_t index = *in.read_u32_le();
    return SessionPosition{index, ms_to_us(static_cast<int64_t>(*in.read_u64_le()))};
}

std::vector<uint8_t> encode_resume(int64_t position_ms) {
    std::vector<uint8_t> out;
    // Unlike encode_session, a negative position is not clamped; its bytes decode to a negative
    // value that decode_resume then rejects.
    append_le(out, static_cast<uint64_t>(position_ms), 8);
    return out;
}

std::optional<int64_t> decode_resume(std::span<const uint8_t> bytes) {
    if (bytes.size() != 8) return std::nullopt;
    const int64_t us = ms_to_us(static_cast<int64_t>(*ByteCursor(bytes).read_u64_le()));
    if (us < 1) return std::nullopt;
    return us;
}

std::string resume_key(std::string_view media_name) { return std::string(resume_prefix) + std::string(media_name); }

}  // namespace stored_position

std::optional<float> resume_allowed(int64_t position_us, int64_t duration_us) {
    if (position_us < 1 || duration_us < 1) return std::nullopt;
    // A 120 s item gets max(5 s, 2.4 s) = 5 s, so 115 s is the latest position that can be
    // resumed; a 10 h item gets 720 s.
    const int64_t margin = std::max<int64_t>(5'000'000, duration_us / 50);
    // A sum past the 64-bit range is past any duration.
    const auto latest = checked_add(position_us, margin);
    if (!latest || *latest > duration_us) return std::nullopt;
    // The fraction is capped at 1.0; 3 s of 120 s gives 0.025.
    return static_cast<float>(std::min(1.0, static_cast<double>(position_us) / static_cast<double>(duration_us)));
}

}  // namespace slx
