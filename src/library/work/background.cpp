// Posters and loudness measuring between scans: one job of a kind at a
// time, polled for a part of each frame, results applied as they come.

#include "library/scanner/video_jobs.hpp"
#include "library/work/library_work.hpp"
#include "player/measure.hpp"

namespace slx::scan {
namespace {

// What differs between the two kinds of work.
struct Kind {
    std::optional<WorkQueue>& queue;
    uint64_t& pending;
    uint64_t per_save;
};

// Takes items until one opens and starts its job; those that do not open
// get their failure record at once. Nothing without a queue.
template <class MakeJob, class Failed>
void start_next(LibraryWork& work, Kind kind, const Opener& open, MakeJob&& make_job, Failed&& failed) {
    while (kind.queue && kind.pending == 0 && !kind.queue->items.empty()) {
        WorkItem item = std::move(kind.queue->items.front());
        kind.queue->items.pop_front();
        auto source = open(item.second);
        if (!source) {
            failed(item.first);
            continue;
        }
        work.background.push(make_job(std::move(*source), item.first));
        kind.pending = 1;
    }
}

void poll_until(LibraryWork& work, uint64_t& pending, const Clock& now, int64_t deadline) {
    do {
        pending = jobs::poll_all(work.background);
    } while (pending != 0 && now() < deadline);
}

BackgroundOutcome count(Kind kind, uint64_t results) {
    // A job whose queue was dropped still finishes; its result is saved.
    if (!kind.queue) return results == 0 ? BackgroundOutcome::Working : BackgroundOutcome::Save;
    WorkQueue& q = *kind.queue;
    q.done += results;
    q.unsaved += results;
    if (kind.pending == 0 && q.items.empty()) {
        kind.queue.reset();
        return BackgroundOutcome::Finished;
    }
    if (q.unsaved >= kind.per_save) {
        q.unsaved = 0;
        return BackgroundOutcome::Save;
    }
    return BackgroundOutcome::Working;
}

}  // namespace

BackgroundOutcome poster_step(Library& library, LibraryWork& work, const Opener& open, const Clock& now,
                              int64_t budget_us) {
    const int64_t deadline = now() + budget_us;
    if (!work.posters && work.poster_jobs == 0) return BackgroundOutcome::Working;
    if (!work.decoders) {
        work.posters.reset();
        return BackgroundOutcome::Working;
    }
    const Kind kind{work.posters, work.poster_jobs, posters_per_save};
    start_next(
        work, kind, open,
        [&](std::unique_ptr<MediaSource> source, uint32_t id) {
            return std::make_unique<PosterJob>(std::move(source), id, work.decoders, work.poster_results);
        },
        [&](uint32_t id) {
            work.poster_results->push_back({id, std::nullopt});
        });
    if (work.poster_jobs != 0) poll_until(work, work.poster_jobs, now, deadline);
    const std::vector<PosterResult> results = std::exchange(*work.poster_results, {});
    for (const PosterResult& r : results) library.apply_poster(r.id, r.poster);
    return count(kind, results.size());
}

BackgroundOutcome loudness_step(Library& library, LibraryWork& work, const Opener& open, const Clock& now,
                                int64_t budget_us) {
    const int64_t deadline = now() + budget_us;
    if (!work.loudness && work.loudness_jobs == 0) return BackgroundOutcome::Working;
    if (!work.decoders) {
        work.loudness.reset();
        return BackgroundOutcome::Working;
    }
    const Kind kind{work.loudness, work.loudness_jobs, loudness_per_save};
    start_next(
        work, kind, open,
        [&](std::unique_ptr<MediaSource> source, uint32_t id) {
            return std::make_unique<LoudnessMeasureJob>(std::move(source), work.decoders, work.loudness_results, id);
        },
        [&](uint32_t id) {
            work.loudness_results->push_back({id, std::nullopt});
        });
    if (work.loudness_jobs != 0) poll_until(work, work.loudness_jobs, now, deadline);
    const std::vector<LoudnessResult> results = std::exchange(*work.loudness_results, {});
    for (const LoudnessResult& r : results) library.apply_loudness(r);
    return count(kind, results.size());
}

}  // namespace slx::scan
