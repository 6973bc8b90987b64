/*
 * Drives a folder scan one frame at a time through the `FolderScan` held in `LibraryWork`. `step`
 * starts the next walked folder when idle, then in the Reading phase opens files as read jobs
 * within the job and waiting-result limits, polls the jobs, and hands their results to the library
 * until the frame's deadline. When nothing is queued, running or waiting, it starts the
 * folder-picture reads, and once those are all counted `finish` merges the index and returns the
 * summary. Jobs are polled before `settle_removals`, which acts only when none are running;
 * `root_now` maps each result's folder index to its current one.
 */
#include <algorithm>
#include <utility>

#include "library/scan/scan.hpp"
#include "library/scanner/read_jobs.hpp"
#include "library/scanner/video_jobs.hpp"
#include "library/work/folder_removals_impl.hpp"
#include "library/work/library_work.hpp"

namespace slx::scan {
namespace {

// Pops walked folders until one yields a plan; refused and unavailable folders are recorded and
// skipped, and true is returned only when a scan has begun in the Reading phase.
bool start(Library& library, LibraryWork& work, int64_t now) {
    while (!work.walked.empty()) {
        WalkResult walk = std::move(work.walked.front());
        work.walked.pop_front();
        if (refuses_new_folder(library, walk)) {
            work.refused.push_back(refused_folder_text(walk));
            continue;
        }
        auto plan = collect_found(library, walk);
        if (!plan) {
            // A missing or empty folder keeps what it has.
            work.unavailable.push_back(walk.name);
            continue;
        }
        // Resetting clears every counter and result list left by the previous scan.
        work.scan = FolderScan{};
        FolderScan& scan = work.scan;
        scan.root = plan->root;
        scan.folder = walk.name;
        scan.unlisted = std::move(walk.unlisted);
        scan.audio_to_read.assign(plan->audio.begin(), plan->audio.end());
        scan.video_to_read.assign(plan->video.begin(), plan->video.end());
        scan.total = plan->audio.size() + plan->video.size();
        scan.last_rebuild = now;
        // A pending rebuild at the start lets `rebuild_when_due` run once the interval has passed.
        scan.rebuild_pending = true;
        scan.phase = ScanPhase::Reading;
        return true;
    }
    return false;
}

// Results read but not yet handed over; bounding this keeps jobs from piling results faster than
// frames merge them.
size_t waiting(const FolderScan& scan) { return scan.found_tracks->size() + scan.found_videos->size(); }

// Starts reads of the queue's files while the job and waiting-result limits
// allow; a file that does not open becomes a Host error record at once.
template <class Job, class Result>
void start_reads_of(FolderScan& scan, std::deque<FoundFile>& files, const std::shared_ptr<std::vector<Result>>& results,
                    const Opener& open) {
    while (scan.running_jobs < max_read_jobs && !files.empty() && waiting(scan) <= max_waiting_results) {
        FoundFile file = std::move(files.front());
        files.pop_front();
        auto source = open(file.path);
        if (!source) {
            // The post-increment is zero only for the first denied file, so `first_denied` keeps
            // that one.
            if (source.error().denied && scan.denied++ == 0) scan.first_denied = file.relative;
            results->push_back(
                {std::move(file), scan.root, std::unexpected(MediaError::host(std::move(source.error().reason)))});
            continue;
        }
        // The count is approximate until the next `poll_all` replaces it with the true number
        // still running.
        scan.jobs.push(std::make_unique<Job>(std::move(*source), std::move(file), scan.root, results));
        ++scan.running_jobs;
    }
}

// Hands the list's results to the library until the deadline, at least one
// each frame; what is left goes back in front of anything a job added since.
template <class Result, class Put>
void hand_over(FolderScan& scan, std::vector<Result>& list, const Clock& now, int64_t deadline, Put&& put) {
    // The list is taken out whole so the leftovers can go back ahead of later results: with 5
    // waiting and the deadline passed after 2, the other 3 stay first in line.
    std::vector<Result> results = std::exchange(list, {});
    size_t handed = 0;
    for (; handed < results.size(); ++handed) {
        // The `handed > 0` test lets one result through even when the deadline has already passed.
        if (handed > 0 && now() > deadline) break;
        put(results[handed]);
        ++scan.merged;
        scan.rebuild_pending = true;
    }
    list.insert(list.begin(), std::make_move_iterator(results.begin() + handed),
                std::make_move_iterator(results.end()));
}

// A picture that does not open still gets a result with no bytes, so `pictures_done` can reach
// `pictures_total`.
void start_pictures(Library& library, FolderScan& scan, const Opener& open) {
    const std::vector<ArtRead> reads = library.pending_art_reads();
    scan.pictures_total = reads.size();
    for (const ArtRead& read : reads) {
        auto source = open(read.file_path);
        if (!source) {
            scan.picture_results->push_back({read.folder, read.root, std::nullopt});
            continue;
        }
        scan.jobs.push(
            std::make_unique<PictureReadJob>(std::move(*source), read.folder, read.root, scan.picture_results));
    }
    scan.running_jobs = jobs::poll_all(scan.jobs);
    scan.phase = ScanPhase::Pictures;
}

void rebuild_when_due(Library& library, LibraryWork& work, const Clock& now) {
    // A rebuild of a large library takes a while: it runs at most every
    // eighth of the time, so the frames keep most of theirs.
    const int64_t interval = std::max(min_rebuild_interval_us, 8 * work.last_rebuild_cost);
    FolderScan& scan = work.scan;
    const int64_t t = now();
    if (!scan.rebuild_pending || t - scan.last_rebuild < interval) return;
    library.rebuild_index();
    const int64_t done = now();
    // Only the rebuild itself is timed, between the two clock reads.
    work.last_rebuild_cost = done - t;
    scan.last_rebuild = done;
    scan.rebuild_pending = false;
}

ScanSummary finish(Library& library, FolderScan& scan) {
    merge_into_index(library);
    scan.rebuild_pending = false;
    scan.phase = ScanPhase::Idle;
    // The library counts a file refused for lack of permission as unreadable.
    const uint64_t denied = std::min(scan.denied, library.scan_unreadable);
    return {library.listed.size(),
            library.scan_added,
            library.scan_updated,
            library.scan_removed,
            library.scan_unreadable - denied,
            denied,
            std::exchange(scan.first_denied, {}),
            std::exchange(scan.unlisted, {})};
}

}  // namespace

std::optional<ScanSummary> step(Library& library, LibraryWork& work, const Opener& open, const Clock& now,
                                int64_t budget_us) {
    const int64_t t0 = now();
    // A negative budget means no deadline.
    const int64_t deadline = budget_us < 0 ? INT64_MAX : t0 + budget_us;
    // With nothing walked, an idle step does nothing.
    if (work.scan.phase == ScanPhase::Idle && !start(library, work, t0)) return std::nullopt;

    FolderScan& scan = work.scan;
    if (scan.phase == ScanPhase::Reading) {
        // A read begun now would name the folder by its new index among
        // results that name it by the old one.
        if (scan.removed_roots.empty()) {
            start_reads_of<AudioReadJob>(scan, scan.audio_to_read, scan.found_tracks, open);
            start_reads_of<VideoReadJob>(scan, scan.video_to_read, scan.found_videos, open);
        }
        // Polling first updates `running_jobs`, which `settle_removals` needs to be zero.
        scan.running_jobs = jobs::poll_all(scan.jobs);
        settle_removals(scan);
        // A result whose folder was removed since its read began is skipped; others are put under
        // the folder's current index.
        hand_over(scan, *scan.found_tracks, now, deadline, [&](const AudioReadResult& r) {
            if (const auto root = root_now(scan, r.root)) library.put_scanned_track(*root, r.file, r.info);
        });
        hand_over(scan, *scan.found_videos, now, deadline, [&](const VideoReadResult& r) {
            if (const auto root = root_now(scan, r.root)) library.upsert_video(*root, r.file, r.info);
        });
        // Pictures start only when no file is queued, no job runs and no result waits.
        if (scan.audio_to_read.empty() && scan.video_to_read.empty() && scan.running_jobs == 0 && waiting(scan) == 0) {
            start_pictures(library, scan, open);
        }
        rebuild_when_due(library, work, now);
        return std::nullopt;
    }

    scan.running_jobs = jobs::poll_all(scan.jobs);
    settle_removals(scan);
    // Every picture result counts as done, even one whose folder is gone.
    for (PictureReadResult& r : std::exchange(*scan.picture_results, {})) {
        if (const auto root = root_now(scan, r.root)) library.set_folder_art(*root, r.folder, r.bytes);
        ++scan.pictures_done;
    }
    // The scan stays in the Pictures phase until every job has ended and every picture is counted.
    if (scan.running_jobs != 0 || scan.pictures_done < scan.pictures_total) {
        rebuild_when_due(library, work, now);
        return std::nullopt;
    }
    return finish(library, scan);
}

}  // namespace slx::scan
