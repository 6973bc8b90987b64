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
    static constexpr size_t MAX_AUDIO_PACKETS = 128;
    static constexpr size_t MAX_VIDEO_PACKETS = 128;
    static constexpr size_t MAX_VIDEO_PACKETS_HUNGRY = 384;
    static constexpr size_t MAX_QUEUE_BYTES = 0x6000000;
    static constexpr int64_t RETRY_US = 250'000;
    static constexpr int64_t GIVE_UP_US = 1'500'000;
    // The warning once reads have failed for GIVE_UP_US.
    static constexpr const char* FILE_ENDS_EARLY = "The file ends early: playing what is there.";
    static constexpr int64_t SUBTITLE_LOOKBACK_US = 20'000'000;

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
