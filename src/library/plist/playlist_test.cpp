/*
 * Tests playlist creation, editing, export and import through Library. Lists are round-tripped
 * from the exported text back to track ids, and paths are resolved against libraries built with
 * test roots and tracks. Each case builds its own Library, and most fixtures call rebuild_index()
 * before any lookup.
 */
#include <gtest/gtest.h>

#include "library/library.hpp"
#include "testing/library_tracks.hpp"

namespace slx {
namespace {

// Id 0 is never handed out. From 0 the next id is 1, and after UINT32_MAX the counter wraps to 0,
// so the following create skips to 1.
TEST(CreatePlaylist, IdsWrapPastTheLargest) {
    Library lib;
    lib.next_playlist_id = 0;
    EXPECT_EQ(lib.create_playlist("a"), 1u);
    EXPECT_EQ(lib.next_playlist_id, 2u);
    lib.next_playlist_id = UINT32_MAX;
    EXPECT_EQ(lib.create_playlist("b"), UINT32_MAX);
    EXPECT_EQ(lib.next_playlist_id, 0u);
    EXPECT_EQ(lib.create_playlist("c"), 1u);
    EXPECT_TRUE(lib.playlists_dirty);
}

// Names are trimmed of Unicode spaces too (U+3000 here), and a blank new name falls back to the
// default. A blank rename keeps the old name yet still counts one change.
TEST(CreatePlaylist, NamesAreTrimmed) {
    Library lib;
    const uint32_t id = lib.create_playlist("   ");
    EXPECT_EQ(lib.find_playlist(id)->name, "New playlist");
    lib.rename_playlist(id, " Road trip\u3000");
    EXPECT_EQ(lib.find_playlist(id)->name, "Road trip");
    const uint64_t changes = lib.change_counter;
    lib.rename_playlist(id, "   ");
    EXPECT_EQ(lib.find_playlist(id)->name, "Road trip");
    EXPECT_EQ(lib.change_counter, changes + 1);
}

TEST(Playlists, UnknownIdsChangeNoPlaylist) {
    Library lib = test::library_with({{.id = 1, .path = "a.mp3"}});
    const uint32_t id = lib.create_playlist("p");
    const std::vector<uint32_t> tracks = {1, 5};
    // Every call here uses an id that no playlist has, so each must leave the playlist untouched
    // and the export must return nothing.
    lib.add_to_playlist(id + 1, tracks);
    lib.rename_playlist(id + 1, "x");
    lib.move_playlist_item(id + 1, 0, 1);
    lib.delete_playlist(id + 1);
    EXPECT_EQ(lib.playlists.size(), 1u);
    EXPECT_EQ(lib.playlists[0].name, "p");
    EXPECT_TRUE(lib.playlists[0].items.empty());
    EXPECT_FALSE(lib.export_playlist(id + 1, false));
    // Unknown track ids are skipped.
    lib.add_to_playlist(id, tracks);
    EXPECT_EQ(lib.playlists[0].track_ids(), (std::vector<uint32_t>{1}));
    lib.delete_playlist(id);
    EXPECT_TRUE(lib.playlists.empty());
}

std::vector<std::string> paths_of(const Playlist& p) {
    std::vector<std::string> paths;
    for (const PlaylistItem& item : p.items) paths.push_back(item.path);
    return paths;
}

// Each case moves one item of "a","b","c" by `step` and clamps to the ends. From 0, a step of -5
// stays put and a step of 10 lands last. An index at or past the size (3, 2^31, UINT64_MAX)
// changes nothing, and INT32_MIN from index 2 moves the item to the front without overflow.
TEST(MovePlaylistItem, ClampsAtBothEnds) {
    const struct {
        uint64_t index;
        int32_t step;
        std::vector<std::string> after;
    } cases[] = {
        {0, -5, {"a", "b", "c"}},         {0, 10, {"b", "c", "a"}},
        {2, -1, {"a", "c", "b"}},         {1, 1, {"a", "c", "b"}},
        {3, -1, {"a", "b", "c"}},         {0, INT32_MAX, {"b", "c", "a"}},
        {2, INT32_MIN, {"c", "a", "b"}},  {uint64_t{1} << 31, -1, {"a", "b", "c"}},
        {UINT64_MAX, 1, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        Library lib;
        const uint32_t id = lib.create_playlist("p");
        for (const char* path : {"a", "b", "c"}) lib.playlists[0].items.push_back({path, {}, {}, {}});
        lib.move_playlist_item(id, c.index, c.step);
        EXPECT_EQ(paths_of(lib.playlists[0]), c.after) << c.index << " " << c.step;
    }
}

// The moves are clamped at both ends: 99'990 + 127 is past the last index 99'999, so the item ends
// up last. 50 - 127 is below zero, so it ends up first, and 1000 + 127 lands exactly at 1127.
TEST(MovePlaylistItem, AHugePlaylist) {
    Library lib;
    const uint32_t id = lib.create_playlist("p");
    lib.playlists[0].items.resize(100'000);
    for (size_t i = 0; i < 100'000; ++i) lib.playlists[0].items[i].path = std::to_string(i);
    lib.move_playlist_item(id, 99'990, 127);
    EXPECT_EQ(lib.playlists[0].items.back().path, "99990");
    lib.move_playlist_item(id, 50, -127);
    EXPECT_EQ(lib.playlists[0].items.front().path, "50");
    lib.move_playlist_item(id, 1000, 127);
    EXPECT_EQ(lib.playlists[0].items[1127].path, "1000");
}

// Titles are "artist - display title", with "Unknown Artist" when no artist is set. Per the
// expectations, the display title drops ".mp3" from "01 Intro.mp3" but keeps "take.backup7" and
// ".hidden" whole.
TEST(PlaylistItem, FromATrack) {
    const std::vector<Track> tracks = {
        {.id = 1, .path = "Albums/x/01 Intro.mp3", .duration = 2'500'000},
        {.id = 2, .path = "b.flac", .title = "Song", .artist = "Band", .duration = 2'499'999},
        {.id = 3, .path = "take.backup7", .artist = "Z"},
        {.id = 4, .path = ".hidden", .artist = "Z", .duration = -4},
    };
    const auto item = [&](uint32_t id) { return PlaylistItem::from_track(tracks, id); };
    // A duration of 2'500'000 µs is 2.5 s, which rounds up to 3.0. Track 2's 2'499'999 µs rounds
    // down to 2.0. Track 3 has no duration and track 4's -4 is negative, so neither gets one.
    EXPECT_EQ(item(1), (PlaylistItem{"Albums/x/01 Intro.mp3", "Unknown Artist - 01 Intro", 3.0, 1}));
    EXPECT_EQ(item(2), (PlaylistItem{"b.flac", "Band - Song", 2.0, 2}));
    EXPECT_EQ(item(3), (PlaylistItem{"take.backup7", "Z - take.backup7", std::nullopt, 3}));
    EXPECT_EQ(item(4), (PlaylistItem{".hidden", "Z - .hidden", std::nullopt, 4}));
    EXPECT_FALSE(item(5));
}

TEST(PathComponents, FoldedAndCleaned) {
    // "." is dropped and ".." and "C:" stay as components. Backslashes split like "/", and case
    // and accents are folded ("Émile" to "emile"). A file URL's %20 is decoded, and "//./" leaves
    // no component at all.
    EXPECT_EQ(plist::path_components("Music/A/./01.MP3"), (std::vector<std::string>{"music", "a", "01.mp3"}));
    EXPECT_EQ(plist::path_components("C:\\Music\\..\\Émile.mp3"),
              (std::vector<std::string>{"c:", "music", "..", "emile.mp3"}));
    EXPECT_EQ(plist::path_components("file:///home/u/My%20Song.ogg"),
              (std::vector<std::string>{"home", "u", "my song.ogg"}));
    EXPECT_TRUE(plist::path_components("//./").empty());
}

// Two library folders hold namesakes that differ only in case: "Song.mp3" under /home/u/Music and
// "song.MP3" under /srv. Track 4 is marked unreadable.
Library two_folders() {
    Library lib;
    lib.roots.push_back({"dir:/home/u/Music", "/home/u/Music", true});
    lib.roots.push_back({"dir:/srv", "/srv", true});
    lib.insert_track({.id = 1, .root = 0, .path = "A/01.mp3"});
    lib.insert_track({.id = 2, .root = 0, .path = "x/Song.mp3"});
    lib.insert_track({.id = 3, .root = 1, .path = "y/song.MP3"});
    lib.insert_track({.id = 4, .root = 1, .path = "z/gone.mp3", .unreadable = true});
    lib.rebuild_index();
    return lib;
}

// "Music/A/01.mp3" matches three components because the root's last folder counts. "Y" picks track
// 3, while the bare "Song.mp3" ties and gets the first namesake, 2. The URL's "x" component
// selects track 2, and an empty path has no components, so it finds nothing.
TEST(TrackIdForPath, MostTrailingComponentsWin) {
    const Library lib = two_folders();
    const struct {
        const char* path;
        std::optional<uint32_t> id;
    } cases[] = {
        {"Music/A/01.mp3", 1},                          // three components, the folder's last one too
        {"/elsewhere/Y/SONG.mp3", 3}, {"Song.mp3", 2},  // one each: the earliest
        {"z/gone.mp3", std::nullopt}, {"", std::nullopt}, {"http://host/x/Song.mp3", 2}, {"/home/u/music/A/01.mp3", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(lib.track_id_for_path(c.path), c.id) << c.path;
}

// The library folder's path counts component by component, so a relative
// entry naming the folder picks the copy in it.
TEST(TrackIdForPath, LibraryFoldersMatchByTheirComponents) {
    Library lib;
    lib.roots.push_back({"dir:/lib/flac", "/lib/flac", true});
    lib.roots.push_back({"dir:/lib/mp3", "/lib/mp3", true});
    lib.insert_track({.id = 1, .root = 0, .path = "Album/01.mp3"});
    lib.insert_track({.id = 2, .root = 1, .path = "Album/01.mp3"});
    lib.insert_track({.id = 3, .root = 1, .path = "Album/02.mp3"});
    lib.insert_track({.id = 4, .root = 1, .path = "02.mp3"});
    lib.rebuild_index();
    // Both "02.mp3" tracks are under /lib/mp3. "mp3/02.mp3" shares two components only with track
    // 4, while "Album/02.mp3" shares two only with track 3. The bare name ties on one component,
    // so the earlier track, 3, wins.
    const struct {
        const char* path;
        std::optional<uint32_t> id;
    } cases[] = {
        {"flac/Album/01.mp3", 1}, {"mp3/Album/01.mp3", 2}, {"/else/MP3/album/01.mp3", 2},
        {"mp3/02.mp3", 4},        {"Album/02.mp3", 3},     {"02.mp3", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(lib.track_id_for_path(c.path), c.id) << c.path;
}

// A list exported into a folder and imported from there names every track
// by its own file: each comes back as itself, whatever namesakes share its
// trailing folders or fold alike.
TEST(ImportPlaylist, AnExportedListBringsBackEveryTrack) {
    // Every case holds namesakes that fold alike or share trailing folders. Only the own-file
    // check can tell them apart once every component has matched.
    const struct {
        const char* what;
        std::vector<std::string> roots;
        std::vector<Track> tracks;
    } cases[] = {
        {"one path in two folders",
         {"/lib/flac", "/lib/mp3"},
         {{.id = 1, .root = 0, .path = "Album/01 Song.mp3"}, {.id = 2, .root = 1, .path = "Album/01 Song.mp3"}}},
        {"a namesake in a subfolder", {"/lib"}, {{.id = 1, .path = "Album/a.mp3"}, {.id = 2, .path = "a.mp3"}}},
        {"names apart in case", {"/lib"}, {{.id = 1, .path = "Song.mp3"}, {.id = 2, .path = "song.mp3"}}},
        {"names apart in accents", {"/lib"}, {{.id = 1, .path = "ete.mp3"}, {.id = 2, .path = "\u00e9t\u00e9.mp3"}}},
        {"a name starting with a hash", {"/lib"}, {{.id = 1, .path = "#1 hit.mp3"}, {.id = 2, .path = "b.mp3"}}},
        {"a name shaped like a drive", {"/lib"}, {{.id = 1, .path = "A/C:x.mp3"}, {.id = 2, .path = "C:x.mp3"}}},
    };
    for (const auto& c : cases) {
        Library lib;
        for (const std::string& root : c.roots) lib.roots.push_back({"dir:" + root, root, true});
        std::vector<uint32_t> ids;
        for (const Track& t : c.tracks) {
            lib.insert_track(t);
            ids.push_back(t.id);
        }
        lib.rebuild_index();
        const uint32_t id = lib.create_playlist("p");
        lib.add_to_playlist(id, ids);
        // Saving in /lib makes the entries relative, while /lists gives absolute paths. Both, as
        // M3U and PLS, must import back to the same ids in the same order.
        for (const std::string folder : {"/lib", "/lists"}) {
            for (const bool pls : {false, true}) {
                const std::string text = lib.export_playlist(id, pls)->text_in(folder);
                const uint32_t back = lib.import_playlist("back", text, folder + (pls ? "/p.pls" : "/p.m3u8"));
                EXPECT_EQ(lib.find_playlist(back)->track_ids(), ids) << c.what << " in " << folder << "\n" << text;
            }
        }
    }
}

// The entries cover five cases. A duration of -1 gives none, and an EXTINF title replaces the
// track's own. 61.5 rounds to 62, and an unmatched relative entry is resolved against /lists. The
// URL stays as written, and the file URL matches track 3 despite the case of "MP3".
TEST(ImportPlaylist, MatchesAndKeepsTheRest) {
    Library lib = two_folders();
    const uint64_t changes = lib.change_counter;
    const uint32_t id =
        lib.import_playlist(" mix ",
                            "#EXTM3U\n#EXTINF:-1,Own title\nMusic/A/01.mp3\n"
                            "#EXTINF:61.5,Lost\nnowhere/lost.ogg\nhttp://radio/x\nfile:///srv/y/song.mp3\n",
                            "/lists/mix.m3u8");
    const Playlist& p = *lib.find_playlist(id);
    EXPECT_EQ(p.name, "mix");
    ASSERT_EQ(p.items.size(), 4u);
    EXPECT_EQ(p.items[0], (PlaylistItem{"A/01.mp3", "Own title", std::nullopt, 1}));
    EXPECT_EQ(p.items[1], (PlaylistItem{"/lists/nowhere/lost.ogg", "Lost", 62.0, std::nullopt}));
    EXPECT_EQ(p.items[2], (PlaylistItem{"http://radio/x", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(p.items[3].track_id, 3u);
    EXPECT_EQ(p.track_ids(), (std::vector<uint32_t>{1, 3}));
    // One change comes from creating the playlist and one from filling it.
    EXPECT_EQ(lib.change_counter, changes + 2);
    EXPECT_TRUE(lib.playlists_dirty);
}

// One import resolves many entries against the same namesakes: each entry
// still gets the track with the most trailing components in common, the
// first of them on a tie, whatever the entries before it looked up.
TEST(ImportPlaylist, NamesakesResolvedByTheirFolders) {
    // Track 5 is unreadable, so "q/01.mp3" shares only "01.mp3" and falls back to the first
    // namesake, 1. "/other/B/y/01.mp3" shares "b","y","01.mp3" only with track 3.
    Library lib;
    lib.roots.push_back({"dir:/m", "/m", true});
    lib.insert_track({.id = 1, .path = "A/x/01.mp3"});
    lib.insert_track({.id = 2, .path = "B/x/01.mp3"});
    lib.insert_track({.id = 3, .path = "B/y/01.MP3"});
    lib.insert_track({.id = 4, .path = "01.mp3"});
    lib.insert_track({.id = 5, .path = "C/q/01.mp3", .unreadable = true});
    lib.insert_track({.id = 6, .path = "B/y/02.mp3"});
    lib.rebuild_index();
    const struct {
        const char* entry;
        std::optional<uint32_t> id;
    } cases[] = {
        {"/m/B/x/01.mp3", 2},
        {"y/01.mp3", 3},
        {"x/01.mp3", 1},
        {"01.mp3", 1},
        {"q/01.mp3", 1},
        {"/m/A/x/01.mp3", 1},
        {"/other/B/y/01.mp3", 3},
        {"B/y/02.mp3", 6},
        {"B/y/03.mp3", std::nullopt},
    };
    std::string text;
    for (const auto& c : cases) text += std::string(c.entry) + "\n";
    const Playlist& p = *lib.find_playlist(lib.import_playlist("p", text, "/lists/p.m3u"));
    ASSERT_EQ(p.items.size(), std::size(cases));
    // Each entry is checked against a fresh index as well, so lookups sharing one index during the
    // import must give the same answers as lookups made alone.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(p.items[i].track_id, cases[i].id) << cases[i].entry;
        EXPECT_EQ(lib.track_id_for_path(cases[i].entry), cases[i].id) << cases[i].entry;
    }
}

TEST(ImportPlaylist, ResolvedAfterALaterRebuild) {
    Library lib;
    lib.roots.push_back({"dir:/m", "/m", true});
    // The track does not exist yet, so the item keeps only its path until a rebuild resolves it.
    const uint32_t id = lib.import_playlist("p", "a/one.mp3\n", "");
    EXPECT_TRUE(lib.find_playlist(id)->track_ids().empty());
    lib.insert_track({.id = 7, .path = "a/One.mp3"});
    lib.playlists_dirty = false;
    lib.rebuild_index();
    EXPECT_EQ(lib.find_playlist(id)->track_ids(), (std::vector<uint32_t>{7}));
    EXPECT_TRUE(lib.playlists_dirty);
    // Unreadable now: cleared, and found again once it reads.
    lib.find_track(7)->unreadable = true;
    lib.rebuild_index();
    EXPECT_TRUE(lib.find_playlist(id)->track_ids().empty());
    lib.find_track(7)->unreadable = false;
    lib.rebuild_index();
    EXPECT_EQ(lib.find_playlist(id)->track_ids(), (std::vector<uint32_t>{7}));
}

// Exported paths are written relative to the folder the list is saved in, and absolute otherwise.
TEST(ExportPlaylist, PathsFromTheFolderTheListIsSavedIn) {
    Library lib =
        test::library_with({{.id = 1, .path = "A/01.mp3", .title = "One", .artist = "B", .duration = 61'000'000}});
    const uint32_t id = lib.create_playlist("p");
    const std::vector<uint32_t> ids = {1};
    lib.add_to_playlist(id, ids);
    lib.playlists[0].items.push_back({"http://x/y", std::nullopt, std::nullopt, std::nullopt});
    lib.playlists[0].items.push_back({"/m/gone.mp3", std::nullopt, std::nullopt, std::nullopt});
    const ListExport m3u = *lib.export_playlist(id, false);
    const struct {
        std::string_view folder;
        std::string first;
        // "/m/A/" makes the track relative but leaves gone.mp3 absolute, since that file is
        // outside the folder. "/mu" is no parent of "/m" despite sharing the prefix, and a folder
        // equal to the file's own path gives absolute paths.
        std::string last;
    } cases[] = {
        {"/m", "A/01.mp3", "gone.mp3"},
        {"/m/A/", "01.mp3", "/m/gone.mp3"},
        {"/", "m/A/01.mp3", "m/gone.mp3"},
        {"/home/u/lists", "/m/A/01.mp3", "/m/gone.mp3"},
        {"/m/A/01.mp3", "/m/A/01.mp3", "/m/gone.mp3"},
        {"/mu", "/m/A/01.mp3", "/m/gone.mp3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m3u.text_in(c.folder), "#EXTM3U\n#EXTINF:61,B - One\n" + c.first + "\nhttp://x/y\n" + c.last + "\n")
            << c.folder;
    }
    const std::string pls = lib.export_playlist(id, true)->text_in("/elsewhere");
    EXPECT_NE(pls.find("File1=/m/A/01.mp3"), std::string::npos);
    EXPECT_NE(pls.find("File2=http://x/y"), std::string::npos);
}

}  // namespace
}  // namespace slx
