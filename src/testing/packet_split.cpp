/*
 * Splits raw audio streams into packets with a ByteCursor, one function per format. Ogg pages are
 * read header by header and their lacing is rebuilt into packets; ADTS and MPEG audio frames are
 * cut at the length their header gives. Each loop takes one whole page or frame per turn. It
 * returns what it has when the next one is missing, truncated or not recognised. read_file loads
 * the fixtures.
 */
#include "testing/packet_split.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "core/byte_cursor.hpp"

namespace slx::test {

PacketList ogg_packets(std::span<const uint8_t> file) {
    PacketList packets;
    std::vector<uint8_t> partial;
    std::optional<uint32_t> serial;
    ByteCursor cursor(file);
    for (;;) {
        auto header = cursor.take(27);
        // A short page or one without "OggS" ends the scan; no later page is searched for.
        if (!header || std::memcmp(header->data(), "OggS", 4) != 0) break;
        ByteCursor fields(header->subspan(14));
        // The serial is the little-endian u32 at byte 14 of the header, and byte 26 counts the
        // lacing values.
        const uint32_t page_serial = *fields.read_u32_le();
        const uint8_t segment_count = (*header)[26];
        auto lacing = cursor.take(segment_count);
        if (!lacing) break;
        size_t body_size = 0;
        for (uint8_t lace : *lacing) body_size += lace;
        auto body = cursor.take(body_size);
        if (!body) break;
        if (!serial) serial = page_serial;
        // Pages of other streams are skipped only after their body has been taken, which keeps the
        // cursor on page boundaries.
        if (page_serial != *serial) continue;
        size_t offset = 0;
        for (uint8_t lace : *lacing) {
            partial.insert(partial.end(), body->begin() + static_cast<ptrdiff_t>(offset),
                           body->begin() + static_cast<ptrdiff_t>(offset + lace));
            offset += lace;
            // A lace of 255 continues the packet, into the next page if need be, and any smaller
            // lace ends it. For example, laces 255, 255 and 10 give one 520-byte packet. A packet
            // still open at the end is dropped.
            if (lace < 255) packets.push_back(std::exchange(partial, {}));
        }
    }
    return packets;
}

PacketList adts_frames(std::span<const uint8_t> stream) {
    PacketList frames;
    ByteCursor cursor(stream);
    while (cursor.remaining() >= 7) {
        const auto h = cursor.rest();
        if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) break;
        // The 13-bit frame length, header included, spans the low 2 bits of byte 3, all of byte 4
        // and the top 3 bits of byte 5.
        const size_t length = ((h[3] & 3u) << 11) | (size_t{h[4]} << 3) | (h[5] >> 5);
        auto frame = cursor.take(length);
        // A length under 7 cannot hold the header itself, and 0 would never advance, so either
        // ends the scan.
        if (length < 7 || !frame) break;
        frames.emplace_back(frame->begin(), frame->end());
    }
    return frames;
}

namespace {

// Bytes in the MPEG audio frame that starts with header `h`; 0 when `h` is
// not a valid header.
size_t mpeg_frame_length(std::span<const uint8_t> h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
    const int version = (h[1] >> 3) & 3;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    const int layer = 4 - ((h[1] >> 1) & 3);
    const int bitrate_index = h[2] >> 4;
    const int rate_index = (h[2] >> 2) & 3;
    // A free-format bitrate (index 0) is refused along with the reserved values, so such a stream
    // yields no frames.
    if (version == 1 || layer == 4 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return 0;
    static constexpr int kbps[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer 1
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer 2
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer 3
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer 1
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 layers 2, 3
    };
    static constexpr int base_rates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    // MPEG-2 halves the base sample rate, and MPEG-2.5 quarters it.
    const int rate = base_rates[rate_index] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int bitrate = 1000 * kbps[mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4)][bitrate_index];
    const int padding = (h[2] >> 1) & 1;
    // Layer 1 counts in 4-byte slots, so the padding adds 4 bytes.
    if (layer == 1) return static_cast<size_t>((12 * bitrate / rate + padding) * 4);
    const int factor = (layer == 3 && !mpeg1) ? 72 : 144;
    // For example, MPEG-1 layer 3 at 128 kbps and 44100 Hz gives 144 × 128000 / 44100 = 417 bytes,
    // plus one when padded.
    return static_cast<size_t>(factor * bitrate / rate + padding);
}

}  // namespace

PacketList mpeg_audio_frames(std::span<const uint8_t> stream) {
    PacketList frames;
    ByteCursor cursor(stream);
    while (cursor.remaining() >= 4) {
        const size_t length = mpeg_frame_length(cursor.rest());
        auto frame = cursor.take(length);
        if (length == 0 || !frame) break;
        frames.emplace_back(frame->begin(), frame->end());
    }
    return frames;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the stream failed, and the range is empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace slx::test
