#pragma once

#include <memory>

#include "core/audio_decoder.hpp"
#include "core/error.hpp"
#include "core/media_types.hpp"
#include "core/video_decoder.hpp"

namespace slx {

// Makes decoders for tracks. The application never creates decoders itself:
// the host decides which decoder serves a codec, on which thread it runs and
// when hardware decoding is tried.
class DecoderFactory {
public:
    virtual ~DecoderFactory() = default;

    virtual MediaResult<std::unique_ptr<AudioDecoder>> audio_decoder(const TrackInfo& track) = 0;
    // The decoder does its work on a worker thread of its own.
    virtual MediaResult<std::unique_ptr<VideoDecoder>> video_decoder(const TrackInfo& track) = 0;
    // The decoder runs on the caller's thread.
    virtual MediaResult<std::unique_ptr<VideoDecoder>> video_decoder_inline(const TrackInfo& track) = 0;
};

}  // namespace slx
