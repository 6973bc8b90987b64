#pragma once

// The scan's video work on the main thread: a video file's header read, and
// its poster, the first frame decoded after a seek to at most 60 s, made
// small. Each job publishes exactly one record.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/decoder_factory.hpp"
#include "demux/demuxer.hpp"
#include "library/scan/results.hpp"
#include "player/jobs.hpp"

namespace slx::scan {

using VideoResults = std::shared_ptr<std::vector<VideoReadResult>>;
using PosterResults = std::shared_ptr<std::vector<PosterResult>>;

// A poster fits this square.
inline constexpr uint32_t poster_box = 320;

// What a container's header tells of its first video stream.
MediaResult<VideoInfo> read_video_info(std::unique_ptr<MediaSource> source);

// Where the poster is taken from a video of d µs (d ≤ 0: unknown); none
// means from the start.
std::optional<int64_t> poster_time(int64_t duration);

// The frame as an RGB thumbnail fitting the poster box; black where the
// frame does not convert.
Thumb make_poster(const VideoFrame& frame);

class VideoReadJob final : public Job {
public:
    VideoReadJob(std::unique_ptr<MediaSource> source, FoundFile file, uint16_t root, VideoResults results)
        : source_(std::move(source)), file_(std::move(file)), root_(root), results_(std::move(results)) {}
    Poll poll() override;

private:
    std::unique_ptr<MediaSource> source_;
    FoundFile file_;
    uint16_t root_;
    VideoResults results_;
};

class PosterJob final : public Job {
public:
    static constexpr uint64_t max_packets = 600;
    static constexpr uint64_t packets_per_yield = 16;
    static constexpr uint64_t max_waits = 2000;

    PosterJob(std::unique_ptr<MediaSource> source, uint32_t id, std::shared_ptr<DecoderFactory> factory,
              PosterResults results)
        : source_(std::move(source)), factory_(std::move(factory)), results_(std::move(results)), id_(id) {}
    Poll poll() override;

private:
    enum class State : uint8_t { Opening, Reading, Yielded, Waiting };

    // Opens, seeks and makes the decoder; false when no poster can come.
    bool open();
    // One step of reading and decoding; a frame, or none with whether to go on.
    Poll read_some();
    Poll finish(std::optional<Thumb> poster);

    std::unique_ptr<MediaSource> source_;
    std::shared_ptr<DecoderFactory> factory_;
    PosterResults results_;
    std::optional<Demuxer> demuxer_;
    std::unique_ptr<VideoDecoder> decoder_;
    std::optional<Packet> held_;  // the packet a yield put off sending
    uint64_t packets_ = 0;
    uint64_t waits_ = 0;
    uint32_t track_id_ = 0;
    uint32_t id_;
    State state_ = State::Opening;
};

}  // namespace slx::scan
