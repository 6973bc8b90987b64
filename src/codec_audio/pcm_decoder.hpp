#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/audio_decoder.hpp"
#include "core/decoder/output_queue.hpp"

namespace slx {

// Little-endian sample layouts of uncompressed audio, by codec name.
enum class PcmFormat : uint8_t { U8 = 0, S16 = 1, S24 = 2, S32 = 3, F32 = 4, F64 = 5 };

// "pcm_u8", "pcm_s16le", "pcm_s24le", "pcm_s32le", "pcm_f32le", "pcm_f64le"; nullopt for any other name.
std::optional<PcmFormat> pcm_format(std::string_view codec);

// Uncompressed audio: one chunk per packet, whole frames only.
class PcmDecoder final : public AudioDecoder {
public:
    PcmDecoder(uint32_t sample_rate, uint16_t channels, PcmFormat format)
        : sample_rate_(sample_rate), channels_(channels), format_(format) {}

    // Never fails: trailing bytes that do not fill a frame are ignored.
    MediaResult<void> decode(const Packet& packet) override;
    MediaResult<std::optional<AudioChunk>> next_chunk() override { return queue_.pop(); }
    void reset() override { queue_.clear(); }

private:
    ChunkQueue queue_;
    uint32_t sample_rate_;
    uint16_t channels_;
    PcmFormat format_;
};

}  // namespace slx
