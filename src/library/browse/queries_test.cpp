/*
 * Tests the library's read queries: display titles and file names, total duration over listed
 * tracks, length-weighted album loudness, per-track loudness pairs, TrackRows and lookups by id.
 * Each test builds a Library through test::library_with and checks the results.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "library/browse/queries.hpp"
#include "library/library.hpp"
#include "testing/library_tracks.hpp"

namespace slx {
namespace {

TEST(DisplayTitle, TitleOrFileNameWithoutAShortExtension) {
    // A tag title wins; otherwise the last path part shows without .mp3 or .flac, while .backup
    // stays, a leading-dot name stays whole, a trailing dot is dropped and a trailing slash gives
    // empty text.
    const struct {
        const char* title;
        const char* path;
        const char* shown;
        const char* file_name;
    } cases[] = {
        {"Tag", "a/b.mp3", "Tag", "b.mp3"},
        {"", "Albums/X/01 Song.flac", "01 Song", "01 Song.flac"},
        {"", "01 Song.flac", "01 Song", "01 Song.flac"},
        {"", "Song.backup", "Song.backup", "Song.backup"},
        {"", "a.b.mp3", "a.b", "a.b.mp3"},
        {"", ".hidden", ".hidden", ".hidden"},
        {"", "name.", "name", "name."},
        {"", "folder/", "", ""},
    };
    for (const auto& c : cases) {
        const Track t{.path = c.path, .title = c.title};
        EXPECT_EQ(t.display_title(), c.shown) << c.path;
        EXPECT_EQ(t.file_name(), c.file_name) << c.path;
    }
}

TEST(TotalDuration, ListedTracksOnly) {
    // An empty library and one whose only track is unreadable both total 0.
    EXPECT_EQ(test::library_with({}).total_duration(), 0);
    EXPECT_EQ(test::library_with({{.id = 1, .path = "a", .duration = 5, .unreadable = true}}).total_duration(), 0);
    const Library lib = test::library_with({{.id = 1, .path = "a", .duration = 5},
                                            {.id = 2, .path = "b", .duration = 7},
                                            {.id = 3, .path = "c", .duration = 100, .unreadable = true}});
    // 5 + 7; the unreadable track's 100 is left out.
    EXPECT_EQ(lib.total_duration(), 12);
}

// One album Loud by artist A; the track number equals the id and the duration is secs times 1 000
// 000.
Track album_track(uint32_t id, int64_t secs, std::optional<float> lufs) {
    return {.id = id,
            .path = "x/" + std::to_string(id) + ".flac",
            .artist = "A",
            .album = "Loud",
            .track_no = static_cast<uint16_t>(id),
            .duration = secs * 1'000'000,
            .track_loudness = lufs};
}

TEST(AlbumLoudness, PowerAverageWeightedByLength) {
    const Library lib =
        test::library_with({album_track(1, 60, -10), album_track(2, 120, -14), album_track(3, 180, -20)});
    const uint32_t album = lib.albums.at(0).id;
    const auto value = lib.album_loudness(album);
    ASSERT_TRUE(value);
    // Louder than the plain length-weighted mean, about -16.3.
    EXPECT_NEAR(*value, -14.6, 0.05);
    // Track 2 reports its own -14 alongside the album value.
    const auto info = lib.loudness_for(2);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->track_lufs, -14.0f);
    EXPECT_EQ(info->album_lufs, value);
    // There is only one album, so the next id finds none.
    EXPECT_FALSE(lib.album_loudness(album + 1));
}

TEST(AlbumLoudness, EqualValuesGiveThemBack) {
    // Equal values come back unchanged whatever the weights.
    const Library lib = test::library_with({album_track(1, 60, -9), album_track(2, 1, -9)});
    EXPECT_NEAR(*lib.album_loudness(lib.albums.at(0).id), -9.0f, 1e-4);
}

TEST(AlbumLoudness, AnUnmeasuredTrackLeavesNone) {
    const Library lib = test::library_with({album_track(1, 60, -10), album_track(2, 60, std::nullopt)});
    EXPECT_FALSE(lib.album_loudness(lib.albums.at(0).id));
    // Its own value without an album value; none for the unmeasured one.
    EXPECT_EQ(lib.loudness_for(1), (LevelLoudness{-10.0f, std::nullopt}));
    // Track 2 has neither its own nor an album value, and 99 is no track.
    EXPECT_FALSE(lib.loudness_for(2));
    EXPECT_FALSE(lib.loudness_for(99));
}

TEST(AlbumLoudness, ACarriedAlbumValueWins) {
    Track carried = album_track(2, 60, -10);
    // Both tracks measure -10, yet the carried -3.5 is returned as is.
    carried.album_loudness = -3.5f;
    const Library lib = test::library_with({album_track(1, 60, -10), carried});
    EXPECT_EQ(lib.album_loudness(lib.albums.at(0).id), -3.5f);
    // Track 1 carries nothing itself but still gets the album's carried value.
    EXPECT_EQ(lib.loudness_for(1), (LevelLoudness{-10.0f, -3.5f}));
}

TEST(AlbumLoudness, NonFiniteValuesAreSkipped) {
    // The NaN member is skipped, leaving -10; an album whose only value is infinite has no weight
    // and gives none.
    const Library lib = test::library_with({album_track(1, 60, -10), album_track(2, 60, NAN)});
    EXPECT_NEAR(*lib.album_loudness(lib.albums.at(0).id), -10.0f, 1e-4);
    const Library none = test::library_with({album_track(1, 60, INFINITY)});
    EXPECT_FALSE(none.album_loudness(none.albums.at(0).id));
}

TEST(TrackRows, ReachableTracksInTheOrderOfTheIds) {
    Library lib = test::library_with({{.id = 1, .path = "a/One.mp3"}, {.id = 2, .path = "b.mp3", .title = "Two"}});
    // 77 is neither a track nor a video, so it gives no row; rows follow this order, not the
    // library's.
    const std::vector<uint32_t> ids = {2, 77, 1};
    std::vector<library::TrackRow> rows;
    for (auto found = library::track_rows(lib, ids); auto row = found.next();) rows.push_back(*row);
    EXPECT_EQ(rows, (std::vector<library::TrackRow>{{"Two", 2, "/m/b.mp3"}, {"One", 1, "/m/a/One.mp3"}}));
    // A track whose folder was not reached in this run gives no row.
    lib.find_track(1)->file_path.clear();
    auto found = library::track_rows(lib, ids);
    // With track 1's path cleared, only track 2 remains.
    EXPECT_EQ(found.next()->id, 2u);
    EXPECT_FALSE(found.next());
}

TEST(FindById, AlbumsAndArtists) {
    const Library lib = test::library_with({album_track(1, 60, -10)});
    ASSERT_NE(lib.find_album(lib.albums[0].id), nullptr);
    EXPECT_EQ(lib.find_album(lib.albums[0].id)->name, "Loud");
    EXPECT_EQ(lib.find_artist(lib.artists[0].id)->name, "A");
    // With one album and one artist, ids past theirs find nothing.
    EXPECT_EQ(lib.find_album(lib.albums[0].id + 1), nullptr);
    EXPECT_EQ(lib.find_artist(lib.artists[0].id + 1), nullptr);
}

}  // namespace
}  // namespace slx
