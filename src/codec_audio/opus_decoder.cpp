// Opus through libopus: mono or stereo at 48 kHz.

#include <opus.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "codec_audio/chain.hpp"
#include "core/arith.hpp"
#include "core/decoder/output_queue.hpp"

namespace slx {

namespace {

// 120 ms at 48 kHz: the longest Opus packet.
constexpr int max_frames = 5760;
// 2.5 ms: the shortest Opus frame, and the unit in which libopus conceals.
constexpr int min_frames = 120;

struct FreeOpus {
    void operator()(::OpusDecoder* state) const { opus_decoder_destroy(state); }
};
using OpusState = std::unique_ptr<::OpusDecoder, FreeOpus>;

struct OpusHeader {
    uint8_t channels = 0;
    int16_t gain = 0;  // 1/256 dB
    uint8_t mapping_family = 0;
};

// An OpusHead packet (little-endian) or the payload of an MP4 dOps box (big-endian).
MediaResult<OpusHeader> parse_header(std::span<const uint8_t> bytes) {
    const bool opus_head = bytes.size() >= 8 && std::memcmp(bytes.data(), "OpusHead", 8) == 0;
    if (bytes.size() < (opus_head ? 19u : 11u)) return fail_invalid("bad Opus header");
    OpusHeader header;
    if (opus_head) {
        header.channels = bytes[9];
        header.gain = static_cast<int16_t>(bytes[16] | (bytes[17] << 8));
        header.mapping_family = bytes[18];
    } else {
        header.channels = bytes[1];
        header.gain = static_cast<int16_t>((bytes[8] << 8) | bytes[9]);
        header.mapping_family = bytes[10];
    }
    return header;
}

std::string opus_error_text(int code) { return opus_strerror(code); }

// A fresh libopus state at 48 kHz with the header's output gain.
MediaResult<OpusState> open_opus(bool stereo, int32_t gain) {
    int error = OPUS_OK;
    OpusState state(opus_decoder_create(chain::opus_rate, stereo ? 2 : 1, &error));
    if (error != OPUS_OK || !state) return fail_invalid("opus: " + opus_error_text(error));
    if (gain != 0) {
        if (const int rc = opus_decoder_ctl(state.get(), OPUS_SET_GAIN(gain)); rc != OPUS_OK)
            return fail_invalid("opus gain: " + opus_error_text(rc));
    }
    return state;
}

class OpusDecoder final : public AudioDecoder {
public:
    OpusDecoder(OpusState state, int32_t gain, bool stereo) : state_(std::move(state)), gain_(gain), stereo_(stereo) {}

    MediaResult<void> decode(const Packet& packet) override {
        const int channels = stereo_ ? 2 : 1;
        AudioChunk chunk;
        chunk.samples.assign(static_cast<size_t>(max_frames * channels), 0.0f);
        // An empty packet stands for a lost one: the decoder conceals as much
        // as the packet would have held. That is its duration when the
        // container tells it, else the length of the packet before it.
        const bool lost = packet.data.empty();
        if (packet.data.size() > INT32_MAX) return fail_invalid("opus: " + opus_error_text(OPUS_INVALID_PACKET));
        int capacity = max_frames;
        if (lost) {
            capacity = last_frames_;
            if (packet.duration > 0) {
                constexpr int64_t unit = 1'000'000 * int64_t{min_frames};  // microseconds x Hz
                const int64_t units = sat_add(sat_mul(packet.duration, int64_t{chain::opus_rate}), unit / 2) / unit;
                capacity = static_cast<int>(std::clamp<int64_t>(units, 1, max_frames / min_frames)) * min_frames;
            }
        }
        const int frames =
            opus_decode_float(state_.get(), lost ? nullptr : packet.data.data(),
                              static_cast<opus_int32>(packet.data.size()), chunk.samples.data(), capacity, 0);
        if (frames < 0) return fail_invalid("opus: " + opus_error_text(frames));
        if (frames == 0) return {};
        last_frames_ = frames;
        chunk.samples.resize(static_cast<size_t>(frames * channels));
        chunk.sample_rate = chain::opus_rate;
        chunk.channels = static_cast<uint16_t>(channels);
        chunk.pts = packet.pts;
        queue_.push(std::move(chunk));
        return {};
    }

    MediaResult<std::optional<AudioChunk>> next_chunk() override { return queue_.pop(); }

    void reset() override {
        queue_.clear();
        // Should a fresh state fail, decoding carries on with the old one.
        if (auto state = open_opus(stereo_, gain_)) state_ = std::move(*state);
    }

private:
    OpusState state_;
    ChunkQueue queue_;
    int32_t gain_;
    bool stereo_;
    // Frames of the last packet decoded; before the first, the usual 20 ms.
    int last_frames_ = 960;
};

}  // namespace

namespace chain {

MediaResult<std::unique_ptr<AudioDecoder>> new_opus_decoder(std::span<const uint8_t> extradata) {
    const auto header = parse_header(extradata);
    if (!header) return std::unexpected(header.error());
    if (header->mapping_family != 0 || (header->channels != 1 && header->channels != 2))
        return fail_unsupported("Opus multistream / more than 2 channels");
    const bool stereo = header->channels == 2;
    auto state = open_opus(stereo, header->gain);
    if (!state) return std::unexpected(state.error());
    return std::make_unique<OpusDecoder>(std::move(*state), header->gain, stereo);
}

}  // namespace chain
}  // namespace slx
