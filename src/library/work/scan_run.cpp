#include <algorithm>
#include <utility>

#include "library/scan/scan.hpp"
#include "library/scanner/read_jobs.hpp"
#include "library/scanner/video_jobs.hpp"
#include "library/work/library_work.hpp"

namespace slx::scan {
namespace {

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
        work.scan_root = plan->root;
        work.scan_folder = walk.name;
        work.scan_unlisted = std::move(walk.unlisted);
        work.first_denied.clear();
        work.scan_denied = 0;
        work.audio_to_read.assign(plan->audio.begin(), plan->audio.end());
        work.video_to_read.assign(plan->video.begin(), plan->video.end());
        work.scan_total = plan->audio.size() + plan->video.size();
        work.scan_merged = work.pictures_total = work.pictures_done = 0;
        work.last_rebuild = now;
        work.rebuild_pending = true;
        work.scan_phase = ScanPhase::Reading;
        return true;
    }
    return false;
}

size_t waiting(const LibraryWork& work) { return work.found_tracks->size() + work.found_videos->size(); }

// Starts reads of the queue's files while the job and waiting-result limits
// allow; a file that does not open becomes a Host error record at once.
template <class Job, class Result>
void start_reads_of(LibraryWork& work, std::deque<FoundFile>& files,
                    const std::shared_ptr<std::vector<Result>>& results, const Opener& open) {
    while (work.scan_jobs < max_read_jobs && !files.empty() && waiting(work) <= max_waiting_results) {
        FoundFile file = std::move(files.front());
        files.pop_front();
        auto source = open(file.path);
        if (!source) {
            if (source.error().denied && work.scan_denied++ == 0) work.first_denied = file.relative;
            results->push_back(
                {std::move(file), work.scan_root, std::unexpected(MediaError::host(std::move(source.error().reason)))});
            continue;
        }
        work.jobs.push(std::make_unique<Job>(std::move(*source), std::move(file), work.scan_root, results));
        ++work.scan_jobs;
    }
}

// Hands the list's results to the library until the deadline, at least one
// each frame; what is left goes back in front of anything a job added since.
template <class Result, class Put>
void hand_over(LibraryWork& work, std::vector<Result>& list, const Clock& now, int64_t deadline, Put&& put) {
    std::vector<Result> results = std::exchange(list, {});
    size_t handed = 0;
    for (; handed < results.size(); ++handed) {
        if (handed > 0 && now() > deadline) break;
        put(results[handed]);
        ++work.scan_merged;
        work.rebuild_pending = true;
    }
    list.insert(list.begin(), std::make_move_iterator(results.begin() + handed),
                std::make_move_iterator(results.end()));
}

void start_pictures(Library& library, LibraryWork& work, const Opener& open) {
    const std::vector<ArtRead> reads = library.pending_art_reads();
    work.pictures_total = reads.size();
    for (const ArtRead& read : reads) {
        auto source = open(read.file_path);
        if (!source) {
            work.picture_results->push_back({read.folder, read.root, std::nullopt});
            continue;
        }
        work.jobs.push(
            std::make_unique<PictureReadJob>(std::move(*source), read.folder, read.root, work.picture_results));
    }
    work.scan_jobs = jobs::poll_all(work.jobs);
    work.scan_phase = ScanPhase::Pictures;
}

void rebuild_when_due(Library& library, LibraryWork& work, const Clock& now) {
    // A rebuild of a large library takes a while: it runs at most every
    // eighth of the time, so the frames keep most of theirs.
    const int64_t interval = std::max(min_rebuild_interval_us, 8 * work.last_rebuild_cost);
    const int64_t t = now();
    if (!work.rebuild_pending || t - work.last_rebuild < interval) return;
    library.rebuild_index();
    const int64_t done = now();
    work.last_rebuild_cost = done - t;
    work.last_rebuild = done;
    work.rebuild_pending = false;
}

ScanSummary finish(Library& library, LibraryWork& work) {
    merge_into_index(library);
    work.rebuild_pending = false;
    work.scan_phase = ScanPhase::Idle;
    // The library counts a file refused for lack of permission as unreadable.
    const uint64_t denied = std::min(work.scan_denied, library.scan_unreadable);
    return {library.listed.size(),
            library.scan_added,
            library.scan_updated,
            library.scan_removed,
            library.scan_unreadable - denied,
            denied,
            std::exchange(work.first_denied, {}),
            std::exchange(work.scan_unlisted, {})};
}

}  // namespace

std::optional<ScanSummary> step(Library& library, LibraryWork& work, const Opener& open, const Clock& now,
                                int64_t budget_us) {
    const int64_t t0 = now();
    const int64_t deadline = budget_us < 0 ? INT64_MAX : t0 + budget_us;
    if (work.scan_phase == ScanPhase::Idle && !start(library, work, t0)) return std::nullopt;

    if (work.scan_phase == ScanPhase::Reading) {
        start_reads_of<AudioReadJob>(work, work.audio_to_read, work.found_tracks, open);
        start_reads_of<VideoReadJob>(work, work.video_to_read, work.found_videos, open);
        work.scan_jobs = jobs::poll_all(work.jobs);
        hand_over(work, *work.found_tracks, now, deadline,
                  [&](const AudioReadResult& r) { library.put_scanned_track(r.root, r.file, r.info); });
        hand_over(work, *work.found_videos, now, deadline,
                  [&](const VideoReadResult& r) { library.upsert_video(r.root, r.file, r.info); });
        if (work.audio_to_read.empty() && work.video_to_read.empty() && work.scan_jobs == 0 && waiting(work) == 0) {
            start_pictures(library, work, open);
        }
        rebuild_when_due(library, work, now);
        return std::nullopt;
    }

    work.scan_jobs = jobs::poll_all(work.jobs);
    for (PictureReadResult& r : std::exchange(*work.picture_results, {})) {
        library.set_folder_art(r.root, r.folder, r.bytes);
        ++work.pictures_done;
    }
    if (work.scan_jobs != 0 || work.pictures_done < work.pictures_total) {
        rebuild_when_due(library, work, now);
        return std::nullopt;
    }
    return finish(library, work);
}

}  // namespace slx::scan
