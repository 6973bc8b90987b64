/*
 * Table tests drive lib_ui::handle_key through test::LibraryInput, whose ui, lib and np members
 * are set up directly and whose chr, key and named helpers feed one press and return the commands
 * it produced. Each case arranges focus, section, open item, selection or scroll, presses a key,
 * then checks both the commands and the state left behind. Together they cover section digits and
 * the search field, Escape's back ladder, grid and list movement with scrolling, row commands per
 * section, repeats and the key table, the Tab ring, the rail, the bottom bar and context menus.
 */
#include "ui/library/keyboard.hpp"

#include <gtest/gtest.h>

#include "testing/library_input.hpp"
#include "ui/actions/library_commands.hpp"
#include "ui/actions/library_menus.hpp"

namespace slx {
namespace {

using Tag = LibraryCommandTag;
using Cmds = std::vector<Command>;

// Modifier sets for the cases; designated initializers leave every other flag false.
constexpr Modifiers none{};
constexpr Modifiers shift{.shift = true};
constexpr Modifiers ctrl{.ctrl = true};
constexpr Modifiers alt{.alt = true};

// A library of `albums` albums of `per_album` tracks each.
Library albums_library(uint32_t albums, uint32_t per_album) {
    std::vector<Track> tracks;
    // Ids start at 1 and run on across albums, so 2 albums of 3 tracks get ids 1 to 6, album 1
    // holding 4 to 6.
    uint32_t id = 1;
    for (uint32_t a = 0; a < albums; ++a)
        for (uint32_t t = 0; t < per_album; ++t, ++id)
            tracks.push_back(test::screen_track(id, "Album " + std::to_string(a), "Artist " + std::to_string(a)));
    return test::library_with(std::move(tracks));
}

TEST(LibraryKeys, SectionKeysAndTheSearchField) {
    struct Case {
        const char* name;
        LibFocus focus;
        char32_t key;
        Modifiers mods;
        LibSection section;
        std::string search;
        LibFocus focus_after;
    };
    // Digits pick sections from the list or the rail (7 Visualizer, 0 History, 3 Tracks) and leave
    // focus on the list; with Ctrl the digit reaches the key table instead and the section stays
    // at the starting Albums. In the search field a digit is typed and enters Search, while a Ctrl
    // chord, line feed, U+007F and U+0000 leave both the text and the section unchanged.
    const Case cases[] = {
        {"7", LibFocus::List, U'7', none, LibSection::Visualizer, "", LibFocus::List},
        {"Ctrl+7 goes to the key table", LibFocus::List, U'7', ctrl, LibSection::Albums, "", LibFocus::List},
        {"0", LibFocus::List, U'0', none, LibSection::History, "", LibFocus::List},
        {"3 from the rail", LibFocus::Rail, U'3', none, LibSection::Tracks, "", LibFocus::List},
        {"slash", LibFocus::List, U'/', none, LibSection::Search, "", LibFocus::SearchField},
        {"1 typed in the search field", LibFocus::SearchField, U'1', none, LibSection::Search, "1",
         LibFocus::SearchField},
        {"Ctrl+a in the search field", LibFocus::SearchField, U'a', ctrl, LibSection::Albums, "",
         LibFocus::SearchField},
        {"a line feed is refused", LibFocus::SearchField, U'\n', none, LibSection::Albums, "", LibFocus::SearchField},
        {"U+007F is refused", LibFocus::SearchField, U'\x7f', none, LibSection::Albums, "", LibFocus::SearchField},
        {"U+0000 is refused", LibFocus::SearchField, U'\0', none, LibSection::Albums, "", LibFocus::SearchField},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LibraryInput in;
        in.ui.lib.focus = c.focus;
        // None of these keys emits a command; only the screen state moves.
        EXPECT_EQ(in.chr(c.key, c.mods), Cmds{});
        EXPECT_EQ(in.ui.lib.section, c.section);
        EXPECT_EQ(in.ui.lib.search, c.search);
        EXPECT_EQ(in.ui.lib.focus, c.focus_after);
    }
}

TEST(LibraryKeys, SearchFieldKeys) {
    test::LibraryInput in;
    // Slash opens the field; Space comes as a key event, not a character, and é is a multi-byte
    // UTF-8 sequence, so the Backspace below must remove the whole code point to leave "a ".
    in.chr(U'/');
    in.chr(U'a');
    in.key(Key(Key::Kind::Space));
    in.chr(U'é');
    EXPECT_EQ(in.ui.lib.search, "a é");
    in.named("Backspace");
    EXPECT_EQ(in.ui.lib.search, "a ");
    // Enter leaves the field and keeps the results.
    in.key(Key(Key::Kind::Enter));
    EXPECT_EQ(in.ui.lib.focus, LibFocus::List);
    EXPECT_EQ(in.ui.lib.section, LibSection::Search);
    EXPECT_EQ(in.ui.lib.search, "a ");

    // Escape in the field clears it and leaves search for where it began.
    in.ui.lib.focus = LibFocus::SearchField;
    in.key(Key(Key::Kind::Escape));
    EXPECT_EQ(in.ui.lib.search, "");
    EXPECT_EQ(in.ui.lib.section, LibSection::Albums);
    EXPECT_EQ(in.ui.lib.focus, LibFocus::List);

    // Typing from another section enters Search; emptying it stays there.
    in.ui.lib.focus = LibFocus::SearchField;
    in.chr(U'x');
    EXPECT_EQ(in.ui.lib.section, LibSection::Search);
    in.named("Backspace");
    EXPECT_EQ(in.ui.lib.section, LibSection::Search);
    // Tab from the field moves focus to the list, not on to the rail.
    in.named("Tab");
    EXPECT_EQ(in.ui.lib.focus, LibFocus::List);
}

TEST(LibraryKeys, EscapeGoesBackThenLeavesFullscreen) {
    test::LibraryInput in;
    in.np.fullscreen = true;
    // With nothing selected, Right selects the first tile, which Enter then opens.
    in.key(Key(Key::Kind::ArrowRight));  // the first album
    in.key(Key(Key::Kind::Enter));
    EXPECT_EQ(in.ui.lib.open.kind, OpenItemKind::Album);
    // Each Escape undoes one layer: the open album closes back to its section, then rail focus
    // returns to the list, then, with nothing left to undo and fullscreen on, ToggleFullscreen is
    // emitted.
    EXPECT_EQ(in.key(Key(Key::Kind::Escape)), Cmds{});
    EXPECT_EQ(in.ui.lib.open.kind, OpenItemKind::None);
    EXPECT_EQ(in.ui.lib.section, LibSection::Albums);
    in.ui.lib.focus = LibFocus::Rail;
    EXPECT_EQ(in.key(Key(Key::Kind::Escape)), Cmds{});
    EXPECT_EQ(in.ui.lib.focus, LibFocus::List);
    EXPECT_EQ(in.key(Key(Key::Kind::Escape)), Cmds{cmd::ToggleFullscreen{}});
    // The handler only emits the command; the flag is cleared by hand so the last press finds
    // nothing to undo and emits nothing.
    in.np.fullscreen = false;
    EXPECT_EQ(in.key(Key(Key::Kind::Escape)), Cmds{});
}

TEST(LibraryKeys, SelectionMovesThroughGridsAndLists) {
    struct Case {
        const char* name;
        uint32_t width, height;
        float scale;
        LibSection section;
        uint32_t albums, per_album;
        std::optional<uint64_t> from;
        float scroll_before;  // design units
        Key key;
        std::optional<uint64_t> to;
        float scroll;  // afterwards
    };
    const Key down(Key::Kind::ArrowDown);
    // With four columns, six albums fill tiles 0 to 3 and 4 to 5. Down from 2 has no tile below
    // and lands on 5, the last one; Down from 4 stays; Up from 5 keeps column 1; Right at 3 does
    // not wrap to 4; Down with nothing selected picks 0. In the track list PageDown from 35 clamps
    // to 39 and keeps the scroll, End scrolls to 1368 and Home back to 0, and Down from 10 scrolls
    // just 24 units to show row 11 rather than a page.
    const Case cases[] = {
        // 1100 px: four album columns; six albums leave two on the last line.
        {"Down onto a short last line", 1100, 720, 1, LibSection::Albums, 6, 1, 2, 0, down, 5, 0},
        {"Down from the first tile", 1100, 720, 1, LibSection::Albums, 6, 1, 0, 0, down, 4, 0},
        {"Down on the last line stays", 1100, 720, 1, LibSection::Albums, 6, 1, 4, 0, down, 4, 0},
        {"Up keeps the column", 1100, 720, 1, LibSection::Albums, 6, 1, 5, 0, Key(Key::Kind::ArrowUp), 1, 0},
        {"Right stays at the line's end", 1100, 720, 1, LibSection::Albums, 6, 1, 3, 0, Key(Key::Kind::ArrowRight), 3,
         0},
        {"Left within the line", 1100, 720, 1, LibSection::Albums, 6, 1, 5, 0, Key(Key::Kind::ArrowLeft), 4, 0},
        {"Down with nothing selected", 1100, 720, 1, LibSection::Albums, 6, 1, std::nullopt, 0, down, 0, 0},
        // 560 px of content: ten 56 px steps; rows are 48 px, so the list scrolls.
        {"PageDown in 560 px", 1280, 782, 1, LibSection::Tracks, 1, 40, 0, 0, Key::named("PageDown"), 10, 0},
        {"PageDown at s = 2", 2560, 1564, 2, LibSection::Tracks, 1, 40, 0, 0, Key::named("PageDown"), 10, 0},
        {"PageDown near the end", 1280, 782, 1, LibSection::Tracks, 1, 40, 35, 1384, Key::named("PageDown"), 39, 1384},
        {"PageUp with nothing selected", 1280, 782, 1, LibSection::Tracks, 1, 40, std::nullopt, 0, Key::named("PageUp"),
         0, 0},
        {"End", 1280, 782, 1, LibSection::Tracks, 1, 40, 3, 0, Key(Key::Kind::End), 39, 1368},
        {"Home", 1280, 782, 1, LibSection::Tracks, 1, 40, 39, 1384, Key(Key::Kind::Home), 0, 0},
        {"Down scrolls the row into view", 1280, 782, 1, LibSection::Tracks, 1, 40, 10, 0, down, 11, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The width, height and scale pick the layout; the s = 2 case doubles the window, so the
        // same design sizes give the same ten-row page.
        test::LibraryInput in(c.width, c.height, c.scale);
        in.lib = albums_library(c.albums, c.per_album);
        in.ui.lib.show_section(in.ui, c.section);
        in.ui.lib.selection = c.from;
        // Scroll is held in pixels, so the design-unit values are multiplied by the scale going in
        // and when checked.
        in.ui.lib.scroll = c.scroll_before * c.scale;
        EXPECT_EQ(in.key(c.key), Cmds{});
        EXPECT_EQ(in.ui.lib.selection, c.to);
        EXPECT_FLOAT_EQ(in.ui.lib.scroll, c.scroll * c.scale);
    }
}

TEST(LibraryKeys, RowKeysSendCommands) {
    test::LibraryInput in;
    // Adds a play of track 2 to the history so the History section has a row to delete; its seq is
    // what the removal command carries.
    in.lib.record_play(2, 1'700'000'000, 60'000, true);
    const uint64_t seq = in.lib.history.back().seq;
    const uint32_t alpha = in.lib.albums[0].id;
    struct Case {
        const char* name;
        LibSection section;
        std::optional<OpenItem> open;
        uint64_t row;
        Key key;
        Modifiers mods;
        Cmds out;
    };
    const Key enter(Key::Kind::Enter);
    const Key del = Key::named("Delete");
    // Enter on a track targets the shown list from the row's position (row 4 gives ViewFrom 4),
    // while Shift and Ctrl target the item itself by id; on a queue entry Ctrl and Shift both mean
    // play next. A missing playlist item can still be played from, but Shift+Enter on it emits
    // nothing. Delete acts only in History, the queue and an open playlist; Alt with an arrow
    // moves only queue and playlist rows. Ctrl+F names track 1 for a queue entry of the library
    // but sends the bare ToggleFavorite for entry 13, which lies outside it. Shift+Left seeks back
    // whatever the row.
    const Case cases[] = {
        {"Shift+Enter on an album appends it",
         LibSection::Albums,
         {},
         0,
         enter,
         shift,
         Cmds{lib_cmd::play(PlayMode::AddToQueue, {TargetKind::Album, alpha})}},
        {"Ctrl+Enter on an album plays it next",
         LibSection::Albums,
         {},
         0,
         enter,
         ctrl,
         Cmds{lib_cmd::play(PlayMode::PlayNext, {TargetKind::Album, alpha})}},
        {"Enter on a track plays the list from it",
         LibSection::Tracks,
         {},
         4,
         enter,
         none,
         Cmds{lib_cmd::play(PlayMode::Play, {TargetKind::ViewFrom, 4})}},
        {"Shift+Enter on a track",
         LibSection::Tracks,
         {},
         0,
         enter,
         shift,
         Cmds{lib_cmd::play(PlayMode::AddToQueue, {TargetKind::Track, 1})}},
        {"Enter on a queue entry", LibSection::Queue, {}, 1, enter, none, Cmds{cmd::PlayQueueEntry{12}}},
        {"Ctrl+Enter on a queue entry plays it next",
         LibSection::Queue,
         {},
         1,
         enter,
         ctrl,
         Cmds{lib_cmd::library(Tag::PlayEntryNext, 12)}},
        {"Shift+Enter on a queue entry plays it next",
         LibSection::Queue,
         {},
         1,
         enter,
         shift,
         Cmds{lib_cmd::library(Tag::PlayEntryNext, 12)}},
        {"Enter on a missing playlist item plays from it", LibSection::Playlists, OpenItem{OpenItemKind::Playlist, 1},
         2, enter, none, Cmds{lib_cmd::play(PlayMode::Play, {TargetKind::PlaylistFrom, 1}, 2)}},
        {"Shift+Enter on a missing playlist item", LibSection::Playlists, OpenItem{OpenItemKind::Playlist, 1}, 2, enter,
         shift, Cmds{}},
        {"Ctrl+Enter on a playlist item", LibSection::Playlists, OpenItem{OpenItemKind::Playlist, 1}, 1, enter, ctrl,
         Cmds{lib_cmd::play(PlayMode::PlayNext, {TargetKind::Track, 4})}},
        {"Delete on an album", LibSection::Albums, {}, 0, del, none, Cmds{}},
        {"Delete on a track outside History", LibSection::Tracks, {}, 0, del, none, Cmds{}},
        {"Delete on a History track", LibSection::History, {}, 0, del, none, Cmds{lib_cmd::remove_from_history(seq)}},
        {"Delete on a queue entry", LibSection::Queue, {}, 2, del, none, Cmds{cmd::RemoveQueueEntry{13}}},
        {"Delete on a playlist item", LibSection::Playlists, OpenItem{OpenItemKind::Playlist, 1}, 1, del, none,
         Cmds{lib_cmd::library(Tag::RemoveFromPlaylist, 1, 1)}},
        {"Alt+Down on a queue entry",
         LibSection::Queue,
         {},
         0,
         Key(Key::Kind::ArrowDown),
         alt,
         Cmds{cmd::MoveQueueEntry{11, 1}}},
        {"Alt+Up on a playlist item", LibSection::Playlists, OpenItem{OpenItemKind::Playlist, 1}, 1,
         Key(Key::Kind::ArrowUp), alt, Cmds{lib_cmd::move_playlist_item(-1, 1, 1)}},
        {"Alt+Down on a track moves nothing", LibSection::Tracks, {}, 0, Key(Key::Kind::ArrowDown), alt, Cmds{}},
        {"Ctrl+F on a queue entry of the library",
         LibSection::Queue,
         {},
         0,
         Key::character(U'f'),
         ctrl,
         Cmds{lib_cmd::toggle_favorite(1)}},
        {"Ctrl+F on an entry outside it",
         LibSection::Queue,
         {},
         2,
         Key::character(U'f'),
         ctrl,
         Cmds{cmd::ToggleFavorite{}}},
        {"E on a track",
         LibSection::Tracks,
         {},
         2,
         Key::character(U'e'),
         none,
         Cmds{lib_cmd::with_target(Tag::EditTags, {TargetKind::Track, 3})}},
        {"E on an album",
         LibSection::Albums,
         {},
         0,
         Key::character(U'e'),
         none,
         Cmds{lib_cmd::with_target(Tag::EditTags, {TargetKind::Album, alpha})}},
        {"Shift+Left seeks", LibSection::Tracks, {}, 2, Key(Key::Kind::ArrowLeft), shift, Cmds{cmd::SeekBy{-30000}}},
    };
    // The fixture and its library persist across cases; each case only sets the section, opens the
    // given item, refreshes the view and then sets the selection.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in.ui.lib.show_section(in.ui, c.section);
        if (c.open) in.ui.lib.open_item(in.ui, c.open->kind, c.open->id);
        in.view();
        in.ui.lib.selection = c.row;
        EXPECT_EQ(in.key(c.key, c.mods), c.out);
    }
}

TEST(LibraryKeys, RepeatsAndTheKeyTable) {
    test::LibraryInput in;
    in.ui.lib.show_section(in.ui, LibSection::Tracks);
    in.ui.lib.selection = 1;
    const Cmds play{lib_cmd::play(PlayMode::Play, {TargetKind::ViewFrom, 1})};
    // The third argument marks a repeat; a held Enter plays again on every repeat.
    EXPECT_EQ(in.key(Key(Key::Kind::Enter), none, true), play);
    EXPECT_EQ(in.key(Key(Key::Kind::Enter), none, true), play);
    in.key(Key(Key::Kind::ArrowRight), none, true);  // rows are one per line: Right stays
    EXPECT_EQ(in.ui.lib.selection, 1u);
    in.key(Key(Key::Kind::ArrowDown), none, true);
    in.key(Key(Key::Kind::ArrowDown), none, true);
    EXPECT_EQ(in.ui.lib.selection, 3u);
    // M on a fresh press mutes, but a repeat of it emits nothing, unlike Enter and the arrows
    // above.
    EXPECT_EQ(in.chr(U'm'), Cmds{cmd::ToggleMute{}});
    EXPECT_EQ(in.key(Key::character(U'm'), none, true), Cmds{});
    // Ctrl+Q emits nothing while quit_offered is 0 and Quit once it is set.
    EXPECT_EQ(in.key(Key::character(U'q'), ctrl), Cmds{});
    in.np.offer_state.quit_offered = 1;
    EXPECT_EQ(in.key(Key::character(U'q'), ctrl), Cmds{cmd::Quit{}});
    // A menu otherwise takes the next key (see the context menu test), yet Ctrl+Q still reaches
    // Quit.
    in.ui.open_menu_at(actions::folder_menu(0), std::nullopt, {10, 10});
    EXPECT_EQ(in.key(Key::character(U'q'), ctrl), Cmds{cmd::Quit{}}) << "a menu does not hold Quit back";
}

TEST(LibraryKeys, NowPlayingAndVisualizerKeys) {
    struct Case {
        LibSection section;
        Key key;
        Modifiers mods;
        Cmds out;
    };
    // Ctrl+Enter on Now Playing toggles play and pause. On the visualizer C, T and Enter send
    // their own library commands without modifiers, the arrows step the scene by one either way,
    // Shift+V toggles scene cycling, and Shift+Right seeks forward instead of stepping.
    const Case cases[] = {
        {LibSection::NowPlaying, Key(Key::Kind::Enter), ctrl, Cmds{cmd::PlayPause{}}},
        {LibSection::Visualizer, Key::character(U'c'), none, Cmds{lib_cmd::library(Tag::NextVisualizerPalette)}},
        {LibSection::Visualizer, Key::character(U'T'), none, Cmds{lib_cmd::library(Tag::ToggleVisualizerNames)}},
        {LibSection::Visualizer, Key(Key::Kind::Enter), none, Cmds{lib_cmd::library(Tag::SwitchVisualizer)}},
        {LibSection::Visualizer, Key(Key::Kind::ArrowLeft), none, Cmds{lib_cmd::step_visualizer(-1)}},
        {LibSection::Visualizer, Key(Key::Kind::ArrowRight), none, Cmds{lib_cmd::step_visualizer(1)}},
        {LibSection::Visualizer, Key::character(U'V'), shift, Cmds{lib_cmd::library(Tag::ToggleSceneCycling)}},
        {LibSection::Visualizer, Key(Key::Kind::ArrowRight), shift, Cmds{cmd::SeekBy{30000}}},
    };
    for (const Case& c : cases) {
        test::LibraryInput in;
        in.ui.lib.show_section(in.ui, c.section);
        EXPECT_EQ(in.key(c.key, c.mods), c.out) << static_cast<int>(c.section);
    }
}

TEST(LibraryKeys, FocusRingRailAndBar) {
    test::LibraryInput in;
    in.ui.lib.show_section(in.ui, LibSection::Tracks);
    // Tab forward from the list goes to the rail, with the cursor on the current section's entry,
    // 4 for Tracks.
    in.named("Tab");
    EXPECT_EQ(in.ui.lib.focus, LibFocus::Rail);
    EXPECT_EQ(in.ui.lib.rail_cursor, 4u);
    // Down moves the rail cursor to the next entry and Enter shows that section, Videos, and hands
    // focus back to the list.
    in.key(Key(Key::Kind::ArrowDown));
    in.key(Key(Key::Kind::Enter));
    EXPECT_EQ(in.ui.lib.section, LibSection::Videos);
    EXPECT_EQ(in.ui.lib.focus, LibFocus::List);

    // Backwards from the list the ring reaches the bottom bar first.
    in.named("Tab", shift);
    EXPECT_EQ(in.ui.lib.focus, LibFocus::BottomBar);
    in.key(Key(Key::Kind::Home));
    const std::vector<ControlRect> bar = in.geometry().bar_controls;
    ASSERT_FALSE(bar.empty());
    // Home puts the bar cursor on the first control, so Left from there wraps round to the last.
    in.key(Key(Key::Kind::ArrowLeft));  // wraps to the last control
    EXPECT_EQ(in.ui.lib.bar_cursor, bar.size() - 1);

    // F1 shows About and returns focus to the list from the bottom bar; the next Tab puts the rail
    // cursor at 0, not where it was left.
    in.named("F1");
    EXPECT_EQ(in.ui.lib.section, LibSection::About);
    EXPECT_EQ(in.ui.lib.focus, LibFocus::List);
    in.named("Tab");
    EXPECT_EQ(in.ui.lib.focus, LibFocus::Rail);
    EXPECT_EQ(in.ui.lib.rail_cursor, 0u);
}

TEST(LibraryKeys, ContextMenuKeys) {
    test::LibraryInput in;
    in.ui.lib.show_section(in.ui, LibSection::Tracks);
    in.ui.lib.selection = 0;
    // With a row selected, the menu key opens one menu for that row, its first row Play
    // highlighted.
    in.named("ContextMenu");
    ASSERT_EQ(in.ui.menus.size(), 1u);
    EXPECT_EQ(in.ui.menus[0].rows[0].label, "Play");
    EXPECT_EQ(in.ui.menus[0].selected, 0u);
    // The menu takes the next key: Enter runs the highlighted row.
    EXPECT_EQ(in.key(Key(Key::Kind::Enter)), Cmds{lib_cmd::play(PlayMode::Play, {TargetKind::ViewFrom, 0})});
    EXPECT_TRUE(in.ui.menus.empty());

    in.ui.lib.selection.reset();
    // Shift+F10 also opens a menu; with no row selected it is a different one, led by "Go to".
    in.named("F10", shift);
    ASSERT_EQ(in.ui.menus.size(), 1u);
    EXPECT_EQ(in.ui.menus[0].rows[0].label, "Go to");
}

}  // namespace
}  // namespace slx
