#pragma once

// Measures the integrated loudness of one library track for auto-level.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/decoder_factory.hpp"
#include "core/dsp/loudness.hpp"
#include "demux/demuxer.hpp"
#include "demux/media_source.hpp"
#include "player/jobs.hpp"

namespace slx {

struct LoudnessResult {
    uint32_t track_id = 0;
    std::optional<float> lufs;  // absent when nothing could be measured
    bool operator==(const LoudnessResult&) const = default;
};

class LoudnessMeasureJob final : public Job {
public:
    LoudnessMeasureJob(std::unique_ptr<MediaSource> source, std::shared_ptr<DecoderFactory> factory,
                       std::shared_ptr<std::vector<LoudnessResult>> results, uint32_t track_id);

    // Reads and measures until it yields; appends exactly one result when done.
    Poll poll() override;

    static constexpr uint64_t packets_per_yield = 64;
    static constexpr uint64_t frames_per_yield = 16'384;
    static constexpr uint32_t min_meter_rate = 8'000;

private:
    // False at the end of the stream.
    MediaResult<bool> open();
    MediaResult<bool> measure_some();
    // Whether the frame counter asks for a yield.
    bool measure_chunk(const AudioChunk& chunk);
    Poll finish(std::optional<float> lufs);

    std::unique_ptr<MediaSource> source_;
    std::shared_ptr<DecoderFactory> factory_;
    std::shared_ptr<std::vector<LoudnessResult>> results_;
    uint32_t track_id_;
    std::optional<Demuxer> demuxer_;
    TrackInfo track_;
    std::unique_ptr<AudioDecoder> decoder_;
    std::optional<LoudnessMeter> meter_;
    // A packet held back by a yield, decoded on the next poll.
    std::optional<Packet> held_;
    uint64_t packets_ = 0;
    uint64_t frames_since_yield_ = 0;
};

}  // namespace slx
