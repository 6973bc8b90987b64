/*
 * Builds a fixed in-memory Library once per process, with every field of each track derived from
 * its index alone, so each run sees the same data.
 */
#pragma once

// The library screen's benchmark library: 10,000 tracks in 1,000 albums of
// ten tracks by 300 artists, under one folder "/m".

#include <string>

#include "library/library.hpp"

namespace slx::test {

inline const Library& big_library() {
    // A function-local static is built on the first call only, and C++ makes that first build
    // thread-safe.
    static const Library lib = [] {
        Library l;
        l.roots.push_back({"dir:/m", "/m", true});
        for (uint32_t i = 0; i < 10'000; ++i) {
            const uint32_t album = i / 10;
            Track t;
            t.id = i + 1;
            t.path = "a" + std::to_string(album) + "/" + std::to_string(i) + ".mp3";
            t.file_path = "/m/" + t.path;
            t.title = "Song number " + std::to_string(i);
            // With 1,000 albums over 300 artists, artists 0 to 99 get four albums and the rest
            // three.
            t.artist = "Artist " + std::to_string(album % 300);
            t.album = "Album " + std::to_string(album);
            t.track_no = static_cast<uint16_t>(i % 10 + 1);
            t.year = 1960 + album % 60;
            // Durations grow by 1,000 per track, so no two tracks tie.
            t.duration = 60'000'000 + int64_t{i} * 1'000;
            l.insert_track(std::move(t));
        }
        l.next_id = 10'001;
        l.rebuild_index();
        return l;
    }();
    return lib;
}

}  // namespace slx::test
