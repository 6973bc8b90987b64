/*
 * Tests the track and video orders. A table of track cases checks each mode ascending and its
 * exact mirror, then play-count and last-played orders after recorded plays, and the key text
 * those build. A second part builds four videos to check every video order, search, favourites,
 * history rows and TrackRows over videos.
 */
#include <gtest/gtest.h>

#include "library/browse/queries.hpp"
#include "library/browse/sort.hpp"
#include "library/library.hpp"
#include "testing/library_tracks.hpp"

namespace slx {
namespace {

// name becomes the generated test's name.
struct OrderCase {
    const char* name;
    SortMode mode;
    std::vector<Track> tracks;
    std::vector<uint32_t> ascending;
};

class TrackOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(TrackOrder, AscendingAndItsMirror) {
    const OrderCase& c = GetParam();
    const Library lib = test::library_with(c.tracks);
    EXPECT_EQ(lib.sorted_track_keys(c.mode, true), c.ascending);
    // The descending list must be the ascending list exactly reversed.
    std::vector<uint32_t> descending(c.ascending.rbegin(), c.ascending.rend());
    EXPECT_EQ(lib.sorted_track_keys(c.mode, false), descending);
}

// Title: natural keys put "Track 9" before "Track 10", and the NUL after the title puts "abc"
// before "abcd". Year: 0x80000000 sorts as 0 alongside year 0, then by title "a" before "c".
// Length: -7 sorts as 0, first. Album: the track without an album comes last, after "The X".
INSTANTIATE_TEST_SUITE_P(
    Modes, TrackOrder,
    testing::Values(OrderCase{"TitleNumbersByValue",
                              SortMode::Title,
                              {{.id = 1, .path = "a.mp3", .title = "Track 10"},
                               {.id = 2, .path = "b.mp3", .title = "Track 9"},
                               {.id = 3, .path = "c.mp3", .title = "abcd"},
                               {.id = 4, .path = "d.mp3", .title = "abc"}},
                              {4, 3, 2, 1}},
                    // Equal titles follow the decimal text of their ids: 10 before 9.
                    OrderCase{
                        "EqualTitlesByIdText",
                        SortMode::Title,
                        {{.id = 9, .path = "a.mp3", .title = "Intro"}, {.id = 10, .path = "b.mp3", .title = "Intro"}},
                        {10, 9}},
                    OrderCase{"TitleFromTheFileName",
                              SortMode::Title,
                              {{.id = 1, .path = "x/Zulu.flac"}, {.id = 2, .path = "y/alpha.flac"}},
                              {2, 1}},
                    // No artist sorts as "unknown artist" among the names; then album,
                    // disc, number, title.
                    OrderCase{"ArtistUnknownAmongNames",
                              SortMode::Artist,
                              {{.id = 1, .path = "1.mp3", .artist = "Zed", .album = "A"},
                               {.id = 2, .path = "2.mp3", .album = "A"},
                               {.id = 3, .path = "3.mp3", .artist = "Abba", .album = "B", .track_no = 2},
                               {.id = 4, .path = "4.mp3", .artist = "The Beatles", .album = "A"},
                               {.id = 5, .path = "5.mp3", .artist = "Abba", .album = "B", .track_no = 1},
                               {.id = 6, .path = "6.mp3", .artist = "Abba", .album = "A"}},
                              {6, 5, 3, 4, 2, 1}},
                    OrderCase{"AlbumThenArtist",
                              SortMode::Album,
                              {{.id = 1, .path = "1.mp3", .artist = "B", .album = "The X"},
                               {.id = 2, .path = "2.mp3", .artist = "A", .album = "The X"},
                               {.id = 3, .path = "3.mp3", .artist = "A"},
                               {.id = 4, .path = "4.mp3", .artist = "A", .album = "Album 10"},
                               {.id = 5, .path = "5.mp3", .artist = "A", .album = "Album 9"}},
                              {5, 4, 2, 1, 3}},
                    OrderCase{"LengthNegativeAsZero",
                              SortMode::Length,
                              {{.id = 1, .path = "1.mp3", .duration = 5'000'000},
                               {.id = 2, .path = "2.mp3", .duration = -7},
                               {.id = 3, .path = "3.mp3", .duration = 1'000'000}},
                              {2, 3, 1}},
                    OrderCase{"UndatedFirst",
                              SortMode::Year,
                              {{.id = 1, .path = "1.mp3", .title = "b", .year = 1999},
                               {.id = 2, .path = "2.mp3", .title = "a", .year = 0},
                               {.id = 3, .path = "3.mp3", .title = "a", .year = 1969},
                               {.id = 4, .path = "4.mp3", .title = "c", .year = 0x80000000u}},
                              {2, 4, 3, 1}},
                    OrderCase{"AddedById",
                              SortMode::Added,
                              {{.id = 10, .path = "1.mp3"}, {.id = 2, .path = "2.mp3"}, {.id = 300, .path = "3.mp3"}},
                              {2, 10, 300}},
                    OrderCase{"UnreadableLeftOut",
                              SortMode::Title,
                              {{.id = 1, .path = "1.mp3"}, {.id = 2, .path = "2.mp3", .unreadable = true}},
                              {1}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(TrackOrder, PlaysAndLastPlayed) {
    Library lib = test::library_with({{.id = 1, .path = "a/1.mp3", .title = "One", .duration = 1'000'000},
                                      {.id = 2, .path = "a/2.mp3", .title = "Two", .duration = 1'000'000},
                                      {.id = 3, .path = "a/3.mp3", .title = "Three", .duration = 1'000'000}});
    lib.record_play(2, 500, 0, false);
    lib.record_play(2, 100, 0, false);
    lib.record_play(3, 900, 0, false);
    // Descending by plays: track 2 with two plays, track 3 with one, then track 1 with none.
    EXPECT_EQ(lib.sorted_track_keys(SortMode::Plays, false), (std::vector<uint32_t>{2, 3, 1}));
    // Descending by last played puts track 3 first, ahead of track 2.
    EXPECT_EQ(lib.sorted_track_keys(SortMode::LastPlayed, false), (std::vector<uint32_t>{3, 2, 1}));
    const std::string nul(1, '\0');
    // Ten-digit plays, NUL, folded title, NUL, ten-digit id.
    EXPECT_EQ(library::plays_key(lib, 2, "Two"), "0000000002" + nul + "two" + nul + "0000000002");
    // An id without stats gives twenty zeros as its last-played part.
    EXPECT_EQ(library::last_played_key(lib, 77, "X"), std::string(20, '0') + nul + "x" + nul + "0000000077");
}

}  // namespace
}  // namespace slx

namespace slx {
namespace {

VideoEntry video(uint32_t id, std::string path, std::string title, int64_t duration, uint64_t mtime,
                 bool unreadable = false) {
    VideoEntry v;
    v.id = id;
    v.path = std::move(path);
    v.title = std::move(title);
    v.duration = duration;
    v.mtime = mtime;
    v.unreadable = unreadable;
    // The file_path makes the video count as reached, so it can give rows.
    v.file_path = "/m/" + v.path;
    return v;
}

Library with_videos() {
    Library lib = test::library_with({});
    // Video 12 is unreadable, and video 11 has no title and a negative duration.
    lib.videos = {video(9, "a/clip.mp4", "Same", 5, 300), video(10, "b.mkv", "Same", 7, 100),
                  video(11, "c.webm", "", -3, 200), video(12, "d.mp4", "Zzz", 1, 50, true)};
    return lib;
}

TEST(VideoOrder, EveryModeAndItsMirror) {
    Library lib = with_videos();
    lib.record_play(10, 70, 0, false);
    const struct {
        VideoSort mode;
        std::vector<uint32_t> ascending;
    } cases[] = {
        {VideoSort::Title, {11, 9, 10}},  // "c" from the file name; equal titles by id
        {VideoSort::Added, {10, 11, 9}}, {VideoSort::Length, {11, 9, 10}},
        {VideoSort::Plays, {11, 9, 10}}, {VideoSort::LastPlayed, {11, 9, 10}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lib.video_list(c.mode, true), c.ascending) << int(c.mode);
        EXPECT_EQ(lib.video_list(c.mode, false), std::vector<uint32_t>(c.ascending.rbegin(), c.ascending.rend()));
    }
}

TEST(VideoOrder, SearchFavouritesHistoryAndRows) {
    Library lib = with_videos();
    // "clip" matches only video 9's path; "zzz" would only match unreadable video 12, so it finds
    // nothing.
    EXPECT_EQ(lib.search("clip").videos, (std::vector<uint32_t>{9}));
    EXPECT_EQ(lib.search("same").videos, (std::vector<uint32_t>{9, 10}));
    EXPECT_TRUE(lib.search("zzz").videos.empty());
    EXPECT_EQ(lib.set_favorite(10, true), FavoriteState::Favorite);
    // Marking unreadable video 12 still reports Favorite, but favorite_videos lists only 10.
    EXPECT_EQ(lib.set_favorite(12, true), FavoriteState::Favorite);
    EXPECT_EQ(lib.favorite_videos(), (std::vector<uint32_t>{10}));
    EXPECT_TRUE(lib.favorite_tracks().empty());
    EXPECT_TRUE(lib.record_play(9, 1, 1, true).recorded);
    const auto rows = lib.history_rows(true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].is_video);
    EXPECT_EQ(rows[0].id, 9u);
    // The one recorded play shows up only in history_rows(true).
    EXPECT_TRUE(lib.history_rows(false).empty());
    // Unreadable videos still give rows: only an unreached folder does not.
    lib.videos[0].file_path.clear();
    const std::vector<uint32_t> ids = {9, 12, 10};
    std::vector<library::TrackRow> rows_found;
    for (auto found = library::track_rows(lib, ids); auto row = found.next();) rows_found.push_back(*row);
    // Video 9's path is cleared so it is skipped, while unreadable 12 still gives a row.
    EXPECT_EQ(rows_found, (std::vector<library::TrackRow>{{"Zzz", 12, "/m/d.mp4"}, {"Same", 10, "/m/b.mkv"}}));
}

}  // namespace
}  // namespace slx
