#pragma once

// A small library for the library screen's input and menu tests: three
// albums of three tracks by three artists ("Alpha" 1–3, "Bravo" 4–6,
// "Charlie" 7–9), one video (id 20) and one playlist "Mix" (id 1) holding
// tracks 1 and 4 and an entry outside the library. A NowPlaying with three
// queue entries (ids 11, 12, 13; 11 is track 1, 13 a file outside the
// library; 12 is current) goes with it.

#include <memory>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "testing/library_tracks.hpp"
#include "ui/now_playing.hpp"

namespace slx::test {

inline Track screen_track(uint32_t id, std::string album, std::string artist) {
    return {.id = id,
            .path = album + "/" + std::to_string(id) + ".flac",
            .title = "Song " + std::to_string(id),
            .artist = std::move(artist),
            .album = std::move(album),
            .track_no = static_cast<uint16_t>(id),
            .duration = 1'000'000 * int64_t{id}};
}

inline Library screen_library() {
    std::vector<Track> tracks;
    for (uint32_t id = 1; id <= 9; ++id) {
        const char* album = id <= 3 ? "Alpha" : id <= 6 ? "Bravo" : "Charlie";
        const char* artist = id <= 3 ? "Artist A" : id <= 6 ? "Artist B" : "Artist C";
        tracks.push_back(screen_track(id, album, artist));
    }
    Library lib = library_with(std::move(tracks));
    VideoEntry video;
    video.id = 20;
    video.path = "clip.webm";
    video.title = "Clip";
    lib.videos.push_back(video);
    lib.next_id = std::max(lib.next_id, video.id + 1);
    const uint32_t mix = lib.create_playlist("Mix");
    const uint32_t ids[] = {1, 4};
    lib.add_to_playlist(mix, ids);
    Playlist& p = lib.playlists.back();
    p.items.push_back({.path = "/elsewhere/gone.mp3", .title = "Gone", .duration_secs = 3, .track_id = {}});
    return lib;
}

inline NowPlaying screen_now_playing() {
    NowPlaying np;
    std::vector<QueueRow> rows(3);
    const char* titles[] = {"Song 1", "Song 2", "Outside"};
    for (uint32_t i = 0; i < 3; ++i) {
        rows[i].title = titles[i];
        rows[i].entry_id = 11 + i;
        rows[i].has_library_id = i < 2;
        rows[i].library_id = i < 2 ? i + 1 : 0;
    }
    rows[1].current = true;
    np.up_next = {13};
    np.queue_rows = SharedQueueRows(std::make_shared<const std::vector<QueueRow>>(std::move(rows)));
    np.state = PlaybackState::Playing;
    np.duration = 60'000'000;
    np.has_next = true;
    np.offer_state.tag_editing_offered = 1;
    return np;
}

}  // namespace slx::test
