#pragma once

// Loads a subtitle side file that was added to the playing item.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "demux/media_source.hpp"
#include "player/jobs.hpp"
#include "player/session_shared.hpp"

namespace slx {

class SubtitleLoadJob final : public Job {
public:
    SubtitleLoadJob(std::unique_ptr<MediaSource> source, std::string name, std::shared_ptr<SessionShared> shared,
                    uint32_t track_id);

    // One read a poll; ready once the cues are in their track.
    Poll poll() override;

    static constexpr size_t read_size = 65'536;
    // Reading stops once more than this has been read.
    static constexpr size_t max_bytes = 0x7F'FFFF;

private:
    void store();

    std::unique_ptr<MediaSource> source_;
    std::string name_;
    std::shared_ptr<SessionShared> shared_;
    uint32_t track_id_;
    std::vector<uint8_t> data_;
};

}  // namespace slx
