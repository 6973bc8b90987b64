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
#include <string_view>
#include <utility>
#include <vector>

#include "core/decoder_factory.hpp"
#include "demux/media_source.hpp"
#include "library/library.hpp"
#include "library/scan/results.hpp"
#include "library/scan/walk_result.hpp"
#include "player/jobs.hpp"
#include "player/measure.hpp"

namespace slx {

enum class ScanPhase : uint8_t { Idle, Reading, Pictures };

// (library id, file path) of a video waiting for its poster or a track
// waiting for its loudness.
using WorkItem = std::pair<uint32_t, std::string>;

// A queue of background work with its progress since it was made.
struct WorkQueue {
    std::deque<WorkItem> items;
    uint64_t queued = 0;
    uint64_t done = 0;
    uint64_t unsaved = 0;
};

// The scan of one walked folder: made afresh when it starts and dropped
// whole when it stops, so no figure of an earlier scan lingers. An ended
// scan keeps its figures until the next one starts.
struct FolderScan {
    JobList jobs;
    std::shared_ptr<std::vector<AudioReadResult>> found_tracks = std::make_shared<std::vector<AudioReadResult>>();
    std::shared_ptr<std::vector<VideoReadResult>> found_videos = std::make_shared<std::vector<VideoReadResult>>();
    std::shared_ptr<std::vector<PictureReadResult>> picture_results =
        std::make_shared<std::vector<PictureReadResult>>();
    std::deque<FoundFile> audio_to_read;
    std::deque<FoundFile> video_to_read;
    std::string folder;                 // its name, for display
    std::vector<std::string> unlisted;  // folders below it that could not be listed
    std::string first_denied;           // its first file refused for lack of permission
    uint64_t denied = 0;                // its files refused for lack of permission
    uint64_t running_jobs = 0;
    uint64_t merged = 0;
    uint64_t total = 0;
    uint64_t pictures_total = 0;
    uint64_t pictures_done = 0;
    int64_t last_rebuild = 0;
    uint16_t root = 0;
    // Folders removed, in order, while reads begun before were in flight: a
    // result names its folder by its index when its read began.
    std::vector<uint16_t> removed_roots;
    bool rebuild_pending = false;
    ScanPhase phase = ScanPhase::Idle;
};

struct LibraryWork {
    FolderScan scan;
    JobList background;  // the poster and measuring jobs, apart from the scan's
    std::deque<WalkResult> walked;
    std::vector<std::string> refused;      // a line for each walked folder the full library did not take
    std::vector<std::string> unavailable;  // the name of each walked folder that could not be scanned
    std::optional<WorkQueue> posters;      // absent when no poster work is under way
    std::optional<WorkQueue> loudness;     // absent when no measuring is under way
    std::shared_ptr<std::vector<PosterResult>> poster_results = std::make_shared<std::vector<PosterResult>>();
    std::shared_ptr<std::vector<LoudnessResult>> loudness_results = std::make_shared<std::vector<LoudnessResult>>();
    uint64_t poster_jobs = 0;
    int64_t last_rebuild_cost = 0;             // µs the last rebuild took
    std::shared_ptr<DecoderFactory> decoders;  // without it no poster or loudness work is queued
    uint64_t loudness_jobs = 0;

    // Adds the videos to the poster queue, or the tracks to the loudness
    // queue: a new queue takes the list as it is, an existing one only the
    // ids it does not hold. Nothing without decoders or items.
    void queue_posters(std::vector<WorkItem> items) { queue(posters, std::move(items)); }
    void queue_loudness(std::vector<WorkItem> items) { queue(loudness, std::move(items)); }

private:
    void queue(std::optional<WorkQueue>& queue, std::vector<WorkItem> items);
};

// What a finished folder scan did.
struct ScanSummary {
    uint64_t tracks = 0;
    uint64_t added = 0;
    uint64_t updated = 0;
    uint64_t removed = 0;
    uint64_t unreadable = 0;  // damaged or of an unknown kind
    uint64_t denied = 0;      // refused for lack of permission
    std::string first_denied{};
    std::vector<std::string> unlisted{};  // folders below the scanned one that could not be listed
};

// Why a file did not open: the system's reason, and whether it was refused
// for lack of permission.
struct OpenFailure {
    std::string reason;
    bool denied = false;
};

namespace scan {

// Opens a file for reading, or says why it did not open.
using Opener = std::function<std::expected<std::unique_ptr<MediaSource>, OpenFailure>(const std::string& path)>;
// The step's clock, in µs.
using Clock = std::function<int64_t()>;

inline constexpr uint64_t max_read_jobs = 4;
inline constexpr size_t max_waiting_results = 3;
inline constexpr int64_t min_rebuild_interval_us = 400'000;

// Results between two saves of the background work.
inline constexpr uint64_t posters_per_save = 10;
inline constexpr uint64_t loudness_per_save = 25;

// What a frame of background work asks of the caller.
enum class BackgroundOutcome : uint8_t { Working, Save, Finished };

// One frame of poster work: one job at a time, polled until it is done or
// `budget_us` has passed, its results applied. Save after every tenth
// result; Finished (save too) when the queue ran out, which removes it.
// A job started before its queue was dropped is still polled, and its
// result applied and saved.
BackgroundOutcome poster_step(Library& library, LibraryWork& work, const Opener& open, const Clock& now,
                              int64_t budget_us);
// The same for loudness measuring, saving after every 25th result.
BackgroundOutcome loudness_step(Library& library, LibraryWork& work, const Opener& open, const Clock& now,
                                int64_t budget_us);

// One frame of folder scanning: takes the next walked folder when none is
// being scanned, keeps its reads going, hands results to the library until
// `budget_us` has passed (at least one each frame), reads the folder
// pictures and merges. Answers the summary of a scan that ended. A walked
// folder that was missing or not listed, or that came back empty while the
// library holds its tracks, is not scanned: its name joins `unavailable`.
std::optional<ScanSummary> step(Library& library, LibraryWork& work, const Opener& open, const Clock& now,
                                int64_t budget_us);

// Removes the library folder with the key and everything in it, with its
// part of the work under way: its waiting walks are dropped and its scan
// stops; the scan of another folder goes on under that folder's new index.
// Reads in flight are left to end in later frames: their results follow the
// removal as they arrive, those of the removed folder dropped.
void remove_folder(Library& library, LibraryWork& work, std::string_view key);

}  // namespace scan
}  // namespace slx
