#pragma once

// The audio decoders, chosen by codec name. Every decoder answers through the
// AudioDecoder interface: push a packet with decode(), then pull chunks with
// next_chunk() until it answers nullopt; reset() after a seek.

#include <memory>
#include <span>

#include "core/audio_decoder.hpp"
#include "core/error.hpp"
#include "core/media_types.hpp"

namespace slx::chain {

// Opus decodes at 48 kHz whatever rate the encoder was given.
inline constexpr uint32_t opus_rate = 48000;

// The decoder for a track: PCM, FLAC, Vorbis, AAC, MPEG audio layers 1 to 3
// or Opus. Opus, FLAC and Vorbis come wrapped in an InbandHeaderDecoder, so
// that header packets of a chained Ogg stream switch them to the new link.
MediaResult<std::unique_ptr<AudioDecoder>> new_audio_decoder(const TrackInfo& track);

// FLAC, Vorbis, AAC and MPEG audio over libavcodec, from the track's codec,
// audio parameters and extradata.
MediaResult<std::unique_ptr<AudioDecoder>> new_general_decoder(const TrackInfo& track);

// Opus over libopus, from an OpusHead packet or an MP4 dOps payload. Mono and
// stereo only; the header's output gain is applied, its pre-skip is not.
MediaResult<std::unique_ptr<AudioDecoder>> new_opus_decoder(std::span<const uint8_t> extradata);

// The unwrapped decoder for a track whose codec is "opus", "flac" or "vorbis".
MediaResult<std::unique_ptr<AudioDecoder>> decoder_from_params(const TrackInfo& track);

}  // namespace slx::chain
