/*
 * Parses the 10-byte ID3v2 header and sizes the whole tag from it, adding a 10-byte footer when a
 * version 4 header sets flag 0x10.
 */
#include "demux/tags/id3v2_header.hpp"

namespace slx {

uint64_t Id3v2Header::total_size() const {
    const bool footer = major >= 4 && (flags & 0x10) != 0;
    return uint64_t{body_size} + (footer ? 20 : 10);
}

std::optional<Id3v2Header> Id3v2Header::parse(std::span<const uint8_t> b) {
    if (b.size() < size_bytes) return std::nullopt;
    if (b[0] != 'I' || b[1] != 'D' || b[2] != '3' || b[3] == 0xFF || b[4] == 0xFF) return std::nullopt;
    if ((b[6] | b[7] | b[8] | b[9]) & 0x80) return std::nullopt;
    Id3v2Header h;
    h.major = b[3];
    h.revision = b[4];
    h.flags = b[5];
    // Each size byte carries 7 bits: 00 00 02 01 gives 2 × 128 + 1 = 257 body bytes.
    h.body_size = (uint32_t{b[6]} << 21) | (uint32_t{b[7]} << 14) | (uint32_t{b[8]} << 7) | b[9];
    return h;
}

}  // namespace slx
