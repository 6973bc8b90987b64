// Timestamps of Ogg packets, computed backwards from each page's granule
// position by the duration of every packet.

#include <algorithm>

#include "core/arith.hpp"
#include "demux/flac/flac_frame.hpp"
#include "demux/ogg/ogg.hpp"
#include "demux/sample_time.hpp"

namespace slx {

namespace {

// Vorbis bit order: bit i is bit (i mod 8) of byte (i div 8).
uint32_t vorbis_bits(std::span<const uint8_t> b, uint32_t first, uint32_t count) {
    // Gathers `count` bits least-significant first, starting at bit `first`. Bits past the end of
    // the buffer read as zero. Example: first=1, count=2 over byte 0x06 reads bits 1 and 2, both
    // set, giving 3.
    uint32_t v = 0;
    for (uint32_t k = 0; k < count && (first + k) / 8 < b.size(); ++k)
        v |= uint32_t{(b[(first + k) / 8] >> ((first + k) % 8)) & 1u} << k;
    return v;
}

// Audio packets have bit 0 clear. The mode number follows in mode_bits bits, and block_flags marks
// a mode as long or short. The duration is a quarter of the previous block plus a quarter of this
// one: previous 2048 and current 256 give 512+64=576. The first audio packet yields 0 because no
// previous block is stored. Packets must come in stream order.
int64_t vorbis_duration(VorbisTiming& t, std::span<const uint8_t> packet) {
    if (packet.empty() || (packet[0] & 1)) return 0;  // header packets last nothing
    const uint32_t mode = vorbis_bits(packet, 1, t.mode_bits);
    const bool long_block = mode < t.block_flags.size() && t.block_flags[mode] != 0;
    const uint32_t size = long_block ? t.block_size1 : t.block_size0;
    const int64_t d = t.previous_block_size ? int64_t{*t.previous_block_size / 4} + size / 4 : 0;
    t.previous_block_size = size;
    return d;
}

// Reads the TOC byte. Configs below 0x60 take SILK frame lengths, 0x80 and up take CELT lengths
// (both indexed by bits 3–4), and the range between is hybrid. The low two bits give the frame
// count, which for code 3 comes from the second byte. Microseconds times 48/1000 gives 48 kHz
// samples: toc 0x80 is 2500 µs × 1 frame = 120.
int64_t opus_duration(std::span<const uint8_t> packet) {
    if (packet.empty()) return 0;
    const uint8_t toc = packet[0];
    static constexpr int64_t silk[] = {10000, 20000, 40000, 60000};
    static constexpr int64_t celt[] = {2500, 5000, 10000, 20000};
    int64_t frame_us;
    if (toc < 0x60) {
        frame_us = silk[(toc >> 3) & 3];
    } else if (toc >= 0x80) {
        frame_us = celt[(toc >> 3) & 3];
    } else {
        frame_us = (toc & 0x08) ? 20000 : 10000;
    }
    int64_t frames;
    switch (toc & 3) {
        case 0: frames = 1; break;
        case 1:
        case 2: frames = 2; break;
        default:
            if (packet.size() < 2) return 0;
            frames = packet[1] & 0x3F;
    }
    return frame_us * frames * 48 / 1000;
}

struct Timed {
    int64_t duration = 0;
    std::optional<int64_t> own_sample;  // a FLAC frame's sample number
};

// A codec state that is neither Vorbis nor Opus is read as FLAC. A FLAC frame carries its own
// absolute sample number. An unparseable header or a number above INT64_MAX gives duration 0 and
// no sample.
Timed packet_timing(OggCodecState& codec, std::span<const uint8_t> packet) {
    if (auto* vorbis = std::get_if<VorbisTiming>(&codec)) return {vorbis_duration(*vorbis, packet), {}};
    if (std::holds_alternative<OpusTiming>(codec)) return {opus_duration(packet), {}};
    const auto header = flac::parse_frame_header(packet, std::get<FlacBlocking>(codec));
    if (!header || header->sample_number > static_cast<uint64_t>(INT64_MAX)) return {};
    return {header->block_size, static_cast<int64_t>(header->sample_number)};
}

}  // namespace

// A granule gives the end sample of a page's packets, so start = granule − sum: granule 4800 with
// five 960-sample packets starts at 0. A page without a granule, or a last page, continues from
// running_sample_. If neither is set, the start falls back to granule − sum clamped at 0.
void OggDemuxer::time_packets(std::vector<std::vector<uint8_t>> packets, const OggPage& page) {
    std::vector<Timed> timing;
    timing.reserve(packets.size());
    int64_t sum = 0;
    for (const auto& packet : packets) {
        timing.push_back(packet_timing(codec_, packet));
        sum += timing.back().duration;
    }
    int64_t g;
    if (page.granule && !page.last()) {
        g = *page.granule - sum;
    } else if (running_sample_) {
        g = *running_sample_;
    } else {
        g = page.granule ? std::max<int64_t>(*page.granule - sum, 0) : 0;
    }

    const int64_t q = static_cast<int64_t>(ogg::pre_skip(codec_));
    for (size_t i = 0; i < packets.size(); ++i) {
        const int64_t d = timing[i].duration;
        // A FLAC frame's own sample number replaces the running count.
        if (timing[i].own_sample) g = *timing[i].own_sample;
        // Empty packets produce no output but still advance g by their duration.
        if (!packets[i].empty()) {
            // Pre-skip samples are subtracted before converting to microseconds.
            const int64_t start = demux::sample_micros(g - q, sample_rate_);
            const int64_t end = demux::sample_micros(g - q + d, sample_rate_);
            Packet p;
            p.data = std::move(packets[i]);
            p.pts = p.dts = sat_add(start, time_offset_);
            p.duration = end - start;
            // trim_end is how far the packet runs past the total length, capped at its duration.
            // Example: end 1.2 s with a total of 1.0 s and a duration of 0.3 s trims 0.2 s.
            if (total_samples_)
                p.trim_end = std::min(std::max<int64_t>(end - demux::sample_micros(*total_samples_, sample_rate_), 0),
                                      p.duration);
            p.track_id = 1;
            p.key_frame = true;
            packets_.push_back(std::move(p));
        }
        g += d;
    }
    // Kept so the next page without a usable granule continues from here.
    running_sample_ = g;
}

}  // namespace slx
