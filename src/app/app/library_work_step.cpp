// The library step's work around the scan: what to measure and which
// posters to make, the video progress the screens show, posters and
// loudness measured between scans, the progress record and the thumbnails
// read back into the cache.

#include <bit>

#include "app/app.hpp"
#include "app/stored_position.hpp"
#include "core/arith.hpp"
#include "host/library_opener.hpp"
#include "host/storage.hpp"
#include "host/storage_items.hpp"
#include "library/index/names.hpp"

namespace slx {
namespace {

// Thumbnail items read from storage in one frame.
constexpr size_t thumbs_per_frame = 12;
// Time that each frame's poster or loudness step may spend before returning Working.
constexpr int64_t background_budget_us = 4'000;

// Mixes each video's id, duration and path length, rotating between entries so that order matters.
// Any change in the video list is likely to change the hash and trigger a rebuild of
// video_progress.
uint64_t videos_hash(const std::vector<VideoEntry>& videos) {
    uint64_t h = 0;
    for (const VideoEntry& v : videos) {
        h = std::rotl(h, 7) ^ v.id ^ std::rotl(static_cast<uint64_t>(v.duration), 21) ^ v.path.size();
    }
    return h;
}

}  // namespace

bool App::library_idle() const {
    const LibraryWork& work = library_work;
    // Idle means no scan running, no walked folders waiting and no poster or loudness work queued.
    return work.scan.phase == ScanPhase::Idle && work.walked.empty() && !work.posters && !work.loudness;
}

bool App::video_busy() const {
    if (!playback_.session) return false;
    const PlaybackState state = now_playing.state;
    return now_playing.has_video && (state == PlaybackState::Opening || is_playing(state));
}

void App::library_checks(HostState& host) {
    LibraryWork& work = library_work;
    LibraryMarks& marks = library_marks;
    const bool auto_level = playback_.audio_settings.auto_level;
    const uint64_t changes = library.change_counter;
    // Toggling auto-level queues every loudness candidate or drops the queue, and marks the
    // current change counter as checked.
    if (auto_level != marks.auto_level_seen) {
        marks.auto_level_seen = auto_level;
        marks.loudness_checked_at = changes;
        if (auto_level) {
            work.queue_loudness(library.loudness_candidates());
        } else {
            work.loudness.reset();
        }
    } else if (auto_level && changes != marks.loudness_checked_at && library_idle()) {
        marks.loudness_checked_at = changes;
        work.queue_loudness(library.loudness_candidates());
    }
    if (changes != marks.posters_checked_at && library_idle()) {
        marks.posters_checked_at = changes;
        work.queue_posters(library.videos_needing_posters());
    }
    // Video progress is rebuilt only while the library is idle and the video list's hash has
    // moved.
    if (!library_idle()) return;
    const uint64_t hash = videos_hash(library.videos);
    if (marks.videos_hash == hash) return;
    marks.videos_hash = hash;
    video_progress.clear();
    for (const VideoEntry& v : library.videos) {
        // Unreadable or zero-length videos are skipped. A stored resume position gives a bar only
        // when resume_allowed accepts it.
        if (v.unreadable || v.duration < 1) continue;
        const auto bytes = storage::read(host.storage, stored_position::resume_key(library::file_name(v.path)));
        const auto position = bytes ? stored_position::decode_resume(*bytes) : std::nullopt;
        if (!position) continue;
        if (const auto fraction = resume_allowed(*position, v.duration)) {
            video_progress[v.id] = *fraction;
        }
    }
}

void App::library_background(HostState& host) {
    LibraryWork& work = library_work;
    // A measurement started before auto-level went off still runs to its end.
    if (!work.posters && !work.loudness && work.loudness_jobs == 0) return;
    const scan::Clock clock = [&host] { return host.now_us(); };
    // Posters go first unless loudness jobs are still running; otherwise the step measures
    // loudness.
    const scan::BackgroundOutcome outcome =
        work.posters && work.loudness_jobs == 0
            ? scan::poster_step(library, work, library_opener(), clock, background_budget_us)
            : scan::loudness_step(library, work, library_opener(), clock, background_budget_us);
    // The library is saved once, when a step reports anything other than Working.
    if (outcome != scan::BackgroundOutcome::Working) {
        StorageItemStore store(host.storage);
        library.save_all(store, host.now_us());
    }
}

void App::library_status_step() {
    const LibraryWork& work = library_work;
    // A scan takes precedence over posters, and posters over loudness; the two flags tell the
    // screens which kind of background work they show.
    if (work.scan.phase != ScanPhase::Idle) {
        library_status = LibraryStatus{work.scan.folder, work.scan.merged, work.scan.total, false, false};
    } else if (work.posters) {
        library_status = LibraryStatus{{}, work.posters->done, work.posters->queued, false, true};
    } else if (work.loudness) {
        library_status = LibraryStatus{{}, work.loudness->done, work.loudness->queued, true, false};
    } else {
        library_status.reset();
    }
}

void App::thumbnail_step(HostState& host) {
    ThumbCache& cache = library.thumbs;
    StorageItemStore store(host.storage);
    // Unsaved thumbnails are written out when the cache is over budget, before more are loaded.
    if (cache.over_budget() && cache.has_unsaved()) library.save_thumbs(store, host.now_us());
    size_t read = 0;
    for (const uint64_t key : cache.keys_to_load(library)) {
        // At most 12 items are read per frame. Keys whose item was missing, empty or unreadable go
        // into thumbs_tried and are not read again.
        if (read == thumbs_per_frame) break;
        if (library_marks.thumbs_tried.contains(key)) continue;
        ++read;
        const auto bytes = storage::read(host.storage, thumbs::item_key(key));
        auto thumb = bytes && !bytes->empty() ? thumbs::read_thumb(*bytes) : std::nullopt;
        if (!thumb) {
            library_marks.thumbs_tried.insert(key);
            continue;
        }
        cache.insert(key, std::move(*thumb));
        cache.trim();
        // Moving the change counter lets code keyed on library changes see the newly cached
        // thumbnail.
        ++library.change_counter;
    }
}

void App::update_video_resume(int64_t position, int64_t duration, bool written) {
    const QueueEntry* current = playback_.queue.current();
    if (!current || !current->library_id) return;
    const VideoEntry* video = library.find_video(*current->library_id);
    if (video == nullptr) return;
    if (written && position > 0) {
        const int64_t d = std::max(duration, video->duration);
        // The bar is kept only when at least the larger of 5 s and d/50 remains. For example, with
        // d of 600 s, the position 500 s gives 0.833, while 590 s fails because 590 + 12 exceeds
        // 600, and the entry is erased.
        if (d > 0 && d >= sat_add(position, std::max<int64_t>(5'000'000, d / 2 / 25))) {
            video_progress[video->id] =
                static_cast<float>(std::min(static_cast<double>(position) / static_cast<double>(d), 1.0));
            return;
        }
    }
    video_progress.erase(video->id);
}

}  // namespace slx
