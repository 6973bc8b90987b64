// The track list orders: one key per listed track, built afresh per request.

#include <algorithm>

#include "library/browse/sort.hpp"
#include "library/index/names.hpp"
#include "library/keys.hpp"
#include "library/library.hpp"

namespace slx::library {
namespace {

using namespace std::string_literals;

// Negative values become 0 so that zero-padded decimal text keeps numeric order.
uint64_t not_negative(int64_t v) { return v < 0 ? 0 : static_cast<uint64_t>(v); }

std::string artist_key(const Track& t) { return name_sort_key(artist_text(t)); }

std::string album_key(const Track& t) { return natural_key(fold_key(album_text(t))); }

// Five digits each: disc 1 track 9 gives "0000100009", which sorts before track 10's "0000100010".
std::string disc_and_number(const Track& t) { return padded(t.disc_no, 5) + padded(t.track_no, 5); }

// Parts are joined with NUL, so a shorter part sorts before a longer one starting with it: "abc"
// then NUL comes before "abcd".
std::string track_key(const Library& lib, const Track& t, SortMode mode) {
    const std::string title = title_key(t.display_title());
    switch (mode) {
        // The id is unpadded here, so equal titles order by its text: id 10 before id 9.
        case SortMode::Title: return title + "\0"s + std::to_string(t.id);
        case SortMode::Artist: return artist_key(t) + "\0"s + album_key(t) + "\0"s + disc_and_number(t) + "\0"s + title;
        case SortMode::Album: return album_key(t) + "\0"s + artist_key(t) + "\0"s + disc_and_number(t) + "\0"s + title;
        case SortMode::Length: return padded(not_negative(t.duration), 20) + "\0"s + std::to_string(t.id);
        // year goes through int32_t first, so 0x80000000 and above turn negative and sort as 0
        // with undated tracks.
        case SortMode::Year: return padded(not_negative(static_cast<int32_t>(t.year)), 6) + "\0"s + title;
        // Ten zero-padded digits make text order numeric: 2, 10, 300.
        case SortMode::Added: return padded(t.id, 10);
        case SortMode::Plays: return plays_key(lib, t.id, t.display_title());
        case SortMode::LastPlayed: return last_played_key(lib, t.id, t.display_title());
    }
    // Reached only for a mode outside the enumerators above.
    return {};
}

// An id without stats gets a default PlayStats.
PlayStats stats_of(const Library& lib, uint32_t id) { return lib.play_stats_of(id).value_or(PlayStats{}); }

}  // namespace

std::string padded(uint64_t v, size_t width) {
    std::string digits = std::to_string(v);
    // Width is a minimum; longer numbers stay whole.
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::string title_key(std::string_view display_title) { return natural_key(fold_key(display_title)); }

std::string plays_key(const Library& lib, uint32_t id, std::string_view display_title) {
    return padded(stats_of(lib, id).plays, 10) + "\0"s + title_key(display_title) + "\0"s + padded(id, 10);
}

std::string last_played_key(const Library& lib, uint32_t id, std::string_view display_title) {
    return padded(not_negative(stats_of(lib, id).last_played), 20) + "\0"s + title_key(display_title) + "\0"s +
           padded(id, 10);
}

std::optional<SortRow> VideoRows::next() {
    while (at_ < lib_.videos.size()) {
        const VideoEntry& v = lib_.videos[at_++];
        // Unreadable videos are skipped before any key is built.
        if (v.unreadable) continue;
        // Every video key ends with the padded id, so equal titles or values order by id
        // numerically.
        const std::string id = padded(v.id, 10);
        switch (mode_) {
            case VideoSort::Title: return SortRow{title_key(v.display_title()) + "\0"s + id, v.id};
            case VideoSort::Added:
                return SortRow{padded(not_negative(static_cast<int64_t>(v.mtime)), 20) + "\0"s + id, v.id};
            case VideoSort::Length: return SortRow{padded(not_negative(v.duration), 20) + "\0"s + id, v.id};
            case VideoSort::Plays: return SortRow{plays_key(lib_, v.id, v.display_title()), v.id};
            case VideoSort::LastPlayed: return SortRow{last_played_key(lib_, v.id, v.display_title()), v.id};
        }
    }
    return std::nullopt;
}

std::vector<uint32_t> sorted_ids(std::vector<SortRow> rows, bool ascending) {
    // SortRow compares key, then id, so no two rows tie; descending is the exact reverse of
    // ascending.
    std::sort(rows.begin(), rows.end());
    if (!ascending) std::ranges::reverse(rows);
    std::vector<uint32_t> ids;
    ids.reserve(rows.size());
    for (const SortRow& row : rows) ids.push_back(row.id);
    return ids;
}

}  // namespace slx::library

namespace slx {

std::vector<uint32_t> Library::sorted_track_keys(SortMode mode, bool ascending) const {
    std::vector<library::SortRow> rows;
    rows.reserve(listed.size());
    // Only listed tracks are sorted, and the keys are rebuilt on each call.
    for (const size_t i : listed) rows.push_back({library::track_key(*this, tracks[i], mode), tracks[i].id});
    return library::sorted_ids(std::move(rows), ascending);
}

std::vector<uint32_t> Library::video_list(VideoSort mode, bool ascending) const {
    std::vector<library::SortRow> rows;
    auto found = library::video_rows(*this, mode);
    while (auto row = found.next()) rows.push_back(std::move(*row));
    return library::sorted_ids(std::move(rows), ascending);
}

}  // namespace slx
