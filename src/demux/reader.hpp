#pragma once

// The interface every container reader implements behind Demuxer. Readers
// fill their ContainerInfo while they open and keep it unchanged afterwards.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "core/media_types.hpp"
#include "core/tags.hpp"

namespace slx {

struct ContainerInfo {
    std::vector<TrackInfo> tracks;
    std::optional<int64_t> duration;  // microseconds
    MediaTags tags;
    std::vector<Chapter> chapters;  // sorted by start; only MP4 and Matroska fill it
};

class ContainerReader {
public:
    virtual ~ContainerReader() = default;

    // The next packet in file order; nullopt at the end of the stream.
    virtual MediaResult<std::optional<Packet>> read_packet() = 0;

    // Moves the read position near `target_us` and answers the time reached.
    virtual MediaResult<int64_t> seek(int64_t target_us) = 0;

    // Packets of the wanted subtitle tracks with pts in [start_us, end_us],
    // in pts order. Only containers that interleave subtitles have any.
    virtual MediaResult<std::vector<Packet>> subtitle_window(std::span<const uint32_t> track_ids, int64_t start_us,
                                                             int64_t end_us);

    const ContainerInfo& info() const { return info_; }

protected:
    ContainerInfo info_;
};

using ReaderResult = MediaResult<std::unique_ptr<ContainerReader>>;

}  // namespace slx
