// The index rebuild: everything the screens browse by, derived from the
// tracks from scratch in one pass.

#include <algorithm>
#include <climits>
#include <compare>
#include <tuple>

#include "core/arith.hpp"
#include "core/fnv1a.hpp"
#include "library/index/names.hpp"
#include "library/keys.hpp"
#include "library/library.hpp"

namespace slx {
namespace {

using library::album_text;
using library::artist_text;
using library::fold_key;

// Disc (0 counts as 1), then track number (0 after every numbered track).
std::strong_ordering compare_disc_and_number(const Track& a, const Track& b) {
    // A disc number of 0 sorts with disc 1. A track number of 0 becomes 65535, so untagged tracks
    // come after every numbered track on their disc.
    const auto disc = [](const Track& t) { return std::max<uint16_t>(t.disc_no, 1); };
    const auto number = [](const Track& t) { return t.track_no == 0 ? uint16_t{65535} : t.track_no; };
    if (const auto c = disc(a) <=> disc(b); c != 0) return c;
    return number(a) <=> number(b);
}

// Must match the name_keys that rebuild_index computes, so that album_track_order agrees with the
// order make_album sorts into.
std::string file_name_key(const Track& track) { return library::natural_key(fold_key(library::file_name(track.path))); }

// The text that decides a track's album.
std::string group_key(const Track& t) {
    using namespace std::string_literals;
    // With no album, tracks group by album artist, or by artist when that is empty. Each suffix
    // begins with a NUL. The s literal keeps the embedded NULs, which a plain char pointer would
    // cut off.
    if (t.album.empty()) {
        return "\0unknown\0"s + fold_key(t.album_artist.empty() ? t.artist : t.album_artist);
    }
    // With no album artist, an album name only groups within one folder of one root: "Live" in a/
    // and in b/ gives two albums, giving "live\0dir:0:a" for the first.
    if (t.album_artist.empty()) {
        return fold_key(t.album) + "\0dir:"s + std::to_string(t.root) + ":" + fold_key(library::folder_of(t.path));
    }
    // With an album artist, folders and roots no longer split the album.
    return fold_key(t.album) + "\0aa:"s + fold_key(t.album_artist);
}

// Takes the first album artist tag in track order. Failing that, it takes the first track's artist
// text when every folded artist text matches it, and Various Artists otherwise. Members is never
// empty, because a group only exists once a track is pushed into it.
std::string album_artist(const std::vector<Track>& tracks, const std::vector<size_t>& members) {
    for (const size_t i : members) {
        if (!tracks[i].album_artist.empty()) return tracks[i].album_artist;
    }
    const std::string first = fold_key(artist_text(tracks[members.front()]));
    for (const size_t i : members) {
        if (fold_key(artist_text(tracks[i])) != first) return std::string(library::various_artists);
    }
    return std::string(artist_text(tracks[members.front()]));
}

Album make_album(const std::vector<Track>& tracks, const std::string& key, std::vector<size_t> members,
                 const std::vector<std::string>& name_keys) {
    // Stable, so tracks that tie on disc, number and natural file name keep their index order.
    std::ranges::stable_sort(members, [&](size_t a, size_t b) {
        if (const auto c = compare_disc_and_number(tracks[a], tracks[b]); c != 0) return c < 0;
        return name_keys[a] < name_keys[b];
    });
    Album album;
    album.name = album_text(tracks[members.front()]);
    album.artist = album_artist(tracks, members);
    // Starts at 1, so an album whose tags give no disc counts still reports one disc.
    uint16_t discs = 1;
    for (const size_t i : members) {
        const Track& t = tracks[i];
        // Year, genre and art each come from the first track in sorted order that has one.
        if (album.year == 0) album.year = t.year;
        if (album.genre.empty()) album.genre = t.genre;
        if (album.art == 0) album.art = t.art;
        discs = std::max({discs, t.disc_no, t.disc_total});
        album.duration = sat_add(album.duration, t.duration);
        album.track_ids.push_back(t.id);
    }
    album.discs = discs;
    // The id hashes the group key, so it stays the same across rebuilds while the album's grouping
    // tags and folder are unchanged. Albums by artists whose names fold to the same text share an
    // artist_id.
    album.id = fnv1a::hash32(key);
    album.sort_key = library::natural_key(fold_key(album.name));
    album.artist_id = fnv1a::hash32(fold_key(album.artist));
    return album;
}

// The albums by artist, year (undated last), name and id.
std::vector<Album> in_album_order(std::vector<Album> albums) {
    // Computes the artist sort key once per album, not once per comparison.
    struct Keys {
        std::string artist;
        int32_t year;
        size_t position;
    };
    std::vector<Keys> keys;
    keys.reserve(albums.size());
    for (size_t i = 0; i < albums.size(); ++i) {
        // An undated album (year 0) sorts after every dated one by the same artist.
        const int32_t year = albums[i].year == 0 ? INT32_MAX : static_cast<int32_t>(albums[i].year);
        keys.push_back({library::name_sort_key(albums[i].artist), year, i});
    }
    std::ranges::sort(keys, [&albums](const Keys& a, const Keys& b) {
        const Album& x = albums[a.position];
        const Album& y = albums[b.position];
        // Ending on the position makes every pair of keys unequal, so the order never depends on
        // the sort algorithm.
        return std::tie(a.artist, a.year, x.sort_key, x.id, a.position) <
               std::tie(b.artist, b.year, y.sort_key, y.id, b.position);
    });
    std::vector<Album> ordered;
    ordered.reserve(albums.size());
    for (const Keys& k : keys) ordered.push_back(std::move(albums[k.position]));
    return ordered;
}

// Albums are visited in their final order, so each artist's album indices ascend. The first album
// of an artist supplies its name, and its art unless that art is 0.
std::vector<Artist> artists_of(const std::vector<Album>& albums) {
    std::vector<Artist> artists;
    std::map<uint32_t, size_t> by_id;
    for (size_t i = 0; i < albums.size(); ++i) {
        const Album& album = albums[i];
        auto [it, added] = by_id.try_emplace(album.artist_id, artists.size());
        if (added) {
            Artist artist;
            artist.id = album.artist_id;
            artist.name = album.artist;
            artist.sort_key = library::name_sort_key(artist.name);
            artists.push_back(std::move(artist));
        }
        Artist& artist = artists[it->second];
        artist.albums.push_back(i);
        artist.track_count += album.track_ids.size();
        if (artist.art == 0) artist.art = album.art;
    }
    // Artist ids are unique keys of by_id, so the id settles every tie on sort_key.
    std::ranges::stable_sort(artists, [](const Artist& a, const Artist& b) {
        return std::tie(a.sort_key, a.id) < std::tie(b.sort_key, b.id);
    });
    return artists;
}

}  // namespace

// Compares the same way as make_album's sort but computes the file name keys on each call. Equal
// tracks give false both ways.
bool library::album_track_order(const std::vector<Track>& tracks, size_t a, size_t b) {
    if (const auto c = compare_disc_and_number(tracks[a], tracks[b]); c != 0) return c < 0;
    return file_name_key(tracks[a]) < file_name_key(tracks[b]);
}

void Library::rebuild_index() {
    // Counted before anything else, so even an empty rebuild registers as a change.
    ++change_counter;

    listed.clear();
    search_text.clear();
    tracks_by_name.clear();
    // Indexed by track position, not by position in listed; unreadable tracks leave theirs empty
    // and are never grouped.
    std::vector<std::string> name_keys(tracks.size());
    std::map<std::string, std::vector<size_t>> groups;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        if (t.unreadable) continue;
        listed.push_back(i);
        std::string text(library::display_title(t));
        // Each part is preceded by a space even when empty, so an empty album artist leaves two
        // spaces and an empty genre a trailing space. Entries of search_text line up with listed.
        for (const std::string_view part :
             {artist_text(t), std::string_view(t.album_artist), album_text(t), std::string_view(t.genre)}) {
            text += ' ';
            text += part;
        }
        search_text.push_back(fold_key(text));
        std::string folded_name = fold_key(library::file_name(t.path));
        name_keys[i] = library::natural_key(folded_name);
        // Several tracks can share a folded file name; each id is appended.
        tracks_by_name[std::move(folded_name)].push_back(t.id);
        groups[group_key(t)].push_back(i);
    }

