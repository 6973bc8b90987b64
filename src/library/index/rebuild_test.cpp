/*
 * Tests names, the index rebuild, root removal, art bookkeeping, id issue and loudness updates.
 * They build each Library with library_of, which gives every Tags entry the next id from 1 in list
 * order and a duration of 1000. It then inserts the track and rebuilds once. Expected ids
 * therefore follow the order of each Tags list, and roots are keyed "dir:/r0", "dir:/r1" and so on
 * for remove_root.
 */
#include <gtest/gtest.h>

#include "core/fnv1a.hpp"
#include "library/index/names.hpp"
#include "library/library.hpp"

namespace slx {
namespace {

// Designated initializers in the tests must name these fields in declaration order, for example
// .path, then .album, then .root.
struct Tags {
    std::string path{};
    std::string title{}, artist{}, album_artist{}, album{};
    uint16_t root = 0, track_no = 0, disc_no = 0;
    uint32_t year = 0;
    uint64_t art = 0;
    bool unreadable = false;
};

Library library_of(const std::vector<Tags>& all, size_t roots = 1) {
    Library lib;
    // Each root gets the key "dir:/rN" and the location "/rN".
    for (size_t r = 0; r < roots; ++r) lib.roots.push_back({"dir:/r" + std::to_string(r), "/r" + std::to_string(r)});
    for (const Tags& t : all) {
        Track track;
        track.id = lib.give_out_id();
        track.root = t.root;
        track.path = t.path;
        track.title = t.title;
        track.artist = t.artist;
        track.album_artist = t.album_artist;
        track.album = t.album;
        track.track_no = t.track_no;
        track.disc_no = t.disc_no;
        track.year = t.year;
        track.art = t.art;
        track.unreadable = t.unreadable;
        track.duration = 1000;
        lib.insert_track(track);
    }
    lib.rebuild_index();
    return lib;
}

std::vector<std::string> album_names(const Library& lib) {
    std::vector<std::string> names;
    // Pairs each album with its artist as "name/artist" so one comparison checks both, in album
    // order.
    for (const Album& a : lib.albums) names.push_back(a.name + "/" + a.artist);
    return names;
}

TEST(Fnv1a, ThirtyTwoBitTwin) {
    // The empty string hashes to the 32-bit FNV offset basis.
    EXPECT_EQ(fnv1a::hash32(""), 0x811c9dc5u);
    EXPECT_EQ(fnv1a::hash32("a"), 0xe40c292cu);
    EXPECT_EQ(fnv1a::hash32("foobar"), 0xbf9cf968u);
}

TEST(Names, DisplayTitle) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {{"a/.hidden", ".hidden"}, {"song.flac", "song"}, {"x/notes.backup", "notes.backup"},
                 {"a.b.mp3", "a.b"},       {"noext", "noext"},    {"dir.d/trail.", "trail"}};
    for (const auto& c : cases) {
        Track t;
        t.path = c.path;
        EXPECT_EQ(library::display_title(t), c.title) << c.path;
    }
}

// Runs with no tracks and with one unreadable track. Both must still bump change_counter by
// exactly one and leave every derived table empty.
TEST(Rebuild, EmptyOrAllUnreadableLibraryStillCounts) {
    for (const bool unreadable : {false, true}) {
        Library lib =
            library_of(unreadable ? std::vector<Tags>{{.path = "x.mp3", .unreadable = true}} : std::vector<Tags>{});
        const uint64_t before = lib.change_counter;
        lib.rebuild_index();
        EXPECT_EQ(lib.change_counter, before + 1);
        EXPECT_TRUE(lib.listed.empty() && lib.search_text.empty() && lib.albums.empty() && lib.artists.empty());
        EXPECT_TRUE(lib.album_by_id.empty() && lib.artist_by_id.empty() && lib.album_of_track.empty());
        EXPECT_TRUE(lib.tracks_by_name.empty());
    }
}

TEST(Rebuild, AlbumsGroupByFolderWithoutAlbumArtistAndByAlbumArtistWithOne) {
    const Library by_folder = library_of({{.path = "a/1.mp3", .album = "Live"}, {.path = "b/2.mp3", .album = "Live"}});
    EXPECT_EQ(by_folder.albums.size(), 2u);
    const Library by_artist = library_of({{.path = "a/1.mp3", .album_artist = "Band", .album = "Live"},
                                          {.path = "b/2.mp3", .album_artist = "Band", .album = "Live"}});
    ASSERT_EQ(by_artist.albums.size(), 1u);
    EXPECT_EQ(by_artist.albums[0].artist, "Band");
    // The length 12 is given because the key holds a NUL: "live", NUL, "aa:", "band".
    EXPECT_EQ(by_artist.albums[0].id, fnv1a::hash32(std::string("live\0aa:band", 12)));
    // The same folder in two roots makes two albums.
    const Library two_roots = library_of(
        {{.path = "a/1.mp3", .album = "Live", .root = 0}, {.path = "a/2.mp3", .album = "Live", .root = 1}}, 2);
    EXPECT_EQ(two_roots.albums.size(), 2u);
    // The two albums tie on artist, year and name, so their ids order them. The key "live", NUL,
    // "dir:0:a" also has 12 bytes.
    EXPECT_EQ(two_roots.albums[0].id, fnv1a::hash32(std::string("live\0dir:0:a", 12)));
}

TEST(Rebuild, UnknownAlbumAndArtist) {
    const Library lib = library_of({{.path = "x/Some Song.mp3"}});
    ASSERT_EQ(lib.albums.size(), 1u);
    EXPECT_EQ(lib.albums[0].name, "Unknown Album");
    EXPECT_EQ(lib.albums[0].artist, "Unknown Artist");
    // An empty album and artist give the 9-byte key that starts and ends with NUL.
    EXPECT_EQ(lib.albums[0].id, fnv1a::hash32(std::string("\0unknown\0", 9)));
    // The two spaces come from the empty album artist and the trailing space from the empty genre.
    EXPECT_EQ(lib.search_text[0], "some song unknown artist  unknown album ");
    ASSERT_EQ(lib.artists.size(), 1u);
    EXPECT_EQ(lib.artists[0].name, "Unknown Artist");
    // Keyed by the folded file name; the single track has id 1.
    EXPECT_EQ(lib.tracks_by_name.at("some song.mp3"), std::vector<uint32_t>{1});
    // Unreadable, the same track is shown nowhere.
    const Library hidden = library_of({{.path = "x/Some Song.mp3", .unreadable = true}});
    EXPECT_TRUE(hidden.albums.empty());
    EXPECT_TRUE(hidden.listed.empty());
}

TEST(Rebuild, AlbumArtistFromSharedFoldedArtistOrVarious) {
    // The three artist texts fold to one key, so no Various Artists. The album takes the first
    // track's text, "A".
    const Library same = library_of({{.path = "d/1.mp3", .artist = "A", .album = "X"},
                                     {.path = "d/2.mp3", .artist = "a", .album = "X"},
                                     {.path = "d/3.mp3", .artist = "Á", .album = "X"}});
    ASSERT_EQ(same.albums.size(), 1u);
    EXPECT_EQ(same.albums[0].artist, "A");
    // X and Y lie in different folders and make two albums, both by Various Artists. They
    // therefore share one artist holding both albums and all four tracks.
    const Library various = library_of({{.path = "d/1.mp3", .artist = "A", .album = "X"},
                                        {.path = "d/2.mp3", .artist = "B", .album = "X"},
                                        {.path = "e/1.mp3", .artist = "C", .album = "Y"},
                                        {.path = "e/2.mp3", .artist = "D", .album = "Y"}});
    EXPECT_EQ(album_names(various), (std::vector<std::string>{"X/Various Artists", "Y/Various Artists"}));
    ASSERT_EQ(various.artists.size(), 1u);
    EXPECT_EQ(various.artists[0].name, "Various Artists");
    EXPECT_EQ(various.artists[0].albums, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(various.artists[0].track_count, 4u);
}

TEST(Rebuild, TrackOrderWithinAnAlbum) {
    // Expected order: disc0 (disc 1, no. 1), disc1 (no. 2), Track 2 then Track 10 (both no. 5,
    // natural name order), the twins by insertion (no. 7), twelve, then none (0 sorts last on its
    // disc). disc2 comes after all of disc 1.
    const Library lib = library_of({
        {.path = "d/Track 10.mp3", .album = "X", .track_no = 5},
        {.path = "d/Track 2.mp3", .album = "X", .track_no = 5},
        {.path = "d/none.mp3", .album = "X"},
        {.path = "d/twelve.mp3", .album = "X", .track_no = 12},
        {.path = "d/disc0.mp3", .album = "X", .track_no = 1, .disc_no = 0},
        {.path = "d/disc1.mp3", .album = "X", .track_no = 2, .disc_no = 1},
        {.path = "d/disc2.mp3", .album = "X", .track_no = 1, .disc_no = 2},
        {.path = "d/twin.mp3", .album = "X", .track_no = 7},
        {.path = "d/twin.mp3", .album = "X", .track_no = 7},
    });
    ASSERT_EQ(lib.albums.size(), 1u);
    // ids: 1 Track 10, 2 Track 2, 3 none, 4 twelve, 5 disc0, 6 disc1, 7 disc2, 8 and 9 twins
    EXPECT_EQ(lib.albums[0].track_ids, (std::vector<uint32_t>{5, 6, 2, 1, 8, 9, 4, 3, 7}));
    // The largest disc number is 2; nine tracks of 1000 each make 9000.
    EXPECT_EQ(lib.albums[0].discs, 2u);
    EXPECT_EQ(lib.albums[0].duration, 9000);
    // Arguments are positions in tracks; ids ascend from 1 there, so position 1 is id 2, "Track
    // 2".
    EXPECT_TRUE(library::album_track_order(lib.tracks, 1, 0));  // Track 2 before Track 10
    // The twins tie on everything, so neither orders before the other.
    EXPECT_FALSE(library::album_track_order(lib.tracks, 7, 8));
}

TEST(Rebuild, AlbumOrderByArtistThenYearUndatedLast) {
    const Library lib = library_of({
        {.path = "a/1.mp3", .album_artist = "Zed", .album = "Early", .year = 1990},
        {.path = "b/1.mp3", .album_artist = "Zed", .album = "Undated"},
        {.path = "c/1.mp3", .album_artist = "Zed", .album = "Late", .year = 2001},
        {.path = "d/1.mp3", .album_artist = "Zed", .album = "Also Late 10", .year = 2001},
        {.path = "e/1.mp3", .album_artist = "Zed", .album = "Also Late 9", .year = 2001},
        {.path = "f/1.mp3", .album_artist = "The Abba", .album = "Hits", .year = 2020},
    });
    // The Abba comes before Zed. Zed's 2001 albums order by natural name key, 9 before 10, and the
    // undated one comes last.
    EXPECT_EQ(album_names(lib), (std::vector<std::string>{"Hits/The Abba", "Early/Zed", "Also Late 9/Zed",
                                                          "Also Late 10/Zed", "Late/Zed", "Undated/Zed"}));
    for (size_t i = 0; i < lib.albums.size(); ++i) EXPECT_EQ(lib.album_by_id.at(lib.albums[i].id), i);
    // Track id 2 is the Undated album, last at index 5.
    EXPECT_EQ(lib.album_of_track.at(2), 5u);
}

TEST(Rebuild, TheBandAndBandAreTwoArtistsSideBySide) {
    // "The Band" and "Band" share the sort key "band" but hash to different artist ids. They stay
    // two artists, ordered by id.
    const Library lib = library_of({{.path = "a/1.mp3", .album_artist = "The Band", .album = "One"},
                                    {.path = "b/1.mp3", .album_artist = "Band", .album = "Two"},
                                    {.path = "c/1.mp3", .album_artist = "Abc", .album = "Three"}});
    ASSERT_EQ(lib.artists.size(), 3u);
    EXPECT_EQ(lib.artists[0].name, "Abc");
    EXPECT_EQ(lib.artists[1].sort_key, "band");
    EXPECT_EQ(lib.artists[2].sort_key, "band");
    EXPECT_LT(lib.artists[1].id, lib.artists[2].id);
    for (size_t i = 0; i < lib.artists.size(); ++i) EXPECT_EQ(lib.artist_by_id.at(lib.artists[i].id), i);
}

TEST(Rebuild, ArtTakesTheFirstNonZero) {
    // Track 1 has no art, so album and artist take 9 from track 2, not 8 from track 3.
    const Library lib = library_of({{.path = "d/1.mp3", .album = "X", .track_no = 1},
                                    {.path = "d/2.mp3", .album = "X", .track_no = 2, .art = 9},
                                    {.path = "d/3.mp3", .album = "X", .track_no = 3, .art = 8}});
    EXPECT_EQ(lib.albums[0].art, 9u);
    EXPECT_EQ(lib.artists[0].art, 9u);
}

TEST(RemoveRoot, FirstOfThreeShiftsTracksAndFolderArt) {
    Library lib = library_of({{.path = "a.mp3", .root = 0, .art = 1},
                              {.path = "b.mp3", .root = 1, .art = 2},
                              {.path = "c.mp3", .root = 2, .art = 3}},
                             3);
    // Folder art is keyed by root index and relative folder.
    lib.folder_art[{0, ""}] = FolderArt{.path = "cover.jpg", .art = 1};
    lib.folder_art[{1, "x"}] = FolderArt{.path = "x/cover.jpg", .art = 2};
    lib.folder_art[{2, ""}] = FolderArt{.path = "front.png", .art = 3};
    // Cleared so that the check below proves remove_root set it.
    lib.index_dirty = false;
    lib.remove_root("dir:/r0");
    ASSERT_EQ(lib.roots.size(), 2u);
    EXPECT_EQ(lib.roots[0].key, "dir:/r1");
    ASSERT_EQ(lib.tracks.size(), 2u);
    EXPECT_EQ(lib.tracks[0].root, 0);
    EXPECT_EQ(lib.tracks[1].root, 1);
    EXPECT_EQ(lib.folder_art.size(), 2u);
    EXPECT_EQ(lib.folder_art.at({0, "x"}).path, "x/cover.jpg");
    EXPECT_EQ(lib.folder_art.at({1, ""}).path, "front.png");
    EXPECT_TRUE(lib.index_dirty);
    EXPECT_EQ(lib.listed.size(), 2u);
    // The removed folder's cover is deleted at the next save.
    EXPECT_EQ(lib.thumbs.deleted(), std::vector<uint64_t>{1});
}

TEST(RemoveRoot, UnknownKeyChangesNothing) {
    Library lib = library_of({{.path = "a.mp3"}});
    lib.index_dirty = false;
    // The counter must not move when the key matches no root.
    const uint64_t counter = lib.change_counter;
    lib.remove_root("dir:/nowhere");
    EXPECT_FALSE(lib.index_dirty);
    EXPECT_EQ(lib.change_counter, counter);
    EXPECT_EQ(lib.tracks.size(), 1u);
}

TEST(ArtInUse, SharedCoversOnceAscendingUnreadableIncluded) {
    const Library lib = library_of({{.path = "a.mp3", .art = 7},
                                    {.path = "b.mp3", .art = 7},
                                    {.path = "c.mp3", .art = 3, .unreadable = true},
                                    {.path = "d.mp3"}});
    // 7 appears once, the unreadable track's 3 is kept, and d.mp3 with art 0 adds nothing.
    EXPECT_EQ(lib.art_in_use(), (std::set<uint64_t>{3, 7}));
}

TEST(Ids, GivenOutFromOneAndAcrossTheWrap) {
    Library lib;
    EXPECT_EQ(lib.give_out_id(), 1u);
    EXPECT_EQ(lib.give_out_id(), 2u);
    // Id 0 is never given out: a counter at 0 yields 1. A counter at the largest value yields it
    // and wraps to 0.
    lib.next_id = 0;
    EXPECT_EQ(lib.give_out_id(), 1u);
    lib.next_id = 4294967295u;
    EXPECT_EQ(lib.give_out_id(), 4294967295u);
    EXPECT_EQ(lib.next_id, 0u);
    EXPECT_EQ(lib.give_out_id(), 1u);
}

TEST(Ids, IdsInUseAreSkippedAndInsertsKeepTheOrder) {
    Library lib = library_of({{.path = "a"}, {.path = "b"}, {.path = "c"}});  // ids 1, 2, 3
    // Ids 2 and 3 are in use, so the next free id is 4. After the wrap, ids 0 through 3 are passed
    // over, and 4 is free again because it was never inserted.
    lib.next_id = 2;                                                          // a damaged counter below the largest id
    const uint32_t id = lib.give_out_id();
    EXPECT_EQ(id, 4u);
    lib.next_id = 4294967295u;
    EXPECT_EQ(lib.give_out_id(), 4294967295u);
    EXPECT_EQ(lib.give_out_id(), 4u);  // 0 and 1 to 3 skipped
    Track t;
    t.id = 4294967295u;
    lib.insert_track(t);
    t.id = 4;
    lib.insert_track(t);
    Track between;
    // insert_track keeps tracks ascending by id, so id 0 lands first.
    between.id = 0;  // an index may hold 0
    lib.insert_track(between);
    std::vector<uint32_t> ids;
    for (const Track& tr : lib.tracks) ids.push_back(tr.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 2, 3, 4, 4294967295u}));
    ASSERT_NE(lib.find_track(4), nullptr);
    EXPECT_EQ(lib.find_track(5), nullptr);
}

TEST(Loudness, AppliedByIdUnknownIdsChangeNothing) {
    Library lib = library_of({{.path = "a"}, {.path = "b"}});
    lib.index_dirty = false;
    const uint64_t counter = lib.change_counter;
    // Id 99 matches no track; neither the dirty flag nor the counter moves.
    lib.apply_loudness({99, -9.0f});
    EXPECT_FALSE(lib.index_dirty);
    EXPECT_EQ(lib.change_counter, counter);
    lib.apply_loudness({1, -9.5f});
    // nullopt marks the measurement failed and leaves track_loudness empty. Each known id bumps
    // the counter once.
    lib.apply_loudness({2, std::nullopt});
    EXPECT_EQ(lib.tracks[0].track_loudness, -9.5f);
    EXPECT_TRUE(lib.tracks[0].loudness_measured);
    EXPECT_TRUE(lib.tracks[1].loudness_failed);
    EXPECT_FALSE(lib.tracks[1].track_loudness);
    EXPECT_TRUE(lib.index_dirty);
    EXPECT_EQ(lib.change_counter, counter + 2);
}

}  // namespace
}  // namespace slx
