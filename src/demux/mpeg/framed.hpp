#pragma once

// The reader of bare MPEG audio (layers I to III) and ADTS AAC streams: one
// audio track, one packet per frame, times from the frame number, gapless
// trimming from a LAME tag and seeking through a sparse frame index.

#include <cstdint>
#include <optional>
#include <vector>

#include "demux/mpeg/framed_search.hpp"
#include "demux/reader.hpp"

namespace slx {

class FramedDemuxer final : public ContainerReader {
public:
    // `fast_open` skips the whole-file frame scan that makes durations exact
    // and fills the seek index up front.
    static ReaderResult open(SourceReader reader, FrameFormat format, bool fast_open);

    MediaResult<std::optional<Packet>> read_packet() override;
    MediaResult<int64_t> seek(int64_t target_us) override;

private:
    // One index entry per this many frames.
    static constexpr uint64_t index_step = 16;

    explicit FramedDemuxer(FrameStream stream) : stream_(std::move(stream)) {}

    MediaResult<void> scan_frames();
    void note_frame(uint64_t number, uint64_t pos);
    int64_t frame_time(uint64_t number) const;

    FrameStream stream_;
    std::optional<uint64_t> frame_count_;  // exact, from the open scan
    std::optional<int64_t> gapless_end_;   // where the real audio ends, microseconds
    std::vector<uint64_t> index_;          // entry i: where the search finds frame 16·i
    uint64_t data_start_ = 0;
    uint64_t next_pos_ = 0;
    uint64_t frame_index_ = 0;  // number of the next frame
    int64_t time_offset_ = 0;   // added to every frame time: the encoder delay, negated
    uint32_t sample_rate_ = 0;
    uint32_t samples_per_frame_ = 0;
};

}  // namespace slx
