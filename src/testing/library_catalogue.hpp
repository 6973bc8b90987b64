/*
 * Builds a library of exactly `tracks` tracks, the same each run because the generator is seeded
 * with 1. Each album shares one artist, name, year and art key across its tracks, and the last
 * album is cut short. The index is rebuilt once at the end.
 */
#pragma once

// A synthetic library shaped like a music collection for the library's
// benchmarks: albums of about 12 tracks by a few hundred artists, some with
// an album artist, text in many scripts, every track reachable under
// "/music".

#include <algorithm>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "testing/library_churn.hpp"

namespace slx::test {

inline Library library_catalogue(size_t tracks) {
    Library lib;
    LibraryChurn random(1);
    lib.roots.push_back({"dir:/music", "/music", false});
    // There is one artist per 120 tracks and at least one, so below() never gets 0; for example,
    // 1000 tracks give 8 artists.
    std::vector<std::string> artists(std::max<size_t>(tracks / 120, 1));
    for (auto& a : artists) a = random.text(3) + " " + std::to_string(random.below(1000));
    size_t album = 0;
    while (lib.tracks.size() < tracks) {
        const std::string& artist = artists[random.below(artists.size())];
        const std::string name = random.text(3) + " " + std::to_string(album++);
        // One album in four has year 0; the others fall in 1960–2024.
        const uint32_t year = random.below(4) == 0 ? 0 : 1960 + random.below(65);
        const bool with_album_artist = random.below(4) == 0;
        // One album in five has no art. The rest get a key from the already incremented album
        // counter, which gives a distinct key per album.
        const uint64_t art = random.below(5) == 0 ? 0 : 0x9e3779b97f4a7c15ull * album;
        for (uint16_t n = 1; n <= 12 && lib.tracks.size() < tracks; ++n) {
            Track t;
            t.id = lib.give_out_id();
            t.path = artist + "/" + name + "/" + std::to_string(n) + " " + random.text(3) + ".flac";
            t.file_path = "/music/" + t.path;
            t.title = random.text(4);
            // On albums with an album artist, about half the tracks credit a randomly drawn
            // artist.
            t.artist = with_album_artist && random.below(2) ? artists[random.below(artists.size())] : artist;
            t.album_artist = with_album_artist ? artist : std::string();
            t.album = name;
            t.track_no = n;
            t.year = year;
            t.genre = random.text(1);
            t.duration = 200'000'000;
            t.art = art;
            t.codec = "flac";
            t.sample_rate = 44100;
            t.channels = 2;
            t.track_loudness = -9.5f;
            lib.tracks.push_back(std::move(t));
        }
    }
    lib.rebuild_index();
    return lib;
}

}  // namespace slx::test
