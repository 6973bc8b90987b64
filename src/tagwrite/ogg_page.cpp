// Ogg pages: the page scan and the CRC.

#include <array>

#include "tagwrite/ogg_impl.hpp"

namespace slx::ogg {

namespace {

// Bytes before the lacing values; the segment count is the last of them, at byte 26.
constexpr size_t header_size = 27;
constexpr size_t crc_offset = 22;

// Four tables, so that the CRC takes four bytes a step; the first is the
// plain byte-at-a-time table.
constexpr std::array<std::array<uint32_t, 256>, 4> crc_tables = [] {
    // tables[0][i] is the CRC of byte i with polynomial 0x04C11DB7, top bit first; tables[k][i]
    // carries that value through k more zero bytes, one byte step each.
    std::array<std::array<uint32_t, 256>, 4> tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit) r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
        tables[0][i] = r;
    }
    for (size_t k = 1; k < 4; ++k) {
        for (uint32_t i = 0; i < 256; ++i) tables[k][i] = (tables[k - 1][i] << 8) ^ tables[0][tables[k - 1][i] >> 24];
    }
    return tables;
}();

uint32_t crc_update(uint32_t crc, ByteView bytes) {
    size_t i = 0;
    // XOR four bytes in big-endian; the top byte still has three bytes to pass, hence tables[3],
    // and the lowest none, hence tables[0].
    for (; i + 4 <= bytes.size(); i += 4) {
        crc ^= uint32_t{bytes[i]} << 24 | uint32_t{bytes[i + 1]} << 16 | uint32_t{bytes[i + 2]} << 8 | bytes[i + 3];
        crc = crc_tables[3][crc >> 24] ^ crc_tables[2][(crc >> 16) & 0xFF] ^ crc_tables[1][(crc >> 8) & 0xFF] ^
              crc_tables[0][crc & 0xFF];
    }
    // Up to three remaining bytes go one at a time.
    for (; i < bytes.size(); ++i) crc = (crc << 8) ^ crc_tables[0][((crc >> 24) ^ bytes[i]) & 0xFF];
    return crc;
}

uint32_t read_le32(ByteView bytes, size_t offset) {
    return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 | uint32_t{bytes[offset + 2]} << 16 |
           uint32_t{bytes[offset + 3]} << 24;
}

}  // namespace

std::expected<OggPage, TagWriteError> page_at(ByteView file, size_t pos) {
    const auto cut_short = std::unexpected(TagWriteError::damaged("a page is cut short"));
    // Each test subtracts only what the test before it proved present, so no difference wraps.
    const size_t left = file.size() - pos;
    if (left < header_size) return cut_short;
    if (!tagwrite::has_at(file, pos, "OggS") || file[pos + 4] != 0)
        return std::unexpected(TagWriteError::damaged("the stream has bytes between pages"));
    // Example: lacing values 255 and 10 give a page of 27 + 2 + 265 = 294 bytes.
    const size_t segments = file[pos + 26];
    if (left - header_size < segments) return cut_short;
    const ByteView lacing = file.subspan(pos + header_size, segments);
    size_t body_size = 0;
    for (const uint8_t value : lacing) body_size += value;
    if (left - header_size - segments < body_size) return cut_short;
    // Serial at byte 14 and sequence at 18, both little-endian; the granule position is not read.
    return OggPage{pos,
                   header_size + segments + body_size,
                   file[pos + 5],
                   read_le32(file, pos + 14),
                   read_le32(file, pos + 18),
                   lacing,
                   file.subspan(pos + header_size + segments, body_size)};
}

tagwrite::TagWriteStatus check_pages(ByteView file) {
    if (file.empty()) return std::unexpected(TagWriteError::damaged("no pages"));
    // Each page must begin where the previous one ended; bytes after the last whole page fail in
    // page_at.
    for (size_t pos = 0; pos < file.size();) {
        const auto page = page_at(file, pos);
        if (!page) return std::unexpected(page.error());
        pos += page->length;
    }
    return {};
}

uint32_t page_crc(ByteView page) {
    static constexpr uint8_t zero_crc[4] = {};
    // The CRC field counts as zero, so the stored value does not matter and store_crc works over a
    // stale or zeroed field.
    const uint32_t head = crc_update(crc_update(0, page.first(crc_offset)), zero_crc);
    return crc_update(head, page.subspan(crc_offset + 4));
}

bool crc_matches(ByteView page) { return page_crc(page) == read_le32(page, crc_offset); }

void store_crc(std::span<uint8_t> page) {
    const uint32_t crc = page_crc(page);
    for (size_t i = 0; i < 4; ++i) page[crc_offset + i] = static_cast<uint8_t>(crc >> (8 * i));
}

}  // namespace slx::ogg
