/*
 * Checks the menu builders against a fixture library and now-playing record, comparing rows as
 * compact strings and picking commands out by label. Each test gets a fresh fixture, so changes
 * such as favouriting a track, adding playlists or turning off tag editing stay within one test.
 * Cases cover every item kind, the fallbacks to the library menu, an empty library, the
 * fourteen-playlist cap and the sort, folder and section menus.
 */
#include "ui/actions/library_menus.hpp"

#include <gtest/gtest.h>

#include "library/library.hpp"
#include "testing/library_screen.hpp"
#include "ui/actions/library_commands.hpp"

namespace slx {
namespace {

using Tag = LibraryCommandTag;

// One row as "label|keys|e|s|t": enabled, separator, ticked as 1 or 0.
std::string row_text(const MenuRow& r) {
    // Flags follow the label and keys as three digits: "110" is enabled, starting a group and not
    // ticked.
    return r.label + "|" + r.key_text + "|" + (r.enabled ? "1" : "0") + (r.separator ? "1" : "0") +
           (r.check_mark ? "1" : "0");
}

std::vector<std::string> texts(const std::vector<MenuRow>& rows) {
    std::vector<std::string> out;
    for (const MenuRow& r : rows) out.push_back(row_text(r));
    return out;
}

std::vector<std::string> labels(const std::vector<MenuRow>& rows) {
    std::vector<std::string> out;
    for (const MenuRow& r : rows) out.push_back(r.label);
    return out;
}

// Returns the first row with the label; a row without a command and a missing label both give
// nullopt.
std::optional<Command> command_of(const std::vector<MenuRow>& rows, std::string_view label) {
    for (const MenuRow& r : rows)
        if (r.label == label) return r.command;
    return std::nullopt;
}

// Album menus read the index `at`, not `id`, so the target's id stays 0; an unknown name gives the
// default target, a track with id 0.
ItemTarget album_index_of(const Library& lib, std::string_view name) {
    for (size_t i = 0; i < lib.albums.size(); ++i)
        if (lib.albums[i].name == name) return {ItemKind::Album, 0, i};
    return {};
}

// Built again for each test, so one test's changes to `lib` or `np` do not reach another.
class LibraryMenus : public ::testing::Test {
protected:
    Library lib = test::screen_library();
    NowPlaying np = test::screen_now_playing();
};

TEST_F(LibraryMenus, ItemMenusRowByRow) {
    struct Case {
        ItemTarget item;
        std::vector<std::string> rows;
    };
    // Track {2, 5} is track 2 shown at place 5; queue entry 11 is a library track, 13 is not;
    // playlist 1's entry 1 resolves, entry 2 is outside the library and 99 is past its end.
    const Case cases[] = {
        {{ItemKind::Track, 2, 5},
         {"Play|Enter|100", "Play next|Ctrl+Enter|100", "Add to queue|Shift+Enter|100", "Add to playlist||100",
          "Add to favorites|Ctrl+F|110", "Edit tags…|E|100", "Go to album||110", "Go to artist||100"}},
        {{ItemKind::Video, 20, 0},
         {"Play|Enter|100", "Play next|Ctrl+Enter|100", "Add to queue|Shift+Enter|100", "Add to favorites|Ctrl+F|110"}},
        {{ItemKind::QueueEntry, 11, 0},
         {"Play|Enter|100", "Play next||100", "Remove from queue|Delete|100", "Move up|Alt+Up|110",
          "Move down|Alt+Down|100", "Clear queue||110", "Save queue as playlist…||100", "Add to favorites|Ctrl+F|110",
          "Edit tags…||100", "Go to album||110", "Go to artist||100"}},
        // A file outside the library: seven rows.
        {{ItemKind::QueueEntry, 13, 0},
         {"Play|Enter|100", "Play next||100", "Remove from queue|Delete|100", "Move up|Alt+Up|110",
          "Move down|Alt+Down|100", "Clear queue||110", "Save queue as playlist…||100"}},
        {{ItemKind::Playlist, 1, 0},
         {"Open||100", "Play||100", "Shuffle||100", "Add to queue||100", "Rename…||110", "Export as M3U8||100",
          "Export as PLS||100", "Delete||110"}},
        {{ItemKind::PlaylistEntry, 1, 1},
         {"Play from here|Enter|100", "Play next||100", "Add to queue||100", "Remove from playlist|Delete|110",
          "Move up|Alt+Up|100", "Move down|Alt+Down|100", "Add to favorites|Ctrl+F|110", "Edit tags…||100",
          "Go to album||110", "Go to artist||100"}},
        // The entry outside the library, and a position past the end.
        {{ItemKind::PlaylistEntry, 1, 2},
         {"Play from here|Enter|000", "Play next||000", "Add to queue||000", "Remove from playlist|Delete|110",
          "Move up|Alt+Up|100", "Move down|Alt+Down|100"}},
        {{ItemKind::PlaylistEntry, 1, 99},
         {"Play from here|Enter|000", "Play next||000", "Add to queue||000", "Remove from playlist|Delete|110",
          "Move up|Alt+Up|100", "Move down|Alt+Down|100"}},
        {album_index_of(lib, "Alpha"),
         {"Open||100", "Play||100", "Shuffle||100", "Play next||110", "Add to queue||100", "Add to playlist||100",
          "Favorite all or none||110", "Edit tags…||100", "Go to artist||100"}},
        {{ItemKind::Artist, 0, 0},
         {"Open||100", "Play all||100", "Shuffle||100", "Play next||110", "Add to queue||100", "Add to playlist||100"}},
    };
    for (const Case& c : cases) {
        // Several cases share a kind, so the trace narrows a failure to a kind, not to one case.
        SCOPED_TRACE(static_cast<int>(c.item.kind));
        EXPECT_EQ(texts(actions::item_menu(c.item, np, lib)), c.rows);
    }
}

TEST_F(LibraryMenus, ItemMenusCarryTheirCommands) {
    // Ids taken from the fixture rather than written out, so the cases hold however the fixture
    // numbers its albums.
    const uint32_t alpha = lib.albums[album_index_of(lib, "Alpha").at].id;
    const uint32_t artist_a = lib.albums[album_index_of(lib, "Alpha").at].artist_id;
    struct Case {
        ItemTarget item;
        std::string label;
        Command command;
    };
    const Case cases[] = {
        {{ItemKind::Track, 2, 5}, "Play", lib_cmd::play(PlayMode::Play, {TargetKind::ViewFrom, 5})},
        {{ItemKind::Track, 2, 5}, "Play next", lib_cmd::play(PlayMode::PlayNext, {TargetKind::Track, 2})},
        {{ItemKind::Track, 2, 5}, "Add to favorites", lib_cmd::toggle_favorite(2)},
        {{ItemKind::Track, 2, 5}, "Edit tags…", lib_cmd::with_target(Tag::EditTags, {TargetKind::Track, 2})},
        {{ItemKind::Track, 2, 5}, "Go to album", cmd::OpenLibraryItem{0, alpha}},
        {{ItemKind::Track, 2, 5}, "Go to artist", cmd::OpenLibraryItem{1, artist_a}},
        {{ItemKind::QueueEntry, 11, 0}, "Play", cmd::PlayQueueEntry{11}},
        {{ItemKind::QueueEntry, 11, 0}, "Play next", lib_cmd::library(Tag::PlayEntryNext, 11)},
        {{ItemKind::QueueEntry, 11, 0}, "Move down", cmd::MoveQueueEntry{11, 1}},
        {{ItemKind::QueueEntry, 11, 0},
         "Save queue as playlist…",
         lib_cmd::with_target(Tag::NewPlaylistFrom, {TargetKind::Queue, 0})},
        {{ItemKind::Playlist, 1, 0}, "Export as PLS", lib_cmd::library(Tag::ExportPlaylist, 1, 0, 0, 1)},
        {{ItemKind::PlaylistEntry, 1, 1},
         "Play from here",
         lib_cmd::play(PlayMode::Play, {TargetKind::PlaylistFrom, 1}, 1)},
        {{ItemKind::PlaylistEntry, 1, 1}, "Play next", lib_cmd::play(PlayMode::PlayNext, {TargetKind::Track, 4})},
        {{ItemKind::PlaylistEntry, 1, 2},
         "Add to queue",
         lib_cmd::play(PlayMode::AddToQueue, {TargetKind::PlaylistFrom, 1}, 2)},
        {{ItemKind::PlaylistEntry, 1, 1}, "Move up", lib_cmd::move_playlist_item(-1, 1, 1)},
        {album_index_of(lib, "Alpha"), "Favorite all or none",
         lib_cmd::with_target(Tag::ToggleFavorites, {TargetKind::Album, alpha})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(command_of(actions::item_menu(c.item, np, lib), c.label), c.command);
    }
    // The step -1 cast to uint8_t rides in slot a as 0xFF.
    EXPECT_EQ(std::get<cmd::Library>(lib_cmd::move_playlist_item(-1, 1, 1)).command.a, 0xFF);
}

TEST_F(LibraryMenus, FavouriteLabelFollowsTheLibrary) {
    const ItemTarget track{ItemKind::Track, 3, 0};
    // Row 4 of a track menu is the favourite row, after Play, Play next, Add to queue and Add to
    // playlist.
    EXPECT_EQ(labels(actions::item_menu(track, np, lib))[4], "Add to favorites");
    lib.set_favorite(3, true);
    EXPECT_EQ(labels(actions::item_menu(track, np, lib))[4], "Remove from favorites");
}

TEST_F(LibraryMenus, NoEditTagsRowWithoutTagEditing) {
    // Turning the offer off must remove the tag row from track, queue entry, playlist entry and
    // album menus alike.
    np.offer_state.tag_editing_offered = 0;
    const ItemTarget items[] = {{ItemKind::Track, 2, 0},
                                {ItemKind::QueueEntry, 11, 0},
                                {ItemKind::PlaylistEntry, 1, 0},
                                album_index_of(lib, "Bravo")};
    for (const ItemTarget& item : items) {
        const std::vector<std::string> l = labels(actions::item_menu(item, np, lib));
        EXPECT_EQ(std::ranges::count(l, "Edit tags…"), 0) << static_cast<int>(item.kind);
    }
}

TEST_F(LibraryMenus, ListRowMenuFallsBackToTheLibraryMenu) {
    const std::vector<std::string> main = labels(actions::library_main_menu(np, lib));
    // Row 0 is a history row with seq 77; row 1 is not a history row.
    const ShownList list = {{{ItemKind::Track, 1, 0}, 77}, {{ItemKind::Track, 2, 1}, std::nullopt}};
    EXPECT_EQ(labels(actions::list_row_menu(std::nullopt, 0, np, lib)), main);
    // Row 2 equals the list's size, so it is past the end.
    EXPECT_EQ(labels(actions::list_row_menu(list, 2, np, lib)), main);
    EXPECT_EQ(labels(actions::item_menu({ItemKind::Album, 0, 99}, np, lib)), main);
    EXPECT_EQ(labels(actions::item_menu({ItemKind::Artist, 0, 99}, np, lib)), main);

    const std::vector<MenuRow> history = actions::list_row_menu(list, 0, np, lib);
    EXPECT_EQ(row_text(history.back()), "Remove from history|Delete|100");
    EXPECT_EQ(history.back().command, lib_cmd::remove_from_history(77));
    EXPECT_NE(actions::list_row_menu(list, 1, np, lib).back().label, "Remove from history");
}

TEST_F(LibraryMenus, LibraryMenuOfAnEmptyLibrary) {
    const Library empty;
    const std::vector<MenuRow> rows = actions::library_main_menu(np, empty);
    // Asserted first so the slice of seven below cannot read past the end.
    ASSERT_GE(rows.size(), 7u);
    const std::vector<std::string> all = texts(rows);
    EXPECT_EQ(
        std::vector<std::string>(all.begin(), all.begin() + 7),
        (std::vector<std::string>{"Go to||100", "Add folder…||110", "Scan folders again||000", "Import playlist…||100",
                                  "Shuffle all tracks||000", "Player||110", "Open file…|O|110"}));
    const std::vector<std::string> l = labels(rows);
    // Top-level labels only: the dropped library toggle and help rows must not reappear, while
    // help stays inside Go to.
    EXPECT_EQ(std::ranges::count(l, "Library"), 0);
    EXPECT_EQ(std::ranges::count(l, "Keyboard shortcuts"), 0);
    EXPECT_EQ(
        texts(rows[0].submenu),
        (std::vector<std::string>{"Search||100", "Now playing||100", "Albums||110", "Artists||100", "Tracks||100",
                                  "Videos||100", "Favorites|9|100", "History|0|100", "Playlists||100", "Queue||100",
                                  "Visualizer||110", "About SV|F1|100", "Keyboard shortcuts|H / ?|100"}));
    // Search is section code 9.
    EXPECT_EQ(rows[0].submenu[0].command, Command{cmd::ShowSection{9}});
    EXPECT_EQ(rows[5].command, Command{cmd::SetLibraryMode{false}});

    const std::vector<MenuRow> full = actions::library_main_menu(np, lib);
    // The fixture library has roots and listed tracks, so rescan and shuffle are enabled.
    EXPECT_TRUE(full[2].enabled && full[4].enabled);
    EXPECT_EQ(full[2].command, lib_cmd::library(Tag::Rescan, 0xFFFF'FFFF));
}

TEST_F(LibraryMenus, AddToPlaylistListsFourteen) {
    // With the fixture's playlist "Mix" first, 20 playlists exist; the row lists Mix and P0 to
    // P12, so P12 sits at index 14.
    for (int i = 0; i < 19; ++i) lib.create_playlist("P" + std::to_string(i));
    const MenuRow row = actions::add_to_playlist_row({TargetKind::Track, 2}, lib);
    ASSERT_EQ(row.submenu.size(), 15u);
    EXPECT_EQ(row_text(row.submenu[0]), "New playlist…||100");
    EXPECT_EQ(row.submenu[0].command, lib_cmd::with_target(Tag::NewPlaylistFrom, {TargetKind::Track, 2}));
    EXPECT_EQ(row_text(row.submenu[1]), "Mix||110");
    EXPECT_EQ(row.submenu[1].command, lib_cmd::add_to_playlist(1, {TargetKind::Track, 2}));
    EXPECT_EQ(row.submenu[14].label, "P12");
}

TEST(LibraryMenusPlain, SortFolderAndSectionMenus) {
    const std::vector<MenuRow> sort = actions::sort_menu({SortMode::Title, true});
    EXPECT_EQ(texts(sort),
              (std::vector<std::string>{"Title||101", "Artist||100", "Album||100", "Length||100", "Year||100",
                                        "Recently added||100", "Most played||100", "Last played||100"}));
    EXPECT_EQ(sort[0].command, lib_cmd::set_sort(0, false));
    EXPECT_EQ(sort[4].command, lib_cmd::set_sort(4, true));
    EXPECT_EQ(sort[6].command, lib_cmd::set_sort(6, false));
    // When the current key is descending, choosing it again sends ascending.
    EXPECT_EQ(actions::sort_menu({SortMode::Plays, false})[6].command, lib_cmd::set_sort(6, true));

    const std::vector<MenuRow> folder = actions::folder_menu(2);
    // A folder's menu has two rows, the removal one starting a group.
    EXPECT_EQ(texts(folder), (std::vector<std::string>{"Scan again||100", "Remove from library||110"}));
    EXPECT_EQ(folder[0].command, lib_cmd::library(Tag::Rescan, 2));
    EXPECT_EQ(folder[1].command, lib_cmd::library(Tag::RemoveFolder, 2));

    const std::vector<MenuRow> section = actions::section_menu(7);
    EXPECT_EQ(texts(section), (std::vector<std::string>{"Open||100"}));
    EXPECT_EQ(section[0].command, Command{cmd::ShowSection{7}});
}

}  // namespace
}  // namespace slx
