#pragma once

// A thin owner of one libavcodec audio decoder: create, decode a packet into
// interleaved float chunks, reset. Keeps libavcodec out of every other header.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "core/media_types.hpp"

struct AVCodecContext;
struct AVPacket;
struct AVFrame;

namespace slx::libav {
struct Api;
}

namespace slx {

enum class LibavCodec : uint8_t { Aac, Mp1, Mp2, Mp3, Flac, Vorbis };

// What a decoder is created with; kept to create another one when an MPEG
// audio stream changes layer.
struct LibavParams {
    uint32_t sample_rate = 0;  // 0: unknown
    uint16_t channels = 0;     // 0: unknown
    std::vector<uint8_t> extradata;
};

class LibavAudio {
public:
    static MediaResult<LibavAudio> open(LibavCodec codec, const LibavParams& params);

    // Decodes one packet and appends a chunk per decoded buffer: the first at
    // `pts`, each further one after the frames before it. A buffer whose rate
    // is outside 1..768,000 Hz is invalid data. On an error nothing is appended.
    MediaResult<void> decode(std::span<const uint8_t> data, int64_t pts, std::vector<AudioChunk>& out);
    void reset();

private:
    struct Free {
        const libav::Api* av;
        void operator()(AVCodecContext* p) const;
        void operator()(AVPacket* p) const;
        void operator()(AVFrame* p) const;
    };

    const libav::Api* av_ = nullptr;
    LibavCodec codec_ = LibavCodec::Aac;
    std::unique_ptr<AVCodecContext, Free> context_;
    std::unique_ptr<AVPacket, Free> packet_;
    std::unique_ptr<AVFrame, Free> frame_;
};

// A decoded buffer of any sample layout, interleaved as floats and appended
// to `out`. Answers false for a sample layout it does not know.
bool append_interleaved(const AVFrame& frame, std::vector<float>& out);

namespace chain {

// A libavcodec error code as a MediaError: features the library does not
// implement are Unsupported, everything else InvalidData.
MediaError map_decoder_error(int code);

}  // namespace chain
}  // namespace slx
