#pragma once

// The first job of an item: opens the container, publishes what it holds and
// reads packets ahead of playback into the per-stream queues.

#include <memory>
#include <optional>

#include "demux/demuxer.hpp"
#include "demux/media_source.hpp"
#include "player/jobs.hpp"
#include "player/session_shared.hpp"

namespace slx {

class DemuxJob final : public Job {
public:
    DemuxJob(std::unique_ptr<MediaSource> source, std::shared_ptr<SessionShared> shared);

    // Handles at most one packet or one seek per poll; finishes only after a
    // failed open.
    Poll poll() override;

    // Read-ahead bounds.
    static constexpr size_t max_audio_packets = 128;
    static constexpr size_t max_video_packets = 128;
    static constexpr size_t max_video_packets_hungry = 384;
    static constexpr size_t max_queue_bytes = 0x6000000;
    static constexpr int64_t retry_us = 250'000;
    static constexpr int64_t give_up_us = 1'500'000;
    // The warning once reads have failed for give_up_us.
    static constexpr const char* file_ends_early = "The file ends early: playing what is there.";
    static constexpr int64_t subtitle_lookback_us = 20'000'000;

private:
    Poll open();
    void seek(int64_t target);
    bool may_read() const;
    void handle_read(MediaResult<std::optional<Packet>> result);

    std::unique_ptr<MediaSource> source_;
    std::shared_ptr<SessionShared> shared_;
    std::optional<Demuxer> demuxer_;
};

}  // namespace slx
