/*
 * Decodes MPEG audio and ADTS frame headers into a FrameInfo: byte length, header bytes to strip,
 * sample count, and a key of the fields a stream keeps fixed. For MPEG, mpeg_fields checks sync
 * and reserved values once, and rate_of and bitrate_of turn the indices into Hz and bit/s for both
 * the frame length and the exported getters.
 */
#include "demux/mpeg/framed_header.hpp"

#include <array>

namespace slx::framed {

namespace {

constexpr uint32_t version_reserved = 1;
constexpr uint32_t version_mpeg1 = 3;

// kbit/s by bitrate index 1..14.
constexpr std::array<std::array<uint16_t, 14>, 5> bitrate_tables{{
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2/2.5 layer I
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 layers II, III
}};

constexpr std::array<uint32_t, 13> adts_rates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                              22050, 16000, 12000, 11025, 8000,  7350};

struct MpegFields {
    uint32_t version;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    uint32_t layer;    // 1, 2 or 3
    uint32_t bitrate_index;
    uint32_t rate_index;
};

std::optional<MpegFields> mpeg_fields(std::span<const uint8_t> b) {
    // Eleven sync bits: all of byte 0 and the top three bits of byte 1.
    if (b.size() < mpeg_header_size || b[0] != 0xFF || b[1] < 0xE0) return std::nullopt;
    const MpegFields f{static_cast<uint32_t>(b[1] >> 3) & 3, 4 - (static_cast<uint32_t>(b[1] >> 1) & 3),
                       static_cast<uint32_t>(b[2] >> 4), static_cast<uint32_t>(b[2] >> 2) & 3};
    // Rejects version bits 01, layer bits 00 (layer 4), bitrate index 0 (free format) or 15, and
    // rate index 3.
    if (f.version == version_reserved || f.layer == 4 || f.bitrate_index == 0 || f.bitrate_index == 15 ||
        f.rate_index == 3)
        return std::nullopt;
    return f;
}

uint32_t rate_of(const MpegFields& f) {
    constexpr std::array<uint32_t, 3> base{44100, 48000, 32000};
    const uint32_t rate = base[f.rate_index];
    if (f.version == version_mpeg1) return rate;
    // MPEG-2 halves the MPEG-1 rate and MPEG-2.5 quarters it, so rate index 2 gives 32000, 16000
    // or 8000.
    return f.version == 2 ? rate / 2 : rate / 4;
}

uint32_t bitrate_of(const MpegFields& f) {
    const size_t table = f.version == version_mpeg1 ? f.layer - 1 : (f.layer == 1 ? 3 : 4);
    return uint32_t{bitrate_tables[table][f.bitrate_index - 1]} * 1000;
}

}  // namespace

std::optional<FrameInfo> parse_mpeg_header(std::span<const uint8_t> b) {
    const auto f = mpeg_fields(b);
    if (!f) return std::nullopt;
    const uint64_t rate = rate_of(*f);
    const uint64_t bitrate = bitrate_of(*f);
    const uint64_t padding = (b[2] >> 1) & 1;
    FrameInfo info;
    if (f->layer == 1) {
        info.len = (12 * bitrate / rate + padding) * 4;
        info.samples = 384;
    } else if (f->layer == 3 && f->version != version_mpeg1) {
        info.len = 72 * bitrate / rate + padding;
        info.samples = 576;
    } else {
        info.len = 144 * bitrate / rate + padding;
        info.samples = 1152;
    }
    const uint32_t mono = b[3] >= 0xC0 ? 1 : 0;
    // Bitrate, padding and the CRC bit are left out because they may change from frame to frame.
    info.key = f->rate_index | (mono << 4) | (f->version << 8) | (f->layer << 12);
    return info;
}

std::optional<FrameInfo> parse_adts_header(std::span<const uint8_t> b) {
    if (b.size() < adts_header_size || b[0] != 0xFF || (b[1] & 0xF6) != 0xF0) return std::nullopt;
    const uint32_t profile = b[2] >> 6;
    const uint32_t sf = (b[2] >> 2) & 0xF;
    const uint32_t cfg = ((b[2] & 1u) << 2) | (b[3] >> 6);
    // The 13-bit length spans bytes 3 to 5. For 0x80 0x25 0x9F it is 0 + 296 + 4 = 300.
    const uint64_t len = ((uint64_t{b[3]} & 3) << 11) | (uint64_t{b[4]} << 3) | (b[5] >> 5);
    // With protection absent there is no CRC and the header is 7 bytes; otherwise it is 9.
    const uint64_t header_len = (b[1] & 1) ? 7 : 9;
    if (sf > 12 || cfg == 0 || len <= header_len) return std::nullopt;
    const uint32_t id = (b[1] >> 3) & 1;
    return FrameInfo{len, header_len, ((b[6] & 3u) + 1) * 1024, profile | (sf << 2) | (cfg << 8) | (id << 12)};
}

std::optional<FrameInfo> parse_header(FrameFormat format, std::span<const uint8_t> bytes) {
    return format == FrameFormat::Mpeg ? parse_mpeg_header(bytes) : parse_adts_header(bytes);
}

uint32_t mpeg_sample_rate(std::span<const uint8_t> header) {
    const auto f = mpeg_fields(header);
    return f ? rate_of(*f) : 0;
}

uint32_t mpeg_bitrate(std::span<const uint8_t> header) {
    const auto f = mpeg_fields(header);
    return f ? bitrate_of(*f) : 0;
}

uint32_t adts_sample_rate(uint32_t index) { return index < adts_rates.size() ? adts_rates[index] : 0; }

}  // namespace slx::framed
