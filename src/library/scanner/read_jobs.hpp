#pragma once

// The scan's reading on the main thread: an audio file's tags and stream,
// a folder picture's bytes, each as a job polled once a frame that publishes
// exactly one record to a list the library step drains.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "demux/media_source.hpp"
#include "library/scan/results.hpp"
#include "player/jobs.hpp"

namespace slx::scan {

// The whole file in slices of at most 4 MiB per poll: none while reading,
// then the bytes (fewer when the file ended before its size) or the error.
// A file larger than the limit is refused before any read.
class HeadRead {
public:
    static constexpr size_t slice_bytes = size_t{4} << 20;

    HeadRead(std::unique_ptr<MediaSource> source, uint64_t limit);
    std::optional<MediaResult<std::vector<uint8_t>>> poll();
    // The file gave fewer bytes than its size said.
    bool ended_early() const { return ended_early_; }

private:
    std::unique_ptr<MediaSource> source_;
    uint64_t limit_;
    std::vector<uint8_t> bytes_;
    size_t filled_ = 0;
    bool sized_ = false;
    bool ended_early_ = false;
};

HeadRead read_head(std::unique_ptr<MediaSource> source, uint64_t limit);

// What a container's header tells of its first audio stream and its tags.
MediaResult<AudioInfo> read_audio_info(std::unique_ptr<MediaSource> source);

using AudioResults = std::shared_ptr<std::vector<AudioReadResult>>;
using PictureResults = std::shared_ptr<std::vector<PictureReadResult>>;

class AudioReadJob final : public Job {
public:
    AudioReadJob(std::unique_ptr<MediaSource> source, FoundFile file, uint16_t root, AudioResults results)
        : source_(std::move(source)), file_(std::move(file)), root_(root), results_(std::move(results)) {}
    Poll poll() override;

private:
    std::unique_ptr<MediaSource> source_;
    FoundFile file_;
    uint16_t root_;
    AudioResults results_;
};

class PictureReadJob final : public Job {
public:
    PictureReadJob(std::unique_ptr<MediaSource> source, std::string folder, uint16_t root, PictureResults results);
    Poll poll() override;

private:
    HeadRead read_;
    std::string folder_;
    uint16_t root_;
    PictureResults results_;
};

}  // namespace slx::scan
