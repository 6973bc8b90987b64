#pragma once

// The edit of one file's tags, as a job on the App's file job list: on a
// worker thread, so that a large file never holds up a frame, the whole file
// is read, the tags written into a copy and the copy proven to read back as
// the same media, packet for packet, with the tags the edit asks for. The
// job polls for the copy's bytes or the reason and hands them to the
// tag-save runner. It never writes to the disk.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/tag_save.hpp"
#include "demux/media_source.hpp"
#include "host/channel.hpp"
#include "player/jobs.hpp"
#include "tagwrite/read_back.hpp"

namespace slx {

class TagEditJob final : public Job {
public:
    // The largest file edited: 256 MiB.
    static constexpr uint64_t max_file_bytes = uint64_t{256} << 20;

    // What writes the tags into the copy; tests put faulty writers in its place.
    using Writer = tagwrite::Writer;

    TagEditJob(std::unique_ptr<MediaSource> source, std::string file_name, TagEdit edit, TagResults results,
               int64_t expected_duration, uint32_t track_id, Writer writer = tagwrite::write_tags);

    Poll poll() override;

    // Whether the edited file's length agrees with the library's: either
    // unknown (0), or within a fiftieth of the expected length and 100 ms.
    static bool length_agrees(int64_t expected_us, int64_t length_us);

    // The edited bytes, or the reason the file is refused.
    using Outcome = std::variant<std::vector<uint8_t>, std::string>;

private:
    Poll finish(Outcome outcome);

    TagResults results_;
    uint32_t track_id_;
    // The worker's one answer.
    std::optional<Channel<Outcome>::Receiver> edited_;
};

}  // namespace slx
