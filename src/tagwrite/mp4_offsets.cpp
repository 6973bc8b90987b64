// Chunk offsets of a rebuilt movie box moved along with the media data.

#include "tagwrite/mp4_impl.hpp"

namespace slx::mp4 {

namespace {

// A container found at a depth above this is skipped, not refused, so tables inside it keep their
// old offsets.
constexpr int max_depth = 7;

void store_be(std::span<uint8_t> at, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

uint64_t load_be(std::span<const uint8_t> at, size_t bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value = value << 8 | at[i];
    return value;
}

// box is a whole stco or co64 full box: an 8-byte header, 4 bytes of version and flags, a 32-bit
// entry count at offset 12, and entries from offset 16.
tagwrite::TagWriteStatus shift_table(std::span<uint8_t> box, size_t entry_size, uint64_t threshold, int64_t delta) {
    if (box.size() < 16) return std::unexpected(TagWriteError::damaged("a chunk offset table is cut short"));
    const uint64_t count = tagwrite::read_be32(box, 12);
    // Dividing the room avoids overflowing count * entry_size; a 24-byte stco box has room for (24
    // - 16) / 4 = 2 entries.
    if (count > (box.size() - 16) / entry_size)
        return std::unexpected(TagWriteError::damaged("a chunk offset table is cut short"));
    for (uint64_t i = 0; i < count; ++i) {
        const std::span<uint8_t> entry = box.subspan(16 + i * entry_size, entry_size);
        const uint64_t offset = load_be(entry, entry_size);
        if (offset < threshold) continue;
        // Entries at or past the threshold are larger than any shrink.
        const uint64_t magnitude =
            delta < 0 ? uint64_t{0} - static_cast<uint64_t>(delta) : static_cast<uint64_t>(delta);
        // For a shrink this difference is the result; for a growth it is replaced by the checked
        // sum below.
        uint64_t moved = offset - magnitude;
        if (delta >= 0 && __builtin_add_overflow(offset, magnitude, &moved))
            return std::unexpected(TagWriteError::cannot_edit("a chunk offset would not fit in 64 bits"));
        // An stco entry of 0xFFFFFFF0 grown by 0x10 gives 0x100000000, which only a co64 entry can
        // hold.
        if (entry_size == 4 && moved > 0xFFFFFFFF)
            return std::unexpected(TagWriteError::cannot_edit("a chunk offset would not fit in 32 bits"));
        store_be(entry, moved, entry_size);
    }
    return {};
}

}  // namespace

// Walks sibling boxes, descending into trak, mdia, minf and stbl right after their 8-byte header
// and shifting each stco and co64 table found. Only 32-bit sizes are read, so sizes 0 and 1 fail
// as damaged; tables shifted before an error keep their new values.
tagwrite::TagWriteStatus shift_chunk_offsets(std::span<uint8_t> range, uint64_t threshold, int64_t delta, int depth) {
    for (size_t pos = 0; range.size() - pos >= 8;) {
        const uint32_t size = tagwrite::read_be32(range, pos);
        if (size < 8 || size > range.size() - pos)
            return std::unexpected(TagWriteError::damaged("a box in the movie box does not fit"));
        const std::span<uint8_t> box = range.subspan(pos, size);
        const std::string_view type = tagwrite::text_of(box.subspan(4, 4));
        pos += size;
        if (type == "trak" || type == "mdia" || type == "minf" || type == "stbl") {
            if (depth > max_depth) continue;
            if (auto shifted = shift_chunk_offsets(box.subspan(8), threshold, delta, depth + 1); !shifted)
                return shifted;
        } else if (type == "stco" || type == "co64") {
            if (auto shifted = shift_table(box, type == "stco" ? 4 : 8, threshold, delta); !shifted) return shifted;
        }
    }
    return {};
}

}  // namespace slx::mp4
