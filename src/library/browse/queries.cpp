// What the screens and the App read of the library.

#include "library/browse/queries.hpp"

#include <cmath>

#include "core/arith.hpp"
#include "library/library.hpp"

namespace slx {

// Looks the id up in album_by_id, which maps to a position in albums, and returns null when the id
// is absent.
const Album* Library::find_album(uint32_t id) const {
    const auto it = album_by_id.find(id);
    return it == album_by_id.end() ? nullptr : &albums[it->second];
}

// Same lookup as find_album, through artist_by_id into artists.
const Artist* Library::find_artist(uint32_t id) const {
    const auto it = artist_by_id.find(id);
    return it == artist_by_id.end() ? nullptr : &artists[it->second];
}

int64_t Library::total_duration() const {
    // Unsigned, so that sums of damaged durations wrap instead of overflowing.
    uint64_t sum = 0;
    // Only positions in listed are summed, so tracks outside the listing add nothing.
    for (const size_t i : listed) sum += static_cast<uint64_t>(tracks[i].duration);
    return static_cast<int64_t>(sum);
}

std::optional<float> Library::album_loudness(uint32_t album_id) const {
    const Album* album = find_album(album_id);
    if (album == nullptr) return std::nullopt;
    std::vector<const Track*> members;
    for (const uint32_t id : album->track_ids) {
        if (const Track* t = find_track(id)) members.push_back(t);
    }
    // A carried album value wins outright, taken from the first member in track_ids order that has
    // one.
    for (const Track* t : members) {
        if (t->album_loudness) return t->album_loudness;
    }
    double weights = 0;
    double power = 0;
    for (const Track* t : members) {
        // One unmeasured member means no album value at all, not an average of the rest.
        if (!t->track_loudness) return std::nullopt;
        const double lufs = *t->track_loudness;
        // NaN or infinite values are skipped with no weight; if all are skipped, weights stays 0
        // and the result is none.
        if (!std::isfinite(lufs)) continue;
        // Durations below 2, including zero and negative ones, weigh 1 so such tracks still count.
        const double weight = t->duration < 2 ? 1.0 : static_cast<double>(t->duration);
        weights += weight;
        // Averages power, not LUFS, so louder tracks pull harder; the 0.691 offset cancels out.
        // Equal lengths at -10 and -20 give 10·log10((0.1+0.01)/2), about -12.6, not -15.
        power += weight * std::pow(10.0, (lufs + 0.691) / 10.0);
    }
    if (weights == 0) return std::nullopt;
    return static_cast<float>(10.0 * std::log10(power / weights) - 0.691);
}

std::optional<LevelLoudness> Library::loudness_for(uint32_t track_id) const {
    const Track* track = find_track(track_id);
    if (track == nullptr) return std::nullopt;
    std::optional<float> album;
    if (const auto it = album_of_track.find(track_id); it != album_of_track.end()) {
        album = album_loudness(albums[it->second].id);
    }
    // A track value alone or an album value alone is enough; none comes back only when both are
    // missing.
    if (!track->track_loudness && !album) return std::nullopt;
    return LevelLoudness{track->track_loudness, album};
}

namespace library {

std::optional<TrackRow> TrackRows::next() {
    // Each id is tried as a track, then as a video; unknown ids and entries with an empty
    // file_path are passed over, so rows keep the order of ids minus those.
    while (at_ < ids_.size()) {
        const uint32_t id = ids_[at_++];
        if (const Track* t = lib_.find_track(id)) {
            if (!t->file_path.empty()) return TrackRow{std::string(t->display_title()), id, t->file_path};
        } else if (const VideoEntry* v = lib_.find_video(id)) {
            if (!v->file_path.empty()) return TrackRow{std::string(v->display_title()), id, v->file_path};
        }
    }
    return std::nullopt;
}

}  // namespace library
}  // namespace slx
