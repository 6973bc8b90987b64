/*
 * Hands out ids, finds and inserts tracks, builds file paths and applies loudness results. Lookup
 * and insertion keep tracks sorted by rising id, which the binary searches need.
 */
#include "library/library.hpp"

#include <algorithm>

namespace slx {
namespace {

// Returns the first track whose id is not below the given one.
auto track_at(std::vector<Track>& tracks, uint32_t id) { return std::ranges::lower_bound(tracks, id, {}, &Track::id); }

}  // namespace

Library::Library() = default;

uint32_t Library::give_out_id() {
    // A damaged or wrapped counter may point at ids in use; each one skipped
    // is a track or a video, so the walk ends.
    for (;;) {
        // 0 is never given out; a counter that wrapped to 0 restarts at 1.
        const uint32_t id = next_id == 0 ? 1 : next_id;
        next_id = id + 1;
        // An id is free only when neither a track nor a video holds it.
        if (find_track(id) == nullptr && find_video(id) == nullptr) return id;
    }
}

const Track* Library::find_track(uint32_t id) const {
    const auto it = std::ranges::lower_bound(tracks, id, {}, &Track::id);
    return it != tracks.end() && it->id == id ? &*it : nullptr;
}

Track* Library::find_track(uint32_t id) {
    const auto it = track_at(tracks, id);
    return it != tracks.end() && it->id == id ? &*it : nullptr;
}

std::string Library::track_file_path(const Track& track) const {
    if (!track.file_path.empty()) return track.file_path;
    // An out-of-range root index gives an empty path.
    if (track.root < roots.size()) return roots[track.root].path + "/" + track.path;
    return {};
}

void Library::insert_track(Track track) {
    // An id above the last is appended without a search.
    if (tracks.empty() || tracks.back().id < track.id) {
        tracks.push_back(std::move(track));
        return;
    }
    const auto it = track_at(tracks, track.id);
    if (it != tracks.end() && it->id == track.id) {
        *it = std::move(track);
    } else {
        tracks.insert(it, std::move(track));
    }
}

void Library::apply_loudness(const LoudnessResult& result) {
    Track* track = find_track(result.track_id);
    if (track == nullptr) return;
    if (result.lufs) {
        track->track_loudness = result.lufs;
        track->loudness_measured = true;
    } else {
        track->loudness_failed = true;
    }
    // Marks the index changed whether the measuring succeeded or failed.
    touch_index();
}

}  // namespace slx
