// Text tags of a RIFF LIST "INFO" chunk.

#include "core/byte_cursor.hpp"
#include "demux/tags/tags.hpp"

namespace slx::tags {

// The list body starts with its 4-byte form type, skipped here. Then each sub-chunk is a 4-byte
// id, a little-endian size and data padded to even length. fill keeps the first value, so a
// repeated id never replaces an earlier one.
void read_riff_info(std::span<const uint8_t> list, MediaTags& tags) {
    if (list.size() < 12) return;
    ByteCursor cursor(list.subspan(4));
    while (cursor.remaining() >= 8) {
        const auto id_bytes = *cursor.take(4);
        const uint32_t size = *cursor.read_u32_le();
        auto data = cursor.take(size);
        // A size reaching past the end of the list ends the walk.
        if (!data) break;
        (void)cursor.skip(size & 1);  // the pad byte may be missing at the very end
        auto value = nul_text(*data);
        if (!value) continue;
        const std::string_view id(reinterpret_cast<const char*>(id_bytes.data()), 4);
        if (id == "INAM") fill(tags.title, std::move(value));
        else if (id == "IART") fill(tags.artist, std::move(value));
        else if (id == "IPRD") fill(tags.album, std::move(value));
        else if (id == "IGNR") fill(tags.genre, std::move(value));
        else if (id == "ICRD") tags.year = year_once(tags.year, *value);
        else if (id == "IPRT" || id == "ITRK") fill(tags.track, parse_number_pair(*value));
    }
}

}  // namespace slx::tags
