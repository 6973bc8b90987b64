#pragma once

// Codec headers that arrive as packets. A chained Ogg stream starts each new
// link with its headers; the reader sends them on the audio track like any
// other packet, and this wrapper switches to a decoder made from them:
//
// - Opus: the link's "OpusHead" packet (19 bytes or more). Its `duration`
//   carries the link's pre-skip in microseconds; that much is dropped from the
//   start of the new decoder's output.
// - FLAC: the Ogg FLAC mapping packet, 0x7F "FLAC" ... "fLaC" and STREAMINFO
//   (51 bytes or more).
// - Vorbis: the identification, comment and setup packets, in that order; the
//   decoder is replaced once the setup packet arrives.
//
// Every other packet goes to the current decoder. Chunks of a new decoder
// carry the new link's rate and channel count. When a header set cannot make
// a decoder, its error is answered and the previous decoder stays.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/audio_decoder.hpp"
#include "core/media_types.hpp"

namespace slx {

class InbandHeaderDecoder final : public AudioDecoder {
public:
    // `track` is an Opus, FLAC or Vorbis track and `inner` the decoder made from it.
    InbandHeaderDecoder(TrackInfo track, std::unique_ptr<AudioDecoder> inner);

    MediaResult<void> decode(const Packet& packet) override;
    MediaResult<std::optional<AudioChunk>> next_chunk() override;
    void reset() override;

private:
    MediaResult<void> collect_vorbis_header(const std::vector<uint8_t>& packet);
    // Replaces the inner decoder by one made from the track as now described.
    MediaResult<void> rebuild();

    TrackInfo track_;
    std::vector<std::vector<uint8_t>> headers_;  // Vorbis headers since the last identification header
    std::unique_ptr<AudioDecoder> inner_;
    int64_t skip_frames_ = 0;
};

namespace chain {

// Vorbis codec configuration as the decoders take it in `extradata`: the byte
// 2, the Xiph-laced lengths of the first two headers, then every header.
std::vector<uint8_t> vorbis_extradata(std::span<const std::vector<uint8_t>> headers);

}  // namespace chain
}  // namespace slx
