// FLAC, Vorbis, AAC and MPEG audio through libavcodec.

#include <optional>
#include <string>

#include "codec_audio/chain.hpp"
#include "codec_audio/libav_audio_impl.hpp"
#include "core/decoder/output_queue.hpp"

namespace slx {

namespace {

constexpr size_t streaminfo_offset = 8;
constexpr size_t streaminfo_size = 34;

// `layer` must be 1 to 3; mpeg_layer and the factory only give those values.
MediaResult<LibavAudio> new_mpeg_decoder(const LibavParams& params, int layer) {
    constexpr LibavCodec by_layer[] = {LibavCodec::Mp1, LibavCodec::Mp2, LibavCodec::Mp3};
    return LibavAudio::open(by_layer[layer - 1], params);
}

// The layer an MPEG audio frame header announces; nullopt for the reserved value.
std::optional<int> mpeg_layer(std::span<const uint8_t> data) {
    if (data.size() < 2) return std::nullopt;
    // The two layer bits of the second header byte map inversely, with 3 giving layer 1 and 1
    // giving layer 3. For example, 0xFB gives (0xFB >> 1) & 3 = 1, so layer 3.
    const int bits = (data[1] >> 1) & 3;
    if (bits == 0) return std::nullopt;
    return 4 - bits;
}

// Feeds packets to one libavcodec decoder and queues what it returns. For MPEG audio, it opens a
// new decoder when a packet's header names another layer.
class GeneralAudioDecoder final : public AudioDecoder {
public:
    // `mpeg` holds the parameters to create another decoder with when an MPEG
    // audio stream changes layer; absent for the other codecs.
    GeneralAudioDecoder(std::optional<LibavParams> mpeg, int layer, LibavAudio decoder)
        : mpeg_(std::move(mpeg)), layer_(layer), decoder_(std::move(decoder)) {}

    MediaResult<void> decode(const Packet& packet) override {
        if (mpeg_) {
            const auto layer = mpeg_layer(packet.data);
            // A packet that is too short or names the reserved layer keeps the current decoder. If
            // opening the new one fails, the old decoder and layer_ stay and the error is
            // returned.
            if (layer && *layer != layer_) {
                auto decoder = new_mpeg_decoder(*mpeg_, *layer);
                if (!decoder) return std::unexpected(decoder.error());
                decoder_ = std::move(*decoder);
                layer_ = *layer;
            }
        }
        std::vector<AudioChunk> chunks;
        // Chunks are queued only after a successful call, so a failing packet adds nothing to the
        // queue.
        if (auto decoded = decoder_.decode(packet.data, packet.pts, chunks); !decoded) return decoded;
        for (auto& chunk : chunks) queue_.push(std::move(chunk));
        return {};
    }

    MediaResult<std::optional<AudioChunk>> next_chunk() override { return queue_.pop(); }

    void reset() override {
        // Dropping the queued chunks keeps output from before a seek out of next_chunk().
        queue_.clear();
        decoder_.reset();
    }

private:
    std::optional<LibavParams> mpeg_;
    int layer_;
    ChunkQueue queue_;
    LibavAudio decoder_;
};

}  // namespace

namespace chain {

MediaResult<std::unique_ptr<AudioDecoder>> new_general_decoder(const TrackInfo& track) {
    LibavParams params;
    if (track.audio) {
        params.sample_rate = track.audio->sample_rate;
        params.channels = track.audio->channels;
    }
    if (track.codec == "flac") {
        // The marker (or the dfLa version and flags), the block header, then STREAMINFO.
        const auto& x = track.extradata;
        // Byte 4 is the block header's type with its last-block flag masked off. Only type 0,
        // STREAMINFO, passes, and 42 bytes are the least that hold it.
        if (x.size() < streaminfo_offset + streaminfo_size || (x[4] & 0x7F) != 0)
            return fail_invalid("FLAC stream without STREAMINFO");
        params.extradata.assign(x.begin() + streaminfo_offset, x.begin() + streaminfo_offset + streaminfo_size);
    } else {
        params.extradata = track.extradata;
    }

    std::optional<LibavCodec> codec;
    int layer = 0;
    if (track.codec == "aac") codec = LibavCodec::Aac;
    if (track.codec == "flac") codec = LibavCodec::Flac;
    if (track.codec == "vorbis") codec = LibavCodec::Vorbis;
    if (track.codec == "mp1") codec = LibavCodec::Mp1, layer = 1;
    if (track.codec == "mp2") codec = LibavCodec::Mp2, layer = 2;
    if (track.codec == "mp3") codec = LibavCodec::Mp3, layer = 3;
    if (!codec) return fail_unsupported("audio codec `" + track.codec + "`");

    auto decoder = LibavAudio::open(*codec, params);
    if (!decoder) return std::unexpected(decoder.error());
    std::optional<LibavParams> mpeg;
    // Only the MPEG layers keep their parameters for opening a new decoder. For the other codecs,
    // layer stays 0 and mpeg_ is absent, so decode never reads packet headers.
    if (layer != 0) mpeg = std::move(params);
    return std::make_unique<GeneralAudioDecoder>(std::move(mpeg), layer, std::move(*decoder));
}

}  // namespace chain
}  // namespace slx
