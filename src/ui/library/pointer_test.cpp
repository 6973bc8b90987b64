/*
 * Drives the library pointer through test::LibraryInput, which holds the UI state, a library,
 * playback state and a clock and returns the Commands each event produces. The tests press, move,
 * release and wheel at points taken from the live geometry or layouts rather than fixed pixels.
 * They then check the commands and what is left in LibUi: selection, drag, focus, section, menus
 * and scroll. Table tests loop over cases under SCOPED_TRACE, building a fresh LibraryInput for
 * each so no state carries over. The last test calls header_button and bar_button directly with an
 * InputContext.
 */
#include "ui/library/pointer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/library_input.hpp"
#include "ui/actions/library_commands.hpp"
#include "ui/library/cells.hpp"
#include "ui/library/hits.hpp"
#include "ui/library/now_playing_view.hpp"
#include "ui/library/prompt.hpp"
#include "ui/library/row_actions.hpp"

namespace slx {
namespace {

using Tag = LibraryCommandTag;
using Cmds = std::vector<Command>;

// Used to hit controls well away from their edges.
Point centre(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// A queue of n entries with ids 100, 101, …; none current.
void long_queue(NowPlaying& np, uint32_t n) {
    std::vector<QueueRow> rows(n);
    for (uint32_t i = 0; i < n; ++i) rows[i].entry_id = 100 + i;
    np.queue_rows = SharedQueueRows(std::make_shared<const std::vector<QueueRow>>(std::move(rows)));
    // Bumping change_hash marks the playback state as changed along with its new rows.
    np.change_hash += 1;
}

TEST(LibraryPointer, ClicksNeedTheSameTarget) {
    test::LibraryInput in;
    in.ui.lib.show_section(in.ui, LibSection::Tracks);
    // Offset 200 lands on a row's body; Tracks rows aren't movable, so this press starts no drag.
    const Point a = in.row_point(0, 200);
    const Point b = in.row_point(1, 200);
    in.press(a.x, a.y);
    in.move(b.x, b.y);
    // Pressed on row 0 and released on row 1: no click runs, so nothing is selected.
    EXPECT_EQ(in.release(b.x, b.y), Cmds{});
    EXPECT_EQ(in.ui.lib.selection, std::nullopt);
    // A full click selects the track, but a single click on a track row plays nothing.
    EXPECT_EQ(in.click(a.x, a.y), Cmds{});
    EXPECT_EQ(in.ui.lib.selection, 0u);
    // A release with no press before it does nothing.
    EXPECT_EQ(in.release(b.x, b.y), Cmds{});
    EXPECT_EQ(in.ui.lib.selection, 0u);
}

TEST(LibraryPointer, DoubleClickWithin350Milliseconds) {
    // 350 000 µs is exactly the double-click limit and counts, since click_row compares with <=;
    // 351 000 is one millisecond late and leaves a second single click.
    for (const int64_t gap : {int64_t{350'000}, int64_t{351'000}}) {
        test::LibraryInput in;
        in.ui.lib.show_section(in.ui, LibSection::Tracks);
        const Point p = in.row_point(2, 200);
        EXPECT_EQ(in.click(p.x, p.y), Cmds{});
        in.now += gap;
        const Cmds second = in.click(p.x, p.y);
        EXPECT_EQ(second, gap == 350'000 ? Cmds{lib_cmd::play(PlayMode::Play, {TargetKind::ViewFrom, 2})} : Cmds{})
            << gap;
        EXPECT_EQ(in.ui.lib.selection, 2u);
    }
}

TEST(LibraryPointer, RowAreasAndOpeningClicks) {
    test::LibraryInput in;
    const uint32_t alpha = in.lib.albums[0].id;
    in.ui.lib.show_section(in.ui, LibSection::Tracks);
    // Offset 30 hits the row's play area, which plays from row 3 on a single click and selects the
    // row.
    const Point play = in.row_point(3, 30);
    EXPECT_EQ(in.click(play.x, play.y), Cmds{lib_cmd::play(PlayMode::Play, {TargetKind::ViewFrom, 3})});
    EXPECT_EQ(in.ui.lib.selection, 3u);

    in.ui.lib.show_section(in.ui, LibSection::Albums);
    const Rect tile = lib_ui::row_rect(in.view(), 0, in.geometry());
    const LibGeometry g = in.geometry();
    // The point sits 30 px in from the tile's right edge and tile.width - 30 down from its top,
    // where the album's play button is; tile coordinates are relative to the content area, hence
    // the g.content offsets.
    const float corner = tile.width - 30;
    EXPECT_EQ(in.click(g.content.x + tile.x + corner, g.content.y + tile.y + corner),
              Cmds{lib_cmd::play(PlayMode::Play, {TargetKind::Album, alpha})});
    // A single click elsewhere on an album opens it.
    EXPECT_EQ(in.click(g.content.x + tile.x + 20, g.content.y + tile.y + 20), Cmds{});
    EXPECT_EQ(in.ui.lib.open, (OpenItem{OpenItemKind::Album, alpha}));
}

TEST(LibraryPointer, QueueDragsMoveOnRelease) {
    struct Case {
        const char* name;
        uint32_t entries;
        float move_y;  // from the first row's centre
        Cmds out;
        std::optional<uint64_t> selection;
    };
    // Rows lie 58 px apart, so 3 × 58 moves three places. A 7 px move stays under 8 px and becomes
    // a click that selects row 0. With 150 entries a drag to row 149 is capped at 100 places,
    // while the selection follows the row the drag reached. A 12 px drag counts as moved but ends
    // on row 0, so no command and no selection.
    const Case cases[] = {
        {"three rows down", 6, 3 * 58, Cmds{cmd::MoveQueueEntry{100, 3}}, 3},
        {"under 8 px is a click", 6, 7, Cmds{}, 0},
        {"far past a long list", 150, 100'000, Cmds{cmd::MoveQueueEntry{100, 100}}, 149},
        {"back to where it began", 6, 12, Cmds{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LibraryInput in;
        long_queue(in.np, c.entries);
        in.ui.lib.show_section(in.ui, LibSection::Queue);
        const Point p = in.row_point(0, 200);
        in.press(p.x, p.y);
        // The pointer passes half way before the whole way, and neither move sends anything.
        EXPECT_EQ(in.move(p.x, p.y + c.move_y / 2), Cmds{});
        EXPECT_EQ(in.move(p.x, p.y + c.move_y), Cmds{});
        EXPECT_EQ(in.release(p.x, p.y + c.move_y), c.out);
        EXPECT_EQ(in.ui.lib.selection, c.selection);
        // Every release ends the drag, whatever it did.
        EXPECT_EQ(in.ui.lib.drag, LibDrag::None);
    }
}

TEST(LibraryPointer, PlaylistItemDragUpwards) {
    test::LibraryInput in;
    in.ui.lib.show_section(in.ui, LibSection::Playlists);
    in.ui.lib.open_item(in.ui, OpenItemKind::Playlist, 1);
    const Point from = in.row_point(2, 200);
    const Point to = in.row_point(0, 200);
    in.press(from.x, from.y);
    in.move(to.x, to.y);
    // From row 2 up to row 0 of playlist 1: item 2 moves -2 places.
    EXPECT_EQ(in.release(to.x, to.y), Cmds{lib_cmd::move_playlist_item(-2, 1, 2)});
}

TEST(LibraryPointer, WheelOverTheSliders) {
    test::LibraryInput in;
    const LibGeometry g = in.geometry();
    ASSERT_TRUE(g.volume_hit);
    const Point volume = centre(*g.volume_hit);
    in.move(volume.x, volume.y);
    // Here each step is 40 px: 15 + 15 leaves 30 in the remainder; the third 15 makes 45, one step
    // towards the end (volume -5) with 5 left. Then -85 brings it to -80, two steps up.
    EXPECT_EQ(in.wheel(15), Cmds{});
    EXPECT_EQ(in.wheel(15), Cmds{});
    EXPECT_EQ(in.wheel(15), Cmds{cmd::VolumeStep{-5}});
    EXPECT_FLOAT_EQ(in.ui.lib.scroll_remainder, 5);
    EXPECT_EQ(in.wheel(-85), (Cmds{cmd::VolumeStep{5}, cmd::VolumeStep{5}}));

    // With the remainder back at 0, -40 is one step towards the start, which seeks 5000 forward.
    const Point seek = centre(g.seek_hit);
    in.move(seek.x, seek.y);
    EXPECT_EQ(in.wheel(-40), Cmds{cmd::SeekBy{5000}});
    // Absurd deltas: at most 64 steps, and nothing from a non-finite one.
    EXPECT_EQ(in.wheel(1e30f).size(), 64u);
    EXPECT_EQ(in.wheel(NAN), Cmds{});
    EXPECT_EQ(in.wheel(INFINITY), Cmds{});
    // The capped huge delta leaves the remainder at 0, and the non-finite ones don't touch it.
    EXPECT_FLOAT_EQ(in.ui.lib.scroll_remainder, 0);
}

TEST(LibraryPointer, WheelScrollsTheList) {
    test::LibraryInput in;
    in.ui.lib.show_section(in.ui, LibSection::Tracks);
    const Point p = in.row_point(0, 200);
    in.move(p.x, p.y);
    EXPECT_EQ(in.wheel(100), Cmds{});
    EXPECT_FLOAT_EQ(in.ui.lib.scroll, 0);  // nine rows fit: nothing to scroll
    // Now playing with nothing open isn't a list, so the wheel steps the volume: -40 is one step
    // up.
    in.ui.lib.show_section(in.ui, LibSection::NowPlaying);
    EXPECT_EQ(in.wheel(-40), Cmds{cmd::VolumeStep{5}});
}

TEST(LibraryPointer, SlidersDrag) {
    test::LibraryInput in;
    const LibGeometry g = in.geometry();
    const Rect& seek = g.seek_track;
    // A press at the track's left end seeks to 0 at once.
    EXPECT_EQ(in.press(seek.x, seek.y), Cmds{cmd::SeekToFraction{0}});
    // During a seek drag, moves only update seek_preview; the seek waits for the release.
    EXPECT_EQ(in.move(seek.x + seek.width / 2, seek.y), Cmds{});
    ASSERT_TRUE(in.ui.seek_preview);
    EXPECT_NEAR(*in.ui.seek_preview, 0.5f, 1e-5f);
    // The release 50 px past the right end clamps to 1 and clears the preview.
    EXPECT_EQ(in.release(seek.x + seek.width + 50, seek.y), Cmds{cmd::SeekToFraction{1}});
    EXPECT_EQ(in.ui.seek_preview, std::nullopt);

    const Rect& volume = g.volume_track;
    EXPECT_EQ(in.press(volume.x, volume.y), Cmds{cmd::SetVolume{0}});
    // Unlike seeking, the volume follows every move.
    EXPECT_EQ(in.move(volume.x + volume.width / 2, volume.y), Cmds{cmd::SetVolume{0.5f}});
    EXPECT_EQ(in.release(volume.x + volume.width, volume.y), Cmds{cmd::SetVolume{1}});

    // Losing the window's focus ends a drag without a last seek.
    in.press(seek.x, seek.y);
    in.send(input::Focus{false});
    EXPECT_EQ(in.ui.lib.drag, LibDrag::None);
    // The later release finds no drag, so no last seek goes out.
    EXPECT_EQ(in.release(seek.x + 10, seek.y), Cmds{});
}

TEST(LibraryPointer, ScrollbarDrag) {
    test::LibraryInput in;
    std::vector<Track> tracks;
    // Forty tracks are more than fit, so the list has something to scroll.
    for (uint32_t id = 1; id <= 40; ++id) tracks.push_back(test::screen_track(id, "Long", "A"));
    in.lib = test::library_with(std::move(tracks));
    in.ui.lib.show_section(in.ui, LibSection::Tracks);
    const LibGeometry g = in.geometry();
    const float max_scroll = in.view().content_height - g.content.height;
    // At scroll 0 the thumb sits at the track's top, so a press near the bottom misses it; the
    // thumb is grabbed by its middle and jumps, scrolling to max_scroll.
    in.press(g.scrollbar.x + 2, g.scrollbar.y + g.scrollbar.height - 1);
    EXPECT_EQ(in.ui.lib.drag, LibDrag::Scrollbar);
    EXPECT_FLOAT_EQ(in.ui.lib.scroll, max_scroll);
    // Dragging above the track clamps the scroll to 0; the release then sends nothing.
    in.move(g.scrollbar.x, 0);
    EXPECT_FLOAT_EQ(in.ui.lib.scroll, 0);
    EXPECT_EQ(in.release(g.scrollbar.x, 0), Cmds{});
}

TEST(LibraryPointer, PromptAndFadedVisualizerTakeOnlyTheirButtons) {
    test::LibraryInput in;
    in.ui.lib.show_section(in.ui, LibSection::Tracks);
    in.ui.lib.prompt_playlist_name(in.ui, {});
    const Point row = in.row_point(0, 200);
    // With the playlist-name prompt open, a right click opens no menu and a left click on a row
    // selects nothing.
    EXPECT_EQ(in.click(row.x, row.y, 1), Cmds{});
    EXPECT_TRUE(in.ui.menus.empty());
    EXPECT_EQ(in.click(row.x, row.y), Cmds{});
    EXPECT_EQ(in.ui.lib.selection, std::nullopt);
    // The card is laid out for the fixture's 1280 × 720 window at scale 1.
    const lib_ui::PromptCard card = lib_ui::prompt_card(1280, 720, 1);
    EXPECT_EQ(in.click(centre(card.confirm).x, centre(card.confirm).y), Cmds{});
    EXPECT_EQ(in.ui.lib.prompt, std::nullopt);
    // Confirming with an empty name closes the prompt and queues a CreatePlaylist request rather
    // than a command.
    EXPECT_EQ(in.ui.lib.requests, (std::vector<LibraryRequest>{lib_request::CreatePlaylist{{}, ""}}));

    in.ui.lib.show_section(in.ui, LibSection::Visualizer);
    // With the controls faded to 0.2 the bar's play button takes no click while the visualizer's
    // next-effect control still works; at full visibility play works again.
    in.ui.controls_visibility = 0.2f;
    const LibGeometry g = in.geometry();
    const Point play = centre(g.bar_controls[3].rect);
    EXPECT_EQ(in.click(play.x, play.y), Cmds{});
    const Point next_effect = centre(g.viz_controls[1].rect);
    EXPECT_EQ(in.click(next_effect.x, next_effect.y), Cmds{lib_cmd::step_visualizer(1)});
    in.ui.controls_visibility = 1;
    EXPECT_EQ(in.click(play.x, play.y), Cmds{cmd::PlayPause{}});
}

TEST(LibraryPointer, LeftPressesTakeTheFocusOutOfTheSearchField) {
    struct Case {
        const char* name;
        Point (*where)(const LibGeometry&);
        LibFocus focus;
    };
    // Each case puts the focus in the search field and presses once; only the field and its clear
    // button keep it there.
    const Case cases[] = {
        {"a row",
         [](const LibGeometry& g) {
             return Point{g.content.x + 300, g.content.y + 20};
         },
         LibFocus::List},
        {"the clear button", [](const LibGeometry& g) { return centre(g.search_clear); }, LibFocus::SearchField},
        {"the field",
         [](const LibGeometry& g) {
             return Point{g.search_box.x + 5, g.search_box.y + 5};
         },
         LibFocus::SearchField},
        {"the bottom bar",
         [](const LibGeometry& g) {
             return Point{5, g.bottom_bar.y + 2};
         },
         LibFocus::List},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LibraryInput in;
        in.ui.lib.focus = LibFocus::SearchField;
        const Point p = c.where(in.geometry());
        in.press(p.x, p.y);
        EXPECT_EQ(in.ui.lib.focus, c.focus);
    }
}

TEST(LibraryPointer, RailAndHeaderClicks) {
    struct Case {
        const char* name;
        Rect (*where)(const LibGeometry&);
        Cmds out;
        LibSection section;
    };
    // Each case clicks one rail or header control from the default section, Albums, and checks the
    // command and the section left afterwards. Rail entry 4 is Tracks; About and the now-playing
    // card change section without a command.
    const Case cases[] = {
        {"rail entry", [](const LibGeometry& g) { return g.rail_entries[4].rect; }, Cmds{}, LibSection::Tracks},
        {"player half", [](const LibGeometry& g) { return g.player_switch; }, Cmds{cmd::SetLibraryMode{false}},
         LibSection::Albums},
        {"add folder", [](const LibGeometry& g) { return g.add_folder_button; }, Cmds{lib_cmd::library(Tag::AddFolder)},
         LibSection::Albums},
        {"settings", [](const LibGeometry& g) { return g.settings_button; }, Cmds{cmd::OpenSettings{}},
         LibSection::Albums},
        {"about", [](const LibGeometry& g) { return g.about_button; }, Cmds{}, LibSection::About},
        {"shuffle all", [](const LibGeometry& g) { return g.header_buttons.at(0).rect; },
         Cmds{lib_cmd::play(PlayMode::Shuffle, {TargetKind::AllTracks, 0})}, LibSection::Albums},
        {"now playing card", [](const LibGeometry& g) { return g.now_playing_card; }, Cmds{}, LibSection::NowPlaying},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LibraryInput in;
        const Point p = centre(c.where(in.geometry()));
        EXPECT_EQ(in.click(p.x, p.y), c.out);
        EXPECT_EQ(in.ui.lib.section, c.section);
    }
}

TEST(LibraryPointer, ColumnTitlesSort) {
    test::LibraryInput in;
    in.ui.lib.show_section(in.ui, LibSection::Tracks);
    const LibGeometry g = in.geometry();
    const Point title = centre(g.columns.front().rect);
    const Point length = centre(g.columns.back().rect);
    // Two clicks on Title give descending then ascending; one click on Length gives ascending.
    in.click(title.x, title.y);
    EXPECT_EQ(std::pair(in.ui.lib.sort_key, in.ui.lib.sort_ascending), std::pair(SortMode::Title, false));
    in.click(title.x, title.y);
    EXPECT_EQ(std::pair(in.ui.lib.sort_key, in.ui.lib.sort_ascending), std::pair(SortMode::Title, true));
    in.click(length.x, length.y);
    EXPECT_EQ(std::pair(in.ui.lib.sort_key, in.ui.lib.sort_ascending), std::pair(SortMode::Length, true));
}

TEST(LibraryPointer, MenusOpenAndRun) {
    test::LibraryInput in;
    in.ui.lib.show_section(in.ui, LibSection::Tracks);
    const Point row = in.row_point(1, 200);
    // The right click selects row 1 and opens its menu with no row highlighted until the pointer
    // hovers one.
    EXPECT_EQ(in.click(row.x, row.y, 1), Cmds{});
    ASSERT_EQ(in.ui.menus.size(), 1u);
    EXPECT_EQ(in.ui.menus[0].rows[0].label, "Play");
    EXPECT_EQ(in.ui.menus[0].selected, std::nullopt);
    EXPECT_EQ(in.ui.lib.selection, 1u);
    const Point first = centre(in.ui.menus[0].row_rects[0]);
    in.move(first.x, first.y);
    EXPECT_EQ(in.ui.menus[0].selected, 0u);
    // Clicking the hovered row runs its command, playing the view from row 1, and closes the menu.
    EXPECT_EQ(in.click(first.x, first.y), Cmds{lib_cmd::play(PlayMode::Play, {TargetKind::ViewFrom, 1})});
    EXPECT_TRUE(in.ui.menus.empty());

    // A press outside an open menu only closes it.
    in.click(row.x, row.y, 1);
    EXPECT_EQ(in.click(5, 5), Cmds{});
    EXPECT_TRUE(in.ui.menus.empty());

    const LibGeometry g = in.geometry();
    // A right click on rail entry 2 opens the section menu, whose first row shows section 1.
    in.click(centre(g.rail_entries[2].rect).x, centre(g.rail_entries[2].rect).y, 1);
    ASSERT_EQ(in.ui.menus.size(), 1u);
    EXPECT_EQ(in.ui.menus[0].rows[0].command, Command{cmd::ShowSection{1}});

    in.ui.menus.clear();
    // A left click on the sort button opens the eight-row sort menu 4 px below the button at scale
    // 1.
    in.click(centre(*g.sort_button).x, centre(*g.sort_button).y);
    ASSERT_EQ(in.ui.menus.size(), 1u);
    EXPECT_EQ(in.ui.menus[0].rows.size(), 8u);
    EXPECT_FLOAT_EQ(in.ui.menus[0].position.y, g.sort_button->y + g.sort_button->height + 4);
}

TEST(LibraryPointer, OtherButtons) {
    struct Case {
        uint8_t button;
        bool loaded;
        Cmds out;
    };
    // Middle (2) toggles playback unless Idle; forward (4) skips; 5 and 255 are no buttons the
    // library handles and send nothing.
    const Case cases[] = {
        {2, true, Cmds{cmd::PlayPause{}}},
        {2, false, Cmds{}},
        {4, true, Cmds{cmd::Next{}}},
        {5, true, Cmds{}},
        {255, true, Cmds{}},
    };
    for (const Case& c : cases) {
        test::LibraryInput in;
        if (!c.loaded) in.np.state = PlaybackState::Idle;
        EXPECT_EQ(in.click(400, 300, c.button), c.out) << int{c.button};
    }
    test::LibraryInput in;
    in.ui.lib.open_item(in.ui, OpenItemKind::Album, in.lib.albums[0].id);
    // The back button (3) closes the open album.
    in.click(400, 300, 3);
    EXPECT_EQ(in.ui.lib.open.kind, OpenItemKind::None);
    // Positions that are not numbers, and presses far outside the window.
    EXPECT_EQ(in.press(NAN, 10), Cmds{});
    EXPECT_EQ(in.click(INFINITY, INFINITY), Cmds{});
    // -1e9 is finite but outside the window: the press hits nothing and leaves press at None.
    EXPECT_EQ(in.click(-1e9f, 1e9f), Cmds{});
    EXPECT_EQ(in.ui.lib.press.kind, HitKind::None);
}

TEST(LibraryPointer, HeartsAndTheNowPlayingCard) {
    // 1920 × 1080 is wide enough for Now playing to show up-next rows.
    test::LibraryInput in(1920, 1080);
    in.ui.lib.show_section(in.ui, LibSection::Tracks);
    const LibGeometry g = in.geometry();
    const LibView& view = in.view();
    const Rect row = lib_ui::row_rect(view, 3, g);
    const Rect heart = *lib_ui::row_heart_rect(view.rows[3].kind, false, row, 1);
    const uint32_t id = std::get<row::Track>(view.rows[3].kind).id;
    const Point p = centre(heart);
    // row_rect is relative to the content area and the scrolled list, so the window point adds the
    // content's origin and subtracts the scroll.
    EXPECT_EQ(in.click(g.content.x + p.x, g.content.y + p.y - in.ui.lib.scroll), Cmds{lib_cmd::toggle_favorite(id)});

    // Now playing: the one up-next row (entry 13 after the current 12), the
    // heart of the playing track, and the browse button while nothing plays.
    in.ui.lib.show_section(in.ui, LibSection::NowPlaying);
    // A library id on the playing item makes the heart show.
    in.np.library_id = 2;
    const lib_ui::InputContext cx{in.np, in.lib, false};
    const lib_ui::NowPlayingLayout playing = lib_ui::now_playing_layout(in.geometry(), in.np, 1);
    ASSERT_EQ(playing.up_next.size(), 1u);
    ASSERT_TRUE(playing.heart_shown);
    struct Case {
        Point at;
        LibHit hit;
    };
    // The up-next row hits as UpNextRow 0, the heart as the bar's Favorite control, and the cover
    // as nothing.
    for (const Case& c :
         {Case{centre(playing.up_next[0]), {HitKind::UpNextRow, 0, 0, 0}},
          Case{centre(playing.button), {HitKind::BarControl, static_cast<uint8_t>(ControlKind::Favorite), 0, 0}},
          Case{{playing.cover.x + 5, playing.cover.y + 5}, {}}}) {
        EXPECT_EQ(lib_ui::hit_test(in.ui, in.geometry(), cx, c.at.x, c.at.y), c.hit);
    }
    EXPECT_EQ(in.click(centre(playing.up_next[0]).x, centre(playing.up_next[0]).y), Cmds{cmd::PlayQueueEntry{13}});
    // Shuffled, the rows follow the play order, not the queue's.
    in.np.up_next = {11, 13};
    const lib_ui::NowPlayingLayout shuffled = lib_ui::now_playing_layout(in.geometry(), in.np, 1);
    ASSERT_EQ(shuffled.up_next.size(), 2u);
    EXPECT_EQ(in.click(centre(shuffled.up_next[0]).x, centre(shuffled.up_next[0]).y), Cmds{cmd::PlayQueueEntry{11}});

    // Idle with no library id shows the browse button, which hits as label button 0.
    in.np.state = PlaybackState::Idle;
    in.np.library_id.reset();
    const lib_ui::NowPlayingLayout idle = lib_ui::now_playing_layout(in.geometry(), in.np, 1);
    ASSERT_TRUE(idle.browse_shown);
    EXPECT_EQ(lib_ui::hit_test(in.ui, in.geometry(), cx, centre(idle.button).x, centre(idle.button).y),
              (LibHit{HitKind::LabelButton, 0, 0, 0}));
}

TEST(LibraryPointer, MoreFoldersListsTheHiddenFoldersWithTheirMenus) {
    // At 1280 x 720 the rail lists one folder of three, then "+2 more".
    test::LibraryInput in;
    in.lib.roots = {{"dir:/m/a", "/m/a", true}, {"dir:/m/b", "/m/b", true}, {"dir:/m/c", "/m/c", true}};
    const LibGeometry g = in.geometry();
    ASSERT_EQ(g.folder_rows.size(), 1u);
    ASSERT_EQ(g.hidden_folders, 2u);
    const Point more = centre(g.more_folders);
    const lib_ui::InputContext cx{in.np, in.lib, false};
    EXPECT_EQ(lib_ui::hit_test(in.ui, g, cx, more.x, more.y), (LibHit{HitKind::MoreFolders}));

    for (const uint8_t button : {0, 1}) {  // left and right
        in.ui.menus.clear();
        // A left click opens the menu on release; a right press opens it at once and its release
        // is ignored. Either way the menu lists the two hidden folders, and the remove command of
        // c carries its index 2 in roots.
        in.press(more.x, more.y, button);
        in.release(more.x, more.y, button);
        ASSERT_EQ(in.ui.menus.size(), 1u) << int(button);
        const std::vector<MenuRow>& rows = in.ui.menus[0].rows;
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].label, "b");
        EXPECT_EQ(rows[1].label, "c");
        EXPECT_EQ(rows[1].submenu[1].command, lib_cmd::library(Tag::RemoveFolder, 2));
    }
}

TEST(LibraryActions, HeaderAndBar) {
    test::LibraryInput in;
    const lib_ui::InputContext cx{in.np, in.lib, false};
    in.ui.lib.show_section(in.ui, LibSection::Playlists);
    in.ui.lib.open_item(in.ui, OpenItemKind::Playlist, 1);
    Cmds out;
    // Header button 7 on an open playlist deletes it, closes the open item and stays in Playlists.
    lib_ui::header_button(in.ui, 7, cx, out);
    EXPECT_EQ(out, Cmds{lib_cmd::library(Tag::DeletePlaylist, 1)});
    EXPECT_EQ(in.ui.lib.open.kind, OpenItemKind::None);
    EXPECT_EQ(in.ui.lib.section, LibSection::Playlists);

    struct Bar {
        ControlKind kind;
        bool has_next;
        Cmds out;
    };
    // Next sends nothing without a next entry, Speed sends nothing from the bar, and Library
    // leaves library mode with false.
    const Bar bar[] = {
        {ControlKind::Next, false, Cmds{}},
        {ControlKind::Next, true, Cmds{cmd::Next{}}},
        {ControlKind::Back10, true, Cmds{cmd::SeekBy{-10000}}},
        {ControlKind::Library, true, Cmds{cmd::SetLibraryMode{false}}},
        {ControlKind::Favorite, true, Cmds{cmd::ToggleFavorite{}}},
        {ControlKind::Speed, true, Cmds{}},
    };
    for (const Bar& b : bar) {
        in.np.has_next = b.has_next;
        out.clear();
        lib_ui::bar_button(in.ui, static_cast<uint8_t>(b.kind), cx, out);
        EXPECT_EQ(out, b.out) << static_cast<int>(b.kind);
    }
}

}  // namespace
}  // namespace slx
