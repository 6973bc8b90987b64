#pragma once

// The edit of one file's tags, as a job on the App's file job list: the
// whole file read in slices, then the tags written into a copy and the copy
// proven to read back as the same media, packet for packet, on a worker
// thread, so that a large file never holds up a frame. The copy's bytes or
// the reason go back to the tag-save runner. The job never writes to the disk.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/tag_save.hpp"
#include "host/channel.hpp"
#include "library/scanner/read_jobs.hpp"
#include "player/jobs.hpp"

namespace slx {

class TagEditJob final : public Job {
public:
    // The largest file edited: 256 MiB.
    static constexpr uint64_t max_file_bytes = uint64_t{256} << 20;

    // What writes the tags into the copy; tests put faulty writers in its place.
    using Writer = TagWriteResult (*)(TagFileKind, std::span<const uint8_t>, const TagEdit&);

    TagEditJob(std::unique_ptr<MediaSource> source, std::string file_name, TagEdit edit, TagResults results,
               int64_t expected_duration, uint32_t track_id, Writer writer = tagwrite::write_tags);

    Poll poll() override;

    // Whether the edited file's length agrees with the library's: either
    // unknown (0), or within a fiftieth of the expected length and 100 ms.
    static bool length_agrees(int64_t expected_us, int64_t length_us);

    // The edited bytes, or the reason the file is refused.
    using Outcome = std::variant<std::vector<uint8_t>, std::string>;

private:
    enum class Stage : uint8_t { Reading, Checking };

    Poll finish(Outcome outcome);

    Stage stage_ = Stage::Reading;
    scan::HeadRead read_;
    std::string file_name_;
    TagEdit edit_;
    TagResults results_;
    int64_t expected_duration_;
    uint32_t track_id_;
    Writer writer_;
    // The worker's one answer, while it edits and checks the copy.
    std::optional<Channel<Outcome>::Receiver> checked_;
};

}  // namespace slx
