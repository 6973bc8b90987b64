#pragma once

// WAV files (RIFF WAVE) and their 64-bit forms RF64 and BW64 carrying
// uncompressed PCM. Packets are blocks of up to 4096 whole sample frames.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "demux/io.hpp"
#include "demux/reader.hpp"

namespace slx {

class WavDemuxer final : public ContainerReader {
public:
    static ReaderResult open(SourceReader reader);

    MediaResult<std::optional<Packet>> read_packet() override;
    MediaResult<int64_t> seek(int64_t target_us) override;

private:
    explicit WavDemuxer(SourceReader reader) : reader_(std::move(reader)) {}
    // Up to `blocks` sample frames at `offset`, as many whole ones as the source still holds.
    MediaResult<std::vector<uint8_t>> read_whole_blocks(uint64_t offset, uint64_t blocks);

    SourceReader reader_;
    uint64_t data_start_ = 0;
    uint64_t data_len_ = 0;    // bytes of whole frames that may be read; all the source's for UINT64_MAX
    uint64_t block_size_ = 1;  // bytes of one sample frame
    uint32_t sample_rate_ = 1;
    uint64_t frame_pos_ = 0;
    // Only a data chunk of size 0 or open-ended may grow with the source.
    bool growable_ = false;
};

namespace wav {

struct PcmLayout {
    std::string_view codec;  // "pcm_s16le" ...
    uint16_t bytes_per_sample = 0;
};

// The PCM codec of a "fmt " chunk. `extension` is the chunk from byte 16 on,
// present only when the chunk held at least 40 bytes.
MediaResult<PcmLayout> codec_name(uint16_t format_tag, uint16_t bits,
                                  std::optional<std::span<const uint8_t>> extension);

}  // namespace wav
}  // namespace slx
