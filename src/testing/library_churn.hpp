#pragma once

// Synthetic libraries for the library's tests, benchmarks and the probe's
// churn: random roots, tracks with text in many scripts, loudness, covers
// with their thumbnails, folder art, and rounds of changes as a scan and the
// measuring would make them.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "library/library.hpp"

namespace slx::test {

class LibraryChurn {
public:
    explicit LibraryChurn(uint64_t seed) : random_(seed) {}

    // One round of 1 to `most` changes, rebuilt and marked as a merge marks it.
    void round(Library& lib, uint32_t most = 50) {
        const std::set<uint64_t> in_use_before = lib.art_in_use();
        const uint32_t changes = 1 + below(most);
        for (uint32_t i = 0; i < changes; ++i) change(lib);
        lib.touch_index();
        lib.rebuild_index();
        lib.forget_unused_art(in_use_before);
    }

    // One round of edits to the playlists, favourites and history: one that
    // changes each of the three, so every store is written by the round's
    // save, then up to four more of any kind.
    void keep_round(Library& lib) {
        const uint32_t sure = random_track_id(lib);
        lib.set_favorite(sure, !lib.is_favorite(sure));
        lib.record_play(sure, below(2'000'000'000), below(600'000), below(2) == 0);
        if (lib.playlists.empty()) {
            lib.create_playlist(text());
        } else {
            lib.add_to_playlist(lib.playlists[below(lib.playlists.size())].id, std::vector<uint32_t>{sure});
        }
        for (uint32_t n = below(5); n > 0; --n) {
            const uint32_t what = below(100);
            const uint32_t id = random_track_id(lib);
            if (what < 5 || lib.playlists.empty()) {
                lib.create_playlist(text());
            } else if (what < 30) {
                const std::vector<uint32_t> ids = {id, id + 1};
                lib.add_to_playlist(lib.playlists[below(lib.playlists.size())].id, ids);
            } else if (what < 35) {
                const Playlist& p = lib.playlists[below(lib.playlists.size())];
                lib.move_playlist_item(p.id, below(p.items.size() + 1), static_cast<int32_t>(below(255)) - 127);
            } else if (what < 38) {
                lib.delete_playlist(lib.playlists[below(lib.playlists.size())].id);
            } else if (what < 55) {
                lib.set_favorite(id, below(3) != 0);
            } else if (what < 97) {
                lib.record_play(id, below(2'000'000'000), below(600'000), below(2) == 0);
            } else if (!lib.history.empty()) {
                lib.remove_history_entry(lib.history[below(lib.history.size())].seq);
            }
        }
    }

    // Adds `count` new tracks.
    void add_tracks(Library& lib, size_t count) {
        for (size_t i = 0; i < count; ++i) add_track(lib);
    }

    // A random string of up to `max_pieces` pieces in several scripts.
    std::string text(uint32_t max_pieces = 4) {
        static constexpr std::string_view pieces[] = {
            "Émile", "straße", "The ", "Track ", "09",  "10",    "Ærøskøbing", "Жук", "日本語", "Ǆ", "İ", "e\xcc\x81",
            "🎵",     " ",      "Band", "Live",   "Þór", "Œuvre", "\xd9\xa3",   "007", "a",      "Z", "-", "."};
        std::string out;
        const uint32_t n = below(max_pieces + 1);
        for (uint32_t i = 0; i < n; ++i) out += pieces[below(std::size(pieces))];
        return out;
    }

    uint32_t below(uint64_t n) { return static_cast<uint32_t>(random_() % n); }