    std::vector<Album> grouped;
    grouped.reserve(groups.size());
    // std::map visits groups in key order, which fixes the input order of in_album_order.
    for (auto& [key, members] : groups) grouped.push_back(make_album(tracks, key, std::move(members), name_keys));
    albums = in_album_order(std::move(grouped));
    // Must run after in_album_order, because Artist::albums holds indices into the ordered albums.
    artists = artists_of(albums);

    album_by_id.clear();
    album_of_track.clear();
    artist_by_id.clear();
    for (size_t i = 0; i < albums.size(); ++i) {
        album_by_id[albums[i].id] = i;
        for (const uint32_t id : albums[i].track_ids) album_of_track[id] = i;
    }
    for (size_t i = 0; i < artists.size(); ++i) artist_by_id[artists[i].id] = i;
    // Runs after all the lookup tables have been rebuilt.
    resolve_playlist_items();
}

// Counts unreadable tracks too; 0 means no art and is left out.
std::set<uint64_t> Library::art_in_use() const {
    std::vector<uint64_t> keys;
    keys.reserve(tracks.size());
    for (const Track& t : tracks) {
        if (t.art != 0) keys.push_back(t.art);
    }
    for (const VideoEntry& v : videos) {
        if (v.poster != 0) keys.push_back(v.poster);
    }
    // A sorted range lets the set constructor run in linear time.
    std::ranges::sort(keys);
    return std::set<uint64_t>(keys.begin(), keys.end());
}

