#pragma once

// The reader of native FLAC files: one audio track, one packet per frame,
// times from the frame headers, seeking through the seek table or by
// bisection over the file.

#include <cstdint>
#include <optional>
#include <vector>

#include "demux/flac/flac_frame.hpp"
#include "demux/flac/flac_metadata.hpp"
#include "demux/reader.hpp"
#include "demux/tail_view.hpp"

namespace slx {

class FlacDemuxer final : public ContainerReader {
public:
    static ReaderResult open(SourceReader reader);

    MediaResult<std::optional<Packet>> read_packet() override;
    MediaResult<int64_t> seek(int64_t target_us) override;

private:
    struct FoundHeader {
        uint64_t pos = 0;
        FlacFrameHeader header;
    };

    FlacDemuxer(SourceReader reader, FlacMetadata meta, FlacBlocking blocking, uint64_t sample_rate);

    // The next valid frame header at or after `pos` and before `end`.
    MediaResult<std::optional<FoundHeader>> next_frame(uint64_t pos, std::optional<uint64_t> end);
    // The duration the last frame header gives, for files whose STREAMINFO
    // does not count their samples.
    std::optional<int64_t> duration_from_last_frame();
    MediaResult<FoundHeader> bisect(uint64_t target_sample);
    int64_t sample_time(uint64_t sample) const;

    SourceReader reader_;
    ReadBuffer buffer_;
    std::vector<SeekPoint> seek_points_;
    FlacBlocking blocking_;
    uint64_t sample_rate_ = 0;
    uint64_t data_start_ = 0;
    uint64_t read_pos_ = 0;
};

// The name the reader goes by elsewhere.
using FlacState = FlacDemuxer;

}  // namespace slx
