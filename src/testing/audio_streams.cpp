/*
 * Cuts whole compressed audio files into the packets a container reader would give a decoder, by
 * walking each format's own framing with a ByteCursor. ogg_packets, adts_frames and
 * mpeg_audio_frames each stop at the first header that is wrong or whose bytes run past the end,
 * and keep what came before. audio_stream picks a splitter by extension. For Ogg it also reads the
 * first packet to tell FLAC, Opus and Vorbis apart and to split header packets from audio packets.
 */
#include "testing/audio_streams.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "codec_audio/inband_header_decoder.hpp"
#include "core/byte_cursor.hpp"

namespace slx::test {

PacketList ogg_packets(std::span<const uint8_t> file) {
    PacketList packets;
    std::vector<uint8_t> partial;
    std::optional<uint32_t> serial;
    ByteCursor cursor(file);
    for (;;) {
        auto header = cursor.take(27);
        // A page header is 27 bytes and starts with "OggS"; anything else, including a short tail,
        // ends the walk.
        if (!header || std::memcmp(header->data(), "OggS", 4) != 0) break;
        // The stream serial is the 32-bit little-endian field at byte 14, and byte 26 counts the
        // lacing values that follow the header.
        ByteCursor fields(header->subspan(14));
        const uint32_t page_serial = *fields.read_u32_le();
        const uint8_t segment_count = (*header)[26];
        auto lacing = cursor.take(segment_count);
        if (!lacing) break;
        size_t body_size = 0;
        // The body is the sum of the lacing values: laces of 255, 255 and 10 give 520 bytes.
        for (uint8_t lace : *lacing) body_size += lace;
        auto body = cursor.take(body_size);
        if (!body) break;
        // The first page's serial picks the logical stream; pages of other streams are read past
        // whole and skipped.
        if (!serial) serial = page_serial;
        if (page_serial != *serial) continue;
        size_t offset = 0;
        for (uint8_t lace : *lacing) {
            partial.insert(partial.end(), body->begin() + static_cast<ptrdiff_t>(offset),
                           body->begin() + static_cast<ptrdiff_t>(offset + lace));
            offset += lace;
            // A lace of 255 means the packet goes on into the next lace or page, so bytes gather
            // in `partial` until a shorter lace ends it: 255 then 10 gives one 265-byte packet. A
            // packet still open at the end of the file is never pushed.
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
        // A length below the header's own 7 bytes ends the walk; a length of 0 would otherwise
        // take nothing and repeat the same position forever.
        if (length < 7 || !frame) break;
        frames.emplace_back(frame->begin(), frame->end());
    }
    return frames;
}

namespace {

// Bytes in the MPEG audio frame that starts with header `h`; 0 when `h` is
// not a valid header.
size_t mpeg_frame_length(std::span<const uint8_t> h) {
    // Every frame header starts with 11 sync bits that are all ones.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
    const int version = (h[1] >> 3) & 3;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    const int layer = 4 - ((h[1] >> 1) & 3);
    const int bitrate_index = h[2] >> 4;
    const int rate_index = (h[2] >> 2) & 3;
    // Version 1, layer bits 0, bitrate index 0 or 15 and rate index 3 leave no length that can be
    // worked out, so 0 is returned and the caller stops.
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
    // MPEG-2 halves and MPEG-2.5 quarters the base rate: index 1 gives 48000, 24000 or 12000 Hz.
    const int rate = base_rates[rate_index] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    // MPEG-1 uses the row of its layer; MPEG-2 and 2.5 share row 3 for layer 1 and row 4 for
    // layers 2 and 3.
    const int bitrate = 1000 * kbps[mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4)][bitrate_index];
    const int padding = (h[2] >> 1) & 1;
    // Layer 1 counts in 4-byte slots: MPEG-1 at 32 kbps and 32000 Hz gives (12 * 32000 / 32000 +
    // 0) * 4 = 48 bytes.
    if (layer == 1) return static_cast<size_t>((12 * bitrate / rate + padding) * 4);
    const int factor = (layer == 3 && !mpeg1) ? 72 : 144;
    // MPEG-1 layer 3 at index 9 (128 kbps), 44100 Hz and no padding gives 144 * 128000 / 44100 =
    // 417 bytes, the integer division dropping the fraction.
    return static_cast<size_t>(factor * bitrate / rate + padding);
}

}  // namespace

PacketList mpeg_audio_frames(std::span<const uint8_t> stream) {
    PacketList frames;
    ByteCursor cursor(stream);
    // Four bytes are needed to read a header, so a shorter tail is left out.
    while (cursor.remaining() >= 4) {
        const size_t length = mpeg_frame_length(cursor.rest());
        auto frame = cursor.take(length);
        if (length == 0 || !frame) break;
        frames.emplace_back(frame->begin(), frame->end());
    }
    return frames;
}

PacketList fixed_packets(std::span<const uint8_t> bytes, size_t packet_bytes) {
    PacketList packets;
    for (size_t at = 0; at < bytes.size(); at += packet_bytes) {
        // The last packet takes what remains: 250 bytes in packets of 100 give 100, 100 and 50.
        const auto packet = bytes.subspan(at, std::min(packet_bytes, bytes.size() - at));
        packets.emplace_back(packet.begin(), packet.end());
    }
    return packets;
}

namespace {

AudioStream ogg_stream(std::span<const uint8_t> file) {
    PacketList all = ogg_packets(file);
    AudioStream s;
    if (all.empty()) return s;
    const auto& first = all.front();
    size_t header_count = 0;
    // The FLAC mapping's first packet carries the STREAMINFO block from byte 9 to byte 51, which
    // becomes the extradata.
    if (first.size() >= 51 && first[0] == 0x7F) {  // FLAC mapping: 0x7F "FLAC", then the count of more headers
        // Bytes 7 and 8 are a big-endian count of the header packets after this one, so 1 is added
        // for the first packet itself.
        header_count = 1 + size_t((first[7] << 8) | first[8]);
        // The rate is 20 bits taken from bytes 27 and 28 and the top half of byte 29; the channel
        // count is three bits of byte 29 plus one.
        const uint32_t rate = (uint32_t{first[27]} << 12) | (uint32_t{first[28]} << 4) | (first[29] >> 4);
        s.track = TrackInfo::new_audio("flac", {first.begin() + 9, first.begin() + 51}, rate,
                                       uint16_t(((first[29] >> 1) & 7) + 1), std::nullopt);
    } else if (first.size() >= 19 && first[0] == 'O') {  // OpusHead, OpusTags
        header_count = 2;
        // Opus gets 48000 Hz here, the channel count from byte 9 and the whole first packet as
        // extradata.
        s.track = TrackInfo::new_audio("opus", first, 48000, first[9], std::nullopt);
    } else if (first.size() >= 30 && all.size() >= 3) {  // Vorbis identification, comment, setup
        header_count = 3;
        // Vorbis is chosen only when nothing else matched and at least three packets exist; the
        // rate is little-endian at bytes 12 to 15 and the channel count is at byte 11.
        const uint32_t rate = first[12] | (first[13] << 8) | (first[14] << 16) | (uint32_t{first[15]} << 24);
        s.track = TrackInfo::new_audio("vorbis", chain::vorbis_extradata(std::span(all).first(3)), rate, first[11],
                                       std::nullopt);
    }
    // The count is capped at the packets found, since a FLAC header may claim more than the file
    // holds; an unrecognised first packet leaves the count at 0 and every packet as audio.
    header_count = std::min(header_count, all.size());
    s.headers.assign(all.begin(), all.begin() + ptrdiff_t(header_count));
    s.packets.assign(all.begin() + ptrdiff_t(header_count), all.end());
    return s;
}

}  // namespace

AudioStream audio_stream(std::string_view extension, std::span<const uint8_t> file) {
    if (extension == "oga" || extension == "ogg" || extension == "opus") return ogg_stream(file);
    AudioStream s;
    if (extension == "aac") {
        // ADTS and MPEG audio tracks get rate and channel count 0 here; only the frame headers
        // carry them.
        s.track = TrackInfo::new_audio("aac", {}, 0, 0, std::nullopt);
        s.packets = adts_frames(file);
    } else if (extension == "mp3" || extension == "mp2") {
        s.track = TrackInfo::new_audio(std::string(extension), {}, 0, 0, std::nullopt);
        s.packets = mpeg_audio_frames(file);
    }
    // Any other extension returns a default track with no packets.
    return s;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A path that cannot be opened gives an empty vector, since the stream iterators then read
    // nothing.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace slx::test
