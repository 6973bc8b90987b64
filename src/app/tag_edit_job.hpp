#pragma once

// The edit of one file's tags, as a job on the App's file job list: the
// whole file read in slices, the tags written into a copy, and the copy
// proven to read back as the same media, packet for packet, before its bytes
// go back to the tag-save runner. The job never writes to the disk.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/tag_save.hpp"
#include "demux/demuxer.hpp"
#include "library/scanner/read_jobs.hpp"
#include "player/jobs.hpp"

namespace slx {

class TagEditJob final : public Job {
public:
    // The largest file edited: 256 MiB.
    static constexpr uint64_t max_file_bytes = uint64_t{256} << 20;
    // One poll compares at most this many packets, or for about this long.
    static constexpr int packets_per_poll = 2000;
    static constexpr int64_t compare_budget_us = 4000;

    // What writes the tags into the copy; tests put faulty writers in its place.
    using Writer = TagWriteResult (*)(TagFileKind, std::span<const uint8_t>, const TagEdit&);

    TagEditJob(std::unique_ptr<MediaSource> source, std::string file_name, TagEdit edit, TagResults results,
               int64_t expected_duration, uint32_t track_id, Writer writer = tagwrite::write_tags);

    Poll poll() override;

    // Whether the edited file's length agrees with the library's: either
    // unknown (0), or within a fiftieth of the expected length and 100 ms.
    static bool length_agrees(int64_t expected_us, int64_t length_us);

private:
    enum class Stage : uint8_t { Reading, Comparing };

    // Each answers the reason the file is refused, or none to go on.
    std::optional<std::string> edit(std::vector<uint8_t> file);
    std::optional<std::string> compare_packets(bool& done);
    std::optional<std::string> check_length() const;
    Poll finish(std::variant<std::vector<uint8_t>, std::string> outcome);

    Stage stage_ = Stage::Reading;
    scan::HeadRead read_;
    std::string file_name_;
    TagEdit edit_;
    TagResults results_;
    int64_t expected_duration_;
    uint32_t track_id_;
    Writer writer_;
    // The file as read and as edited, each read back by a demuxer in place.
    std::shared_ptr<std::vector<uint8_t>> edited_;
    std::optional<Demuxer> original_reader_;
    std::optional<Demuxer> edited_reader_;
};

}  // namespace slx
