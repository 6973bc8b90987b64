#pragma once

// The library's background work between frames: walked folders waiting for
// their scan, the files of the folder being read, the read jobs and the
// lists through which they hand their results back.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demux/media_source.hpp"
#include "library/library.hpp"
#include "library/scan/results.hpp"
#include "library/scan/walk_result.hpp"
#include "player/jobs.hpp"

namespace slx {

enum class ScanPhase : uint8_t { Idle, Reading, Pictures };

struct LibraryWork {
    JobList jobs;
    std::deque<WalkResult> walked;
    std::string scan_folder;  // the name of the folder being scanned, for display
    std::deque<FoundFile> audio_to_read;
    std::shared_ptr<std::vector<AudioReadResult>> found_tracks = std::make_shared<std::vector<AudioReadResult>>();
    std::shared_ptr<std::vector<PictureReadResult>> picture_results =
        std::make_shared<std::vector<PictureReadResult>>();
    uint64_t scan_jobs = 0;
    uint64_t scan_merged = 0;
    uint64_t scan_total = 0;
    uint64_t pictures_total = 0;
    uint64_t pictures_done = 0;
    int64_t last_rebuild = 0;
    int64_t last_rebuild_cost = 0;  // µs the last rebuild took
    uint16_t scan_root = 0;
    bool rebuild_pending = false;
    ScanPhase scan_phase = ScanPhase::Idle;
};

// What a finished folder scan did.
struct ScanSummary {
    uint64_t tracks = 0;
    uint64_t added = 0;
    uint64_t updated = 0;
    uint64_t removed = 0;
    uint64_t unreadable = 0;
};

namespace scan {

// Opens a file for reading, or the system's reason.
using Opener = std::function<std::expected<std::unique_ptr<MediaSource>, std::string>(const std::string& path)>;
// The step's clock, in µs.
using Clock = std::function<int64_t()>;

inline constexpr uint64_t max_read_jobs = 4;
inline constexpr size_t max_waiting_results = 3;
inline constexpr int64_t min_rebuild_interval_us = 400'000;

// One frame of folder scanning: takes the next walked folder when none is
// being scanned, keeps its reads going, hands results to the library until
// `budget_us` has passed (at least one each frame), reads the folder
// pictures and merges. Answers the summary of a scan that ended.
std::optional<ScanSummary> step(Library& library, LibraryWork& work, const Opener& open, const Clock& now,
                                int64_t budget_us);

}  // namespace scan
}  // namespace slx
