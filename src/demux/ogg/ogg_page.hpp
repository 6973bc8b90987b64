#pragma once

// Ogg pages: reading them from a byte source and cutting them into packets.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "demux/io.hpp"

namespace slx {

struct OggPage {
    static constexpr uint8_t continued_flag = 0x01;
    static constexpr uint8_t first_flag = 0x02;
    static constexpr uint8_t last_flag = 0x04;

    std::vector<uint8_t> lacing;
    std::vector<uint8_t> body;
    uint64_t start = 0;              // position of the capture pattern
    std::optional<int64_t> granule;  // absent for -1 and for values of 2^48 or more
    uint64_t end = 0;                // first byte after the body
    uint32_t serial = 0;
    uint8_t flags = 0;

    bool continued() const { return (flags & continued_flag) != 0; }
    bool first() const { return (flags & first_flag) != 0; }
    bool last() const { return (flags & last_flag) != 0; }
};

// A source read page by page through one read-ahead buffer.
struct OggPageSource {
    SourceReader reader;
    ReadBuffer buffer;
};

namespace ogg {

// The first page at or after `pos`, skipping garbage up to the next capture
// pattern; nullopt when no page remains. A page header whose lacing table or
// body would run past the end of the source is garbage too.
MediaResult<std::optional<OggPage>> read_page(OggPageSource& source, uint64_t pos);

// The packets the page completes, in order. `partial` carries an unfinished
// packet from one page to the next and is dropped by a page that does not
// continue it.
std::vector<std::vector<uint8_t>> split_packets(std::vector<uint8_t>& partial, const OggPage& page);

}  // namespace ogg
}  // namespace slx
