/*
 * Tests LibUi::target_tracks against a small library built by test::library_with: one artist, "A",
 * with three albums of 10, 1 and 5 tracks. Each test asks the fixture's of helper for a kind and
 * id, then compares the list with the library's own data. The cases cover missing ids, the sort
 * used for all tracks, the cached view, the queue, and a removed root.
 */
#include <gtest/gtest.h>

#include "testing/library_tracks.hpp"
#include "ui/library/lib_ui.hpp"
#include "ui/now_playing.hpp"

namespace slx {
namespace {

// Ids run from 1 in album order: First gets 1–10, Second gets 11 and Third gets 12–16. Track
// numbers restart at 1 for each album.
std::vector<Track> artist_tracks() {
    std::vector<Track> tracks;
    uint32_t id = 1;
    for (const auto& [album, count] : {std::pair{"First", 10}, {"Second", 1}, {"Third", 5}}) {
        for (int i = 0; i < count; ++i, ++id)
            tracks.push_back({.id = id,
                              .path = std::string(album) + "/" + std::to_string(i) + ".mp3",
                              .artist = "A",
                              .album = album,
                              .track_no = static_cast<uint16_t>(i + 1)});
    }
    return tracks;
}

// A row without a library id gets has_library_id false and library_id 0.
QueueRow queue_row(uint32_t entry, std::optional<uint32_t> library_id) {
    QueueRow row;
    row.entry_id = entry;
    row.has_library_id = library_id.has_value();
    row.library_id = library_id.value_or(0);
    return row;
}

struct Targets : ::testing::Test {
    Library lib = test::library_with(artist_tracks());
    LibUi state{false};
    NowPlaying np;
    std::vector<uint32_t> of(TargetKind kind, uint32_t id = 0) { return state.target_tracks({kind, id}, lib, np); }
    // Looks an album up by name. Throwing turns a missing album into a test error.
    const Album& album(std::string_view name) {
        for (const Album& a : lib.albums)
            if (a.name == name) return a;
        throw std::runtime_error("no album");
    }
};

TEST_F(Targets, ArtistTakesItsAlbumsInOrderAndSkipsEmptyOnes) {
    // An album with no tracks left adds nothing.
    const_cast<Album&>(album("Second")).track_ids.clear();
    ASSERT_EQ(lib.artists.size(), 1u);
    const std::vector<uint32_t> ids = of(TargetKind::Artist, lib.artists[0].id);
    ASSERT_EQ(ids.size(), 15u);
    std::vector<uint32_t> want;
    // The expected list is rebuilt from the artist's own album order rather than assumed.
    for (const size_t index : lib.artists[0].albums)
        want.insert(want.end(), lib.albums[index].track_ids.begin(), lib.albums[index].track_ids.end());
    EXPECT_EQ(ids, want);
    EXPECT_EQ(ids.front(), album("First").track_ids.front());
}

TEST_F(Targets, ArtistAlbumIndicesPastTheListAreSkipped) {
    Artist& artist = lib.artists[0];
    // An index past the album list adds nothing, so the count stays at all 16.
    artist.albums.push_back(999);
    EXPECT_EQ(of(TargetKind::Artist, artist.id).size(), 16u);
}

TEST_F(Targets, AbsentIdsNameNothing) {
    const uint32_t playlist = lib.create_playlist("p");
    const TargetKind kinds[] = {TargetKind::Track,    TargetKind::Video,     TargetKind::Album,
                                TargetKind::Artist,   TargetKind::Playlist,  TargetKind::PlaylistFrom,
                                TargetKind::ViewFrom, TargetKind::View,      TargetKind::None,
                                TargetKind(42),       TargetKind::Favorites, TargetKind::FavoriteVideos};
    // 77'777 names nothing of any kind, and the fixture has no view or favourites, so every kind
    // answers empty. TargetKind(42) matches no case.
    for (const TargetKind kind : kinds) EXPECT_TRUE(of(kind, 77'777).empty()) << uint32_t(kind);
    // An existing but empty playlist also gives nothing.
    EXPECT_TRUE(of(TargetKind::Playlist, playlist).empty());
}

TEST_F(Targets, TracksAlbumsPlaylistsAndFavourites) {
    EXPECT_EQ(of(TargetKind::Track, 3), std::vector<uint32_t>{3});
    EXPECT_EQ(of(TargetKind::Album, album("Third").id), album("Third").track_ids);
    const uint32_t playlist = lib.create_playlist("p");
    // The playlist keeps its order and the repeated 5.
    const std::vector<uint32_t> items = {5, 2, 5};
    lib.add_to_playlist(playlist, items);
    EXPECT_EQ(of(TargetKind::Playlist, playlist), items);
    EXPECT_EQ(of(TargetKind::PlaylistFrom, playlist), items);
    lib.set_favorite(4, true);
    EXPECT_EQ(of(TargetKind::Favorites), std::vector<uint32_t>{4});
}

TEST_F(Targets, AllTracksFollowTheScreensSort) {
    state.sort_key = SortMode::Title;
    state.sort_ascending = false;
    EXPECT_EQ(of(TargetKind::AllTracks), lib.sorted_track_keys(SortMode::Title, false));
    EXPECT_EQ(of(TargetKind::AllTracks).size(), 16u);
}

TEST_F(Targets, TheViewTargetsCopyTheCachedList) {
    state.view = LibView{};
    // Both view kinds return the whole cached list; the id 1 given to ViewFrom does not trim it.
    state.view->item_ids = {9, 3, 12};
    EXPECT_EQ(of(TargetKind::View), (std::vector<uint32_t>{9, 3, 12}));
    EXPECT_EQ(of(TargetKind::ViewFrom, 1), (std::vector<uint32_t>{9, 3, 12}));
}

TEST_F(Targets, QueueKeepsOnlyLibraryEntries) {
    // Entries 2 and 4 have no library id and drop out, while the repeated id 4 stays.
    np.queue_rows = SharedQueueRows(std::make_shared<const std::vector<QueueRow>>(std::vector<QueueRow>{
        queue_row(1, 4), queue_row(2, std::nullopt), queue_row(3, 9), queue_row(4, std::nullopt), queue_row(5, 4)}));
    EXPECT_EQ(of(TargetKind::Queue), (std::vector<uint32_t>{4, 9, 4}));
}

TEST_F(Targets, ARemovedTrackNamesNothing) {
    ASSERT_EQ(of(TargetKind::Track, 1), std::vector<uint32_t>{1});
    // Removing the only root removes every track, so both a single track and all tracks answer
    // empty.
    lib.remove_root(lib.roots[0].key);
    EXPECT_TRUE(of(TargetKind::Track, 1).empty());
    EXPECT_TRUE(of(TargetKind::AllTracks).empty());
}

}  // namespace
}  // namespace slx