// in_use_before must be taken before the tracks or videos change. Each key that was in use then
// and no longer is gets handed to thumbs.forget.
void Library::forget_unused_art(const std::set<uint64_t>& in_use_before) {
    const std::set<uint64_t> in_use = art_in_use();
    for (const uint64_t key : in_use_before) {
        if (!in_use.contains(key)) thumbs.forget(key);
    }
}

void Library::remove_root(std::string_view key) {
    const auto found = std::ranges::find(roots, key, &LibraryRoot::key);
    // An unknown key returns before the counter or any dirty flag changes.
    if (found == roots.end()) return;
    // Roots are referred to by index. Removing r shifts every higher index down by one, so tracks,
    // videos, folder art and the scan are renumbered to match.
    const auto r = static_cast<uint16_t>(found - roots.begin());
    const std::set<uint64_t> in_use_before = art_in_use();

    std::erase_if(tracks, [r](const Track& t) { return t.root == r; });
    for (Track& t : tracks) {
        if (t.root > r) --t.root;
    }
    if (std::erase_if(videos, [r](const VideoEntry& v) { return v.root == r; }) > 0) videos_dirty = true;
    for (VideoEntry& v : videos) {
        if (v.root > r) {
            --v.root;
            videos_dirty = true;
        }
    }
    // The root is part of the map key, and map keys cannot change in place, so the map is rebuilt:
    // removing root 0 turns {1, "x"} into {0, "x"}.
    std::map<FolderArtKey, FolderArt> kept;
    for (auto& [art_key, art] : folder_art) {
        if (art_key.first == r) continue;
        const uint16_t root = art_key.first > r ? static_cast<uint16_t>(art_key.first - 1) : art_key.first;
        kept.emplace(FolderArtKey{root, art_key.second}, std::move(art));
    }
    folder_art = std::move(kept);
    // A scan under way follows its folder, or ends with it.
    if (scan && scan->root == r) {
        scan.reset();
    } else if (scan && scan->root > r) {
        --scan->root;
    }
    // Erased last, after r has been used for every renumbering.
    roots.erase(found);

    index_dirty = true;
    rebuild_index();
    // Compares against the snapshot taken before the tracks were erased, so art used only by the
    // removed root is forgotten.
    forget_unused_art(in_use_before);
}

}  // namespace slx
