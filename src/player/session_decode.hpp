#pragma once

// The second and third jobs of an item: they turn the queued packets of the
// chosen audio and video track into PCM chunks and pictures.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/decoder_factory.hpp"
#include "player/jobs.hpp"
#include "player/session_shared.hpp"

namespace slx {

class AudioDecodeJob final : public Job {
public:
    AudioDecodeJob(std::shared_ptr<SessionShared> shared, std::shared_ptr<DecoderFactory> factory);

    // Up to 16 packets a poll; finishes once its stream is absent or disabled.
    Poll poll() override;

    static constexpr int packets_per_poll = 16;
    static constexpr int64_t max_buffered_us = 799'999;

private:
    // A decoder for the selected track; false when the job is done.
    bool make_decoder();
    Poll finish();
    void decode(const Packet& packet);

    std::shared_ptr<SessionShared> shared_;
    std::shared_ptr<DecoderFactory> factory_;
    std::unique_ptr<AudioDecoder> decoder_;
    uint32_t seen_seek_ = 0;
    uint32_t seen_audio_ = 0;
};

class VideoDecodeJob final : public Job {
public:
    VideoDecodeJob(std::shared_ptr<SessionShared> shared, std::shared_ptr<DecoderFactory> factory);

    // One packet or one drain a poll; finishes once its stream is absent or disabled.
    Poll poll() override;

    static constexpr size_t late_skip_packets = 96;
    static constexpr int64_t late_skip_us = 1'500'000;
    static constexpr size_t max_in_flight = 5;

private:
    Poll start();
    Poll disable(const TrackInfo& track, const std::string& reason);
    void reset_decoder();
    void skip_late_packets();
    // Feeds one packet; the reason when the decoder cannot decode the stream at all.
    std::optional<std::string> feed();
    void drain();
    void collect_frames();

    std::shared_ptr<SessionShared> shared_;
    std::shared_ptr<DecoderFactory> factory_;
    std::unique_ptr<VideoDecoder> decoder_;
    uint32_t seen_seek_ = 0;
    bool drained_ = false;
};

}  // namespace slx
