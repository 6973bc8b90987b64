#include "demux/flac/flac_frame.hpp"

#include <cstring>

#include "core/arith.hpp"
#include "core/byte_cursor.hpp"
#include "demux/flac/flac_crc.hpp"

namespace slx::flac {

namespace {

// A candidate header needs this much after it before it is judged.
constexpr size_t header_lookahead = 16;

// First bytes of the coded frame or sample number: UTF-8-like, up to 7
// bytes and 36 bits; each continuation byte adds 6 bits.
struct LeadByte {
    uint8_t lo, hi, mask;
    int continuations;
};
constexpr LeadByte lead_bytes[] = {
    {0x00, 0x7F, 0x7F, 0}, {0xC0, 0xDF, 0x1F, 1}, {0xE0, 0xEF, 0x0F, 2}, {0xF0, 0xF7, 0x07, 3},
    {0xF8, 0xFB, 0x03, 4}, {0xFC, 0xFD, 0x01, 5}, {0xFE, 0xFE, 0x00, 6},
};

std::optional<uint64_t> coded_number(ByteCursor& c) {
    const auto first = c.read_u8();
    if (!first) return std::nullopt;
    for (const auto& lead : lead_bytes) {
        if (*first < lead.lo || *first > lead.hi) continue;
        uint64_t value = *first & lead.mask;
        for (int i = 0; i < lead.continuations; ++i) {
            const auto cont = c.read_u8();
            if (!cont || (*cont & 0xC0) != 0x80) return std::nullopt;
            value = (value << 6) | (*cont & 0x3F);
        }
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<FlacFrameHeader> parse_frame_header(std::span<const uint8_t> b, FlacBlocking blocking) {
    if (b.size() < 6 || b[0] != 0xFF || (b[1] != 0xF8 && b[1] != 0xF9)) return std::nullopt;
    const unsigned size_code = b[2] >> 4;
    const unsigned rate_code = b[2] & 0x0F;
    const unsigned channels = b[3] >> 4;
    const unsigned sample_size = (b[3] >> 1) & 7;
    if (size_code == 0 || rate_code == 15 || channels > 10 || sample_size == 3 || sample_size == 7 || (b[3] & 1))
        return std::nullopt;

    ByteCursor c(b.subspan(4));
    const auto number = coded_number(c);
    if (!number) return std::nullopt;
    uint32_t block_size = 0;
    if (size_code == 1) {
        block_size = 192;
    } else if (size_code <= 5) {
        block_size = 576u << (size_code - 2);
    } else if (size_code == 6) {
        const auto v = c.read_u8();
        if (!v) return std::nullopt;
        block_size = *v + 1u;
    } else if (size_code == 7) {
        const auto v = c.read_u16();
        if (!v) return std::nullopt;
        block_size = *v + 1u;
    } else {
        block_size = 256u << (size_code - 8);
    }
    const size_t rate_bytes = rate_code == 12 ? 1 : (rate_code == 13 || rate_code == 14) ? 2 : 0;
    if (!c.skip(rate_bytes)) return std::nullopt;

    const size_t crc_pos = 4 + c.position();
    const auto crc = c.read_u8();
    if (!crc || *crc != crc8(b.first(crc_pos))) return std::nullopt;

    uint64_t sample = *number;
    if ((b[1] & 1) == 0) {
        const auto product = checked_mul<uint64_t>(*number, blocking.fixed ? blocking.block_size : block_size);
        if (!product) return std::nullopt;
        sample = *product;
    }
    return FlacFrameHeader{sample, crc_pos + 1, block_size};
}

FlacFrameEnd find_frame_end(std::span<const uint8_t> d, const FlacFrameHeader& header, FlacBlocking blocking,
                            bool at_end) {
    using Kind = FlacFrameEnd::Kind;
    const FlacFrameEnd more{Kind::NeedMore, 0};
    const FlacFrameEnd not_found{Kind::NotFound, 0};
    const size_t a = d.size();
    const size_t h = header.header_len;
    if (h > a || a - h < 2) return at_end ? not_found : more;

    // The CRC-16 of some bytes followed by that CRC (big-endian) is 0, so the
    // frame can end at k exactly when the CRC of d[0, k) is 0. The CRC is only
    // carried forward, in one pass, to the places where a frame could end for
    // other reasons too: before a 0xFF that starts a plausible next header.
    size_t crc_end = 0;
    uint16_t crc = 0;
    const auto crc_matches_at = [&](size_t k) {
        crc = crc16_update(crc, d.subspan(crc_end, k - crc_end));
        crc_end = k;
        return crc == 0;
    };
    const uint8_t* const bytes = d.data();
    for (size_t k = h + 2; k < a; ++k) {
        const auto* ff = static_cast<const uint8_t*>(std::memchr(bytes + k, 0xFF, a - k));
        if (!ff) break;
        k = static_cast<size_t>(ff - bytes);
        if (!at_end && a - k < header_lookahead) {
            if (crc_matches_at(k)) return more;
            continue;
        }
        const auto next = parse_frame_header(d.subspan(k), blocking);
        if (next && next->sample_number >= header.sample_number && crc_matches_at(k)) return {Kind::Found, k};
    }
    if (!at_end) return more;
    if (crc_matches_at(a)) return {Kind::Found, a};

    // At the end of the source with no header after a match: the first match.
    crc = crc16(d.first(h + 1));
    for (size_t k = h + 2; k < a; ++k) {
        crc = crc16_update(crc, d.subspan(k - 1, 1));
        if (crc == 0) return {Kind::Found, k};
    }
    return not_found;
}

}  // namespace slx::flac
