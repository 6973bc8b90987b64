#pragma once

// Ogg pages for the Ogg writer: reading them, checking and making CRCs, and
// laying header packets out on new pages.

#include <cstdint>
#include <vector>

#include "tagwrite/writers_impl.hpp"

namespace slx::ogg {

using tagwrite::Bytes;
using tagwrite::ByteView;

inline constexpr uint8_t flag_continued = 0x01;
inline constexpr uint8_t flag_first = 0x02;
inline constexpr uint8_t flag_last = 0x04;

// One page as found in the input.
struct OggPage {
    size_t start = 0;
    size_t length = 0;
    uint8_t header_type = 0;
    uint32_t serial = 0;
    uint32_t sequence = 0;
    ByteView lacing;
    ByteView body;
};

// The page that starts at `pos` (below the file's length), or why there is none.
std::expected<OggPage, TagWriteError> page_at(ByteView file, size_t pos);

// Whether the file is pages from start to end, each where the last one ended.
tagwrite::TagWriteStatus check_pages(ByteView file);

// The Ogg CRC-32 of a whole page, its CRC field counted as zero.
uint32_t page_crc(ByteView page);

// Whether the CRC stored in the page is its CRC.
bool crc_matches(ByteView page);

// Stores the page's CRC in its CRC field.
void store_crc(std::span<uint8_t> page);

struct Pagination {
    Bytes pages;
    uint32_t page_count = 0;
};

// The packets on new pages of one stream: the first alone on the first page,
// the rest packed from the second page on, numbered from 0.
Pagination paginate(const std::vector<Bytes>& packets, uint32_t serial);

}  // namespace slx::ogg
