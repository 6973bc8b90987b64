/*
 * Wraps an audio decoder and intercepts codec header packets that arrive in band, rebuilding the
 * inner decoder from the parameters they carry. decode checks each packet against the Opus, Ogg
 * FLAC and Vorbis header layouts for the track's codec, updates track_ and calls rebuild; any
 * other packet goes to inner_. next_chunk drains inner_ and, after an Opus header, trims the
 * pending pre-skip from the front of its output. vorbis_extradata packs the collected Vorbis
 * headers into the configuration that rebuild hands on.
 */
#include "codec_audio/inband_header_decoder.hpp"

#include <algorithm>
#include <cstring>

#include "codec_audio/chain.hpp"
#include "core/arith.hpp"

namespace slx {

namespace {

// Below these sizes a packet is never taken as a header; they also keep the fixed-offset reads
// below in range, such as data[9] for Opus, data[29] for FLAC and identification[15] for Vorbis.
constexpr size_t opus_head_min = 19;
constexpr size_t ogg_flac_head_min = 51;
constexpr size_t vorbis_header_min = 7;
constexpr size_t vorbis_identification_min = 30;

// The size test comes first, so memcmp never reads past the end of data.
bool starts_with(const std::vector<uint8_t>& data, size_t offset, const char* magic) {
    const size_t n = std::strlen(magic);
    return data.size() >= offset + n && std::memcmp(data.data() + offset, magic, n) == 0;
}

// Xiph lacing writes one 255 per full 255 bytes and then the remainder, so 300 gives 255, 45 and
// exactly 255 gives 255, 0.
void append_lacing(std::vector<uint8_t>& out, size_t length) {
    out.insert(out.end(), length / 255, uint8_t{255});
    out.push_back(static_cast<uint8_t>(length % 255));
}

}  // namespace

InbandHeaderDecoder::InbandHeaderDecoder(TrackInfo track, std::unique_ptr<AudioDecoder> inner)
    : track_(std::move(track)), inner_(std::move(inner)) {
    track_.kind = TrackKind::Audio;
}

MediaResult<void> InbandHeaderDecoder::decode(const Packet& packet) {
    const auto& data = packet.data;
    if (track_.codec == "opus" && data.size() >= opus_head_min && starts_with(data, 0, "OpusHead")) {
        track_.audio = AudioParams{chain::opus_rate, data[9]};
        track_.extradata = data;
        if (auto rebuilt = rebuild(); !rebuilt) return rebuilt;
        // Pre-skip arrives in microseconds; at 48 frames per millisecond, 6500 µs gives 312
        // frames. A negative duration counts as 0, and this line runs only once rebuild has
        // succeeded.
        skip_frames_ = sat_mul(std::max<int64_t>(packet.duration, 0), int64_t{48}) / 1000;
        return {};
    }
    if (track_.codec == "flac" && data.size() >= ogg_flac_head_min && data[0] == 0x7F && starts_with(data, 1, "FLAC")) {
        // STREAMINFO starts at 17: the rate is the top 20 bits of its bytes 10..12.
        const uint32_t rate = (uint32_t{data[27]} << 12) | (uint32_t{data[28]} << 4) | (data[29] >> 4);
        const auto channels = static_cast<uint16_t>(((data[29] >> 1) & 7) + 1);
        track_.audio = AudioParams{rate, channels};
        // Extradata keeps bytes 9..50, from the "fLaC" signature through the end of STREAMINFO.
        track_.extradata.assign(data.begin() + 9, data.begin() + ogg_flac_head_min);
        return rebuild();
    }
    // An odd first byte followed by "vorbis" marks a header; such packets never reach inner_.
    if (track_.codec == "vorbis" && data.size() >= vorbis_header_min && (data[0] & 1) != 0 &&
        starts_with(data, 1, "vorbis"))
        return collect_vorbis_header(data);
    return inner_->decode(packet);
}

MediaResult<void> InbandHeaderDecoder::collect_vorbis_header(const std::vector<uint8_t>& packet) {
    // An identification header starts a new set and discards any partial one.
    if (packet[0] == 1) headers_.clear();
    headers_.push_back(packet);
    // Only a setup header (type 5) with at least three headers collected triggers the switch;
    // earlier headers just accumulate.
    if (packet[0] != 5 || headers_.size() < 3) return {};
    const auto& identification = headers_.front();
    if (identification.size() < vorbis_identification_min) return fail_invalid("short Vorbis identification header");
    // The rate is the little-endian 32-bit field at bytes 12..15 and the channel count is byte 11;
    // a top byte of 0x80 gives 2^31 Hz or more.
    const uint32_t rate = identification[12] | (uint32_t{identification[13]} << 8) |
                          (uint32_t{identification[14]} << 16) | (uint32_t{identification[15]} << 24);
    track_.audio = AudioParams{rate, identification[11]};
    track_.extradata = chain::vorbis_extradata(headers_);
    headers_.clear();
    return rebuild();
}

MediaResult<void> InbandHeaderDecoder::rebuild() {
    auto decoder = chain::decoder_from_params(track_);
    // On failure inner_ is left as it was, so the previous decoder keeps decoding.
    if (!decoder) return std::unexpected(decoder.error());
    inner_ = std::move(*decoder);
    return {};
}

MediaResult<std::optional<AudioChunk>> InbandHeaderDecoder::next_chunk() {
    for (;;) {
        auto next = inner_->next_chunk();
        // Errors, the end of output and the case with no pending skip all pass straight through.
        if (!next || !*next || skip_frames_ < 1) return next;
        AudioChunk& chunk = **next;
        const size_t channels = std::max<size_t>(chunk.channels, 1);
        const size_t frames = chunk.samples.size() / channels;
        const size_t skipped = std::min(frames, static_cast<size_t>(skip_frames_));
        skip_frames_ -= static_cast<int64_t>(skipped);
        const size_t dropped = skipped * channels;
        // A chunk that lies wholly inside the skip, or is empty, is dropped and the next one is
        // fetched: 1200 frames drop a 960-frame chunk, then 240 frames of the next.
        if (chunk.samples.empty() || dropped == chunk.samples.size()) continue;
        if (dropped > 0) {
            chunk.samples.erase(chunk.samples.begin(), chunk.samples.begin() + static_cast<ptrdiff_t>(dropped));
            const int64_t rate = std::max<int64_t>(chunk.sample_rate, 1);
            // pts moves forward by the dropped time, so 240 frames at 48000 Hz add 5000 µs. The
            // rate is floored at 1 so the division never divides by zero.
            chunk.pts = sat_add(chunk.pts, sat_mul(static_cast<int64_t>(skipped), int64_t{1'000'000}) / rate);
        }
        return next;
    }
}

void InbandHeaderDecoder::reset() {
    // A pending pre-skip is forgotten, so output after a reset is not trimmed.
    skip_frames_ = 0;
    inner_->reset();
}

namespace chain {

std::vector<uint8_t> vorbis_extradata(std::span<const std::vector<uint8_t>> headers) {
    // The leading byte is 2; only the lengths of the first two headers are laced, and the last
    // header gets no length.
    std::vector<uint8_t> out{2};
    for (size_t i = 0; i < 2 && i < headers.size(); ++i) append_lacing(out, headers[i].size());
    for (const auto& header : headers) out.insert(out.end(), header.begin(), header.end());
    return out;
}

}  // namespace chain
}  // namespace slx
