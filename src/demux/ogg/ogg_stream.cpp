/*
 * Locates the audio stream of an Ogg file and turns its header packets into a codec configuration.
 * find_stream detects the codec from the first packet of each first page, then collects that
 * serial's packets through split_packets. It stops when the codec's header count is reached or,
 * for FLAC without a count, at the first audio frame. codec_setup parses the collected headers per
 * codec into extradata, rate, channels, timing state and tags. vorbis_mode_flags recovers the
 * per-mode block flags that Vorbis timing needs by reading the setup header backwards from its
 * framing bit.
 */
#include "demux/ogg/ogg_stream.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/arith.hpp"
#include "core/media_types.hpp"
#include "demux/tags/tags.hpp"

namespace slx::ogg {

namespace {

constexpr int max_search_pages = 4096;

bool starts_with(std::span<const uint8_t> b, const char* prefix, size_t n) {
    return b.size() >= n && std::memcmp(b.data(), prefix, n) == 0;
}

// Length of the page's first packet, as far as the page holds it.
size_t first_packet_length(const OggPage& page) {
    // Adds lacing values up to and including the first one below 255. For example, 255, 255, 10
    // gives 520.
    size_t len = 0;
    for (uint8_t v : page.lacing) {
        len += v;
        if (v < 255) break;
    }
    return std::min(len, page.body.size());
}

struct Detected {
    OggCodecKind kind;
    std::optional<size_t> header_count;
};

// The header count is 3 for Vorbis and 2 for Opus, the identification and tags packets. For FLAC
// it is read from the mapping header; it stays unknown when the packet is shorter than 9 bytes.
std::optional<Detected> detect(std::span<const uint8_t> first) {
    if (starts_with(first, "\x01vorbis", 7)) return Detected{OggCodecKind::Vorbis, 3};
    if (starts_with(first, "OpusHead", 8)) return Detected{OggCodecKind::Opus, 2};
    if (starts_with(first,
                    "\x7F"
                    "FLAC",
                    5)) {
        std::optional<size_t> count;
        // Bytes 7 and 8 count the header packets after this one, so 0 and 1 give 2 packets.
        if (first.size() >= 9) count = ((size_t{first[7]} << 8) | first[8]) + 1;
        return Detected{OggCodecKind::Flac, count};
    }
    return std::nullopt;
}

uint32_t le32(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

MediaError damaged() { return MediaError::invalid("damaged Ogg stream headers"); }

// Bit i of a Vorbis bitstream: bit (i mod 8) of byte (i div 8), counted from the least significant.
bool bit(std::span<const uint8_t> b, uint64_t i) { return (b[i / 8] >> (i % 8)) & 1; }

// Bits are read least significant first: bit first+k of the stream becomes bit k of the result, so
// count must not exceed 32.
uint32_t bits(std::span<const uint8_t> b, uint64_t first, unsigned count) {
    uint32_t v = 0;
    for (unsigned k = 0; k < count; ++k) v |= uint32_t{bit(b, first + k)} << k;
    return v;
}

// Each length is written as 255s followed by the remainder: 300 gives 255, 45, and 255 gives 255,
// 0.
void xiph_lace(std::vector<uint8_t>& out, size_t length) {
    out.insert(out.end(), length / 255, 255);
    out.push_back(static_cast<uint8_t>(length % 255));
}

MediaResult<OggCodecSetup> setup_opus(const std::vector<std::vector<uint8_t>>& headers, MediaTags& tags) {
    // OpusHead needs 19 bytes and a channel count above 0 at byte 9. The pre-skip is little-endian
    // at bytes 10 and 11, and the rate is always 48000 whatever the header's input rate says.
    if (headers.empty() || headers[0].size() < 19 || headers[0][9] == 0) return std::unexpected(damaged());
    const auto& head = headers[0];
    OggCodecSetup s;
    s.codec = "opus";
    s.sample_rate = 48000;
    s.channels = head[9];
    s.state = OpusTiming{uint64_t{head[10]} | (uint64_t{head[11]} << 8)};
    s.codec_data = head;
    if (headers.size() >= 2 && starts_with(headers[1], "OpusTags", 8))
        tags::read_vorbis_comments(std::span<const uint8_t>(headers[1]).subspan(8), tags);
    return s;
}

MediaResult<OggCodecSetup> setup_vorbis(const std::vector<std::vector<uint8_t>>& headers, MediaTags& tags) {
    // The Vorbis identification header needs 30 bytes, with channels at byte 11 and the rate
    // little-endian at bytes 12 to 15. A zero rate, a rate above max_rate or zero channels is
    // refused.
    if (headers.size() < 3 || headers[0].size() < 30) return std::unexpected(damaged());
    const auto& id = headers[0];
    OggCodecSetup s;
    s.codec = "vorbis";
    s.sample_rate = le32(id, 12);
    s.channels = id[11];
    if (s.sample_rate == 0 || s.sample_rate > AudioParams::max_rate || s.channels == 0)
        return std::unexpected(damaged());
    auto flags = vorbis_mode_flags(headers[2]);
    if (!flags) return std::unexpected(std::move(flags.error()));
    VorbisTiming timing;
    // Byte 28 holds the two block size exponents, low nibble first. For example, 0xB8 gives 256
    // and 2048.
    timing.block_size0 = uint32_t{1} << (id[28] & 0x0F);
    timing.block_size1 = uint32_t{1} << (id[28] >> 4);
    // mode_bits is the width of the largest mode number: 2 modes give 1 bit, and 1 mode gives 0
    // bits. flags is never empty here.
    timing.mode_bits = static_cast<uint32_t>(std::bit_width(flags->size() - 1));
    timing.block_flags = std::move(*flags);
    s.state = std::move(timing);

    // The extradata is a count byte of 2, the laced lengths of the first two headers, then all
    // three headers back to back.
    s.codec_data.push_back(2);
    xiph_lace(s.codec_data, headers[0].size());
    xiph_lace(s.codec_data, headers[1].size());
    for (size_t i = 0; i < 3; ++i) s.codec_data.insert(s.codec_data.end(), headers[i].begin(), headers[i].end());
    if (headers[1].size() >= 7 && starts_with(headers[1], "\x03vorbis", 7))
        tags::read_vorbis_comments(std::span<const uint8_t>(headers[1]).subspan(7), tags);
    return s;
}

MediaResult<OggCodecSetup> setup_flac(const std::vector<std::vector<uint8_t>>& headers, MediaTags& tags) {
    // The first FLAC packet must hold 51 bytes: 9 bytes of Ogg mapping, then "fLaC", a 4-byte
    // block header and 34 bytes of STREAMINFO. So the minimum and maximum block sizes sit at bytes
    // 17 to 20.
    if (headers.empty() || headers[0].size() < 51) return std::unexpected(damaged());
    const auto& first = headers[0];
    uint64_t info = 0;
    // Reads STREAMINFO bytes 10 to 17 big-endian. The top 20 bits are the sample rate and the next
    // 3 bits are channels minus one.
    for (size_t i = 0; i < 8; ++i) info = (info << 8) | first[27 + i];
    OggCodecSetup s;
    s.codec = "flac";
    s.sample_rate = static_cast<uint32_t>(info >> 44);
    s.channels = static_cast<uint16_t>(((info >> 41) & 7) + 1);
    if (s.sample_rate == 0) return std::unexpected(damaged());
    const uint32_t min_block = (uint32_t{first[17]} << 8) | first[18];
    const uint32_t max_block = (uint32_t{first[19]} << 8) | first[20];
    // Blocking counts as fixed only when the minimum and maximum block sizes are equal and not
    // zero.
    s.state = FlacBlocking{min_block == max_block && min_block != 0, min_block};
    // The extradata is the 42 bytes from "fLaC" to the end of STREAMINFO.
    s.codec_data.assign(first.begin() + 9, first.begin() + 51);

    tags::PictureChoice pictures;
    for (size_t i = 1; i < headers.size(); ++i) {
        const auto& block = headers[i];
        if (block.size() < 4) continue;
        const auto body = std::span<const uint8_t>(block).subspan(4);
        // The block type is in the low 7 bits, while the high bit marks the last block. Type 4
        // fills the tags, type 6 offers a picture, and blocks under 4 bytes are skipped.
        switch (block[0] & 0x7F) {
            case 4: tags::read_vorbis_comments(body, tags); break;
            case 6:
                if (auto picture = tags::read_picture_block(body)) pictures.offer(std::move(*picture));
                break;
            default: break;
        }
    }
    pictures.apply(tags);
    return s;
}

}  // namespace

bool starts_codec(const OggPage& page) {
    return page.first() && detect(std::span<const uint8_t>(page.body).first(first_packet_length(page)));
}

MediaResult<std::optional<OggStreamHeaders>> find_stream(OggPageSource& source, uint64_t start,
                                                         std::vector<uint32_t>* seen_serials, size_t* idle_budget) {
    std::vector<uint8_t> partial;
    std::optional<OggStreamHeaders> found;
    std::optional<size_t> wanted;
    uint64_t pos = start;
    for (int n = 0; n < max_search_pages; ++n) {
        auto read = read_page(source, pos);
        if (!read) return std::unexpected(std::move(read.error()));
        if (!*read) return std::nullopt;
        const OggPage& page = **read;
        pos = page.end;
        // Serials are recorded for every first page on the way, before and after the stream is
        // found.
        if (seen_serials && page.first() &&
            std::find(seen_serials->begin(), seen_serials->end(), page.serial) == seen_serials->end())
            seen_serials->push_back(page.serial);

        // Detection runs only on first pages and only until a stream has been found.
        const auto kind = !found && page.first()
                              ? detect(std::span<const uint8_t>(page.body).first(first_packet_length(page)))
                              : std::nullopt;
        // Only pages that neither identify a stream nor belong to the found one use the budget; an
        // empty budget ends the search with nullopt.
        if (idle_budget && !kind && (!found || page.serial != found->serial)) {
            if (*idle_budget == 0) return std::nullopt;
            --*idle_budget;
        }
        if (!found) {
            if (!kind) continue;
            found = OggStreamHeaders{{}, 0, page.serial, kind->kind};
            wanted = kind->header_count;
            partial.clear();
        }
        if (page.serial != found->serial) continue;
        for (auto& packet : split_packets(partial, page)) {
            // With a FLAC header count unknown, a packet beginning with 0xFF after at least one
            // header ends the headers. The audio then starts within this page, so its start is the
            // data start.
            if (found->kind == OggCodecKind::Flac && !found->packets.empty() && !packet.empty() && packet[0] == 0xFF) {
                // The first audio frame: the headers are complete.
                found->data_start = page.start;
                return found;
            }
            found->packets.push_back(std::move(packet));
            // Once the count is reached, the audio is taken to begin after this page.
            if (wanted && found->packets.size() >= *wanted) {
                found->data_start = page.end;
                return found;
            }
        }
    }
    return std::nullopt;
}

MediaResult<OggCodecSetup> codec_setup(OggCodecKind kind, const std::vector<std::vector<uint8_t>>& headers,
                                       MediaTags& tags) {
    switch (kind) {
        case OggCodecKind::Opus: return setup_opus(headers, tags);
        case OggCodecKind::Vorbis: return setup_vorbis(headers, tags);
        case OggCodecKind::Flac: return setup_flac(headers, tags);
    }
    return std::unexpected(damaged());
}

MediaResult<std::vector<uint8_t>> vorbis_mode_flags(std::span<const uint8_t> setup) {
    const MediaError no_modes = MediaError::invalid("Vorbis setup header without modes");
    // Trailing zero bytes are dropped and the framing bit is the highest set bit of the last
    // non-zero byte. For example, 0x05 at byte 99 gives bit 99·8 + 2 = 794.
    size_t last = setup.size();
    while (last > 0 && setup[last - 1] == 0) --last;
    if (last == 0) return std::unexpected(no_modes);
    const uint64_t framing = (last - 1) * 8 + static_cast<uint64_t>(std::bit_width(unsigned{setup[last - 1]}) - 1);

    // Tries mode counts from 64 down to 1. Each mode takes 41 bits: a block flag, 32 window and
    // transform bits that must be zero, and 8 mapping bits. For n modes the list starts at framing
    // − 41n, and the 6 bits before it must hold n − 1. A start before bit 62 is refused. The first
    // n that passes is returned.
    for (uint64_t n = 64; n >= 1; --n) {
        if (framing < 41 * n) continue;
        const uint64_t s = framing - 41 * n;
        if (s < 62 || bits(setup, s - 6, 6) != n - 1) continue;
        bool plausible = true;
        for (uint64_t i = 0; i < n && plausible; ++i) plausible = bits(setup, s + 41 * i + 1, 32) == 0;
        if (!plausible) continue;
        std::vector<uint8_t> flags(n);
        for (uint64_t i = 0; i < n; ++i) flags[i] = bit(setup, s + 41 * i);
        return flags;
    }
    return std::unexpected(no_modes);
}

uint64_t pre_skip(const OggCodecState& state) {
    const auto* opus = std::get_if<OpusTiming>(&state);
    return opus ? opus->pre_skip : 0;
}

}  // namespace slx::ogg