    // The id of a random track; 1 in an empty library.
    uint32_t random_track_id(const Library& lib) {
        return lib.tracks.empty() ? 1 : lib.tracks[below(lib.tracks.size())].id;
    }

private:
    void change(Library& lib) {
        const uint32_t what = below(100);
        if (lib.roots.empty() || what < 3) {
            const std::string path = "/music/" + std::to_string(below(1000));
            if (std::ranges::find(lib.roots, "dir:" + path, &LibraryRoot::key) == lib.roots.end()) {
                lib.roots.push_back({"dir:" + path, path, false});
            }
        } else if (what < 4 && lib.roots.size() > 1) {
            lib.remove_root(lib.roots[below(lib.roots.size())].key);
        } else if (what < 45 || lib.tracks.empty()) {
            add_track(lib);
        } else if (what < 60) {
            lib.tracks.erase(lib.tracks.begin() + below(lib.tracks.size()));
        } else if (what < 80) {
            Track& t = lib.tracks[below(lib.tracks.size())];
            const uint32_t id = t.id;
            t = random_track(lib, t.root);
            t.id = id;
        } else if (what < 90) {
            const Track& t = lib.tracks[below(lib.tracks.size())];
            const bool measured = below(4) != 0;
            lib.apply_loudness({t.id, measured ? std::optional<float>(-30.0f + below(2500) / 100.0f) : std::nullopt});
        } else {
            const uint16_t root = static_cast<uint16_t>(below(lib.roots.size()));
            const std::string folder = below(3) == 0 ? std::string() : text(2);
            lib.folder_art[{root, folder}] =
                FolderArt{folder + "/cover.jpg", "", below(100000), below(100000), cover(lib), below(2) == 0};
        }
    }

    void add_track(Library& lib) {
        if (lib.roots.empty()) lib.roots.push_back({"dir:/music/0", "/music/0", false});
        Track t = random_track(lib, static_cast<uint16_t>(below(lib.roots.size())));
        t.id = lib.give_out_id();
        lib.insert_track(std::move(t));
    }

    Track random_track(Library& lib, uint16_t root) {
        Track t;
        t.root = root;
        t.path = text(2) + "/" + text(3) + (below(2) ? ".flac" : ".mp3");
        t.size = random_() >> below(64);
        t.mtime = random_() >> 20;
        t.title = text();
        t.artist = text(2);
        t.album_artist = below(3) == 0 ? text(2) : std::string();
        t.album = text(3);
        t.track_no = static_cast<uint16_t>(below(20));
        t.track_total = static_cast<uint16_t>(below(20));
        t.disc_no = static_cast<uint16_t>(below(3));
        t.disc_total = static_cast<uint16_t>(below(3));
        t.year = below(4) == 0 ? 0 : 1950 + below(75);
        t.genre = text(1);
        t.duration = static_cast<int64_t>(below(600'000'000));
        t.art = below(3) == 0 ? 0 : cover(lib);
        t.embedded_art = below(2) == 0;
        t.unreadable = below(40) == 0;
        t.codec = below(2) ? "flac" : "mp3";
        t.sample_rate = below(2) ? 44100 : 48000;
        t.channels = static_cast<uint16_t>(1 + below(2));
        if (below(2)) t.track_loudness = -30.0f + below(2500) / 100.0f;
        if (below(3) == 0) t.album_loudness = -30.0f + below(2500) / 100.0f;
        t.loudness_measured = t.track_loudness && below(2);
        t.loudness_failed = !t.track_loudness && below(5) == 0;
        return t;
    }

    // A cover key out of a small pool; a cover new to memory gets its
    // thumbnail as a scan makes one.
    uint64_t cover(Library& lib) {
        const uint64_t key = 0x9e3779b97f4a7c15ull * (1 + below(400));
        if (!lib.thumbs.holds(key) && !lib.thumbs.was_evicted(key)) {
            Thumb thumb;
            thumb.width = static_cast<uint16_t>(1 + below(48));
            thumb.height = static_cast<uint16_t>(1 + below(48));
            thumb.rgb.resize(size_t{thumb.width} * thumb.height * 3);
            for (uint8_t& b : thumb.rgb) b = static_cast<uint8_t>(random_());
            lib.thumbs.insert(key, std::move(thumb));
            lib.thumbs.mark_unsaved(key);
            lib.thumbs.trim();
        }
        return key;
    }

    std::mt19937_64 random_;
};

// A library of `tracks` random tracks, rebuilt.
inline Library random_library(uint64_t seed, size_t tracks) {
    Library lib;
    LibraryChurn churn(seed);
    churn.add_tracks(lib, tracks);
    for (int i = 0; i < 3; ++i) churn.round(lib, 5);
    return lib;
}

}  // namespace slx::test
