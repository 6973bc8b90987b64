/*
 * Reads the frame count from the first MPEG frame and, for LAME, Lavf and Lavc tags, also the
 * encoder delay and padding. xing_offset works out from the header bytes where a Xing or Info tag
 * would sit. parse_xing reads the flags there and skips each optional field to reach the encoder
 * string. It tries a VBRI tag at a fixed offset only when no Xing or Info tag is found.
 */
#include "demux/mpeg/framed_xing.hpp"

#include <cstring>

#include "core/byte_cursor.hpp"

namespace slx::framed {

namespace {

constexpr uint32_t max_lame_delay = 2880;

bool tag_at(std::span<const uint8_t> b, size_t offset, const char* tag) {
    return b.size() >= offset + 4 && std::memcmp(b.data() + offset, tag, 4) == 0;
}

uint32_t be32_at(std::span<const uint8_t> b, size_t offset) {
    ByteCursor c(b.subspan(offset));
    return c.read_u32().value_or(0);
}

bool xing_at(std::span<const uint8_t> b, size_t offset) {
    // The size check comes first so the subtraction cannot wrap; 8 bytes cover the tag and its
    // flags.
    return b.size() >= offset && b.size() - offset >= 8 && (tag_at(b, offset, "Xing") || tag_at(b, offset, "Info"));
}

// Where the Xing tag sits: after the header, its CRC and the side information.
// LAME leaves the CRC out of the count, so with CRC-protected frames its tag
// is found two bytes earlier.
std::optional<size_t> xing_offset(std::span<const uint8_t> b) {
    const bool crc = (b[1] & 1) == 0;
    const bool mpeg1 = ((b[1] >> 3) & 3) == 3;
    const bool mono = b[3] >= 0xC0;
    // Side information is 32 or 17 bytes for MPEG-1 and 17 or 9 otherwise, for stereo or mono. For
    // example, MPEG-1 stereo puts the tag at 36.
    const size_t plain = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    const size_t o = plain + (crc ? 2 : 0);
    if (b.size() < o) return std::nullopt;
    return (crc && !xing_at(b, o) && xing_at(b, plain)) ? plain : o;
}

}  // namespace

std::optional<XingInfo> parse_xing(std::span<const uint8_t> b) {
    if (b.size() < 8) return std::nullopt;
    const auto offset = xing_offset(b);
    if (!offset) return std::nullopt;
    const size_t o = *offset;
    const size_t n = b.size();
    if (xing_at(b, o)) {
        XingInfo info;
        const uint32_t flags = be32_at(b, o + 4);
        size_t q = o + 8;
        if (flags & 1) {
            // The count is read only when its 4 bytes are present (48 bytes for a tag at 36), but
            // q still skips them either way.
            if (n - o >= 12) info.frames = be32_at(b, o + 8);
            q += 4;
        }
        if (flags & 2) q += 4;
        if (flags & 4) q += 100;
        if (flags & 8) q += 4;
        if (q <= n && n - q >= 24 && (tag_at(b, q, "LAME") || tag_at(b, q, "Lavf") || tag_at(b, q, "Lavc"))) {
            // Delay and padding are two 12-bit fields packed in three bytes: 24 04 80 gives a
            // delay of 576 and a padding of 1152.
            const uint32_t d = (uint32_t{b[q + 21]} << 4) | (b[q + 22] >> 4);
            const uint32_t e = ((uint32_t{b[q + 22]} & 0x0F) << 8) | b[q + 23];
            if (d <= max_lame_delay) {
                info.delay = d;
                info.padding = e;
            }
        }
        return info;
    }
    if (n >= 54 && tag_at(b, 36, "VBRI")) return XingInfo{be32_at(b, 50), std::nullopt, std::nullopt};
    return std::nullopt;
}

}  // namespace slx::framed
