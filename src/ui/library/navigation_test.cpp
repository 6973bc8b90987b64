/*
 * Tests of LibUi navigation: faces, sections, open items, the navigation stack, search and the
 * visualizer's return place. Each test drives a real UiState through the public calls and then
 * reads the resulting fields. A fixture library holds two tracks on two albums, which gives real
 * ids for open items. A NowPlaying with a settable state and queue steers where leaving the
 * visualizer lands.
 */
#include <gtest/gtest.h>

#include "testing/library_tracks.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

// Rows get entry ids 1 to n, so n of 0 gives an empty shared queue.
SharedQueueRows queue_of(size_t n) {
    std::vector<QueueRow> rows(n);
    for (size_t i = 0; i < n; ++i) rows[i].entry_id = static_cast<uint32_t>(i + 1);
    return SharedQueueRows(std::make_shared<const std::vector<QueueRow>>(std::move(rows)));
}

struct Nav : ::testing::Test {
    // The constructor flag decides viz_running's default: false here leaves it on, true turns it
    // off, as the first test shows.
    UiState ui{false};
    LibUi& lib_ui = ui.lib;
    Library lib = test::library_with({{.id = 1, .path = "a/1.mp3", .artist = "A", .album = "One"},
                                      {.id = 2, .path = "b/2.mp3", .artist = "B", .album = "Two"}});
    NowPlaying np;
    // Album ids come from the built library, so the tests never hard-code them.
    uint32_t album(size_t i) const { return lib.albums.at(i).id; }
};

TEST_F(Nav, StartsOnTheAlbumsOfThePlayerFace) {
    EXPECT_EQ(lib_ui.face, LibFace::Player);
    EXPECT_EQ(lib_ui.section, LibSection::Albums);
    EXPECT_EQ(lib_ui.open.kind, OpenItemKind::None);
    EXPECT_FALSE(lib_ui.search_return);
    EXPECT_EQ(lib_ui.press.kind, HitKind::None);
    EXPECT_EQ(lib_ui.drag, LibDrag::None);
    EXPECT_TRUE(lib_ui.viz_running);
    EXPECT_TRUE(lib_ui.title_overlay);
    EXPECT_FALSE(UiState(true).lib.viz_running);
}

TEST_F(Nav, SetModeClosesTheMenuAndPromptButKeepsThePlace) {
    lib_ui.show_section(ui, LibSection::Tracks);
    ui.menus.emplace_back();
    lib_ui.prompt = Prompt{"Name your playlist", "x", LibraryTarget{}};
    lib_ui.tag_form = TagForm{};
    lib_ui.drag = LibDrag::Seek;
    lib_ui.set_mode(ui, LibFace::Player);
    EXPECT_EQ(lib_ui.face, LibFace::Player);
    EXPECT_TRUE(ui.menus.empty());
    EXPECT_FALSE(lib_ui.prompt);
    // The tag form is not among what a face change closes.
    EXPECT_TRUE(lib_ui.tag_form);
    EXPECT_EQ(lib_ui.drag, LibDrag::None);
    EXPECT_EQ(lib_ui.section, LibSection::Tracks);
    // The same face again changes nothing.
    ui.menus.emplace_back();
    lib_ui.set_mode(ui, LibFace::Player);
    EXPECT_EQ(ui.menus.size(), 1u);
}

TEST_F(Nav, VisualizerShownTwiceChangesNothing) {
    lib_ui.show_section(ui, LibSection::Tracks);
    lib_ui.show_section(ui, LibSection::Visualizer);
    ASSERT_TRUE(lib_ui.viz_return);
    EXPECT_EQ(lib_ui.viz_return->section, LibSection::Tracks);
    lib_ui.scroll = 5;
    // The second call returns early, so the scroll set in between survives and the saved section
    // stays Tracks.
    lib_ui.show_section(ui, LibSection::Visualizer);
    EXPECT_EQ(lib_ui.scroll, 5);
    EXPECT_EQ(lib_ui.viz_return->section, LibSection::Tracks);
}

TEST_F(Nav, VisualizerFromThePlayerFaceOverAVisualizerSavesTheDefaultPlace) {
    lib_ui.show_section(ui, LibSection::Tracks);
    lib_ui.show_section(ui, LibSection::Visualizer);
    // The section stays Visualizer while the face turns to Player, so the next show_section takes
    // the branch that saves the default place.
    lib_ui.set_mode(ui, LibFace::Player);
    lib_ui.show_section(ui, LibSection::Visualizer);
    EXPECT_EQ(lib_ui.face, LibFace::Library);
    ASSERT_TRUE(lib_ui.viz_return);
    EXPECT_EQ(lib_ui.viz_return->section, LibSection::Albums);
    EXPECT_EQ(lib_ui.viz_return->face, LibFace::Player);
}

TEST_F(Nav, VisualizerRoundTripRestoresTheWholePlace) {
    lib_ui.show_section(ui, LibSection::Artists);
    lib_ui.open_item(ui, OpenItemKind::Album, album(0));
    // Scroll and selection are set after open_item, which resets both, so the round trip must
    // carry these values.
    lib_ui.scroll = 40;
    lib_ui.selection = 3;
    lib_ui.toggle_visualizer(ui, np, lib);
    EXPECT_EQ(lib_ui.section, LibSection::Visualizer);
    lib_ui.toggle_visualizer(ui, np, lib);
    EXPECT_EQ(lib_ui.face, LibFace::Library);
    EXPECT_EQ(lib_ui.section, LibSection::Artists);
    EXPECT_EQ(lib_ui.open, (OpenItem{OpenItemKind::Album, album(0)}));
    EXPECT_EQ(lib_ui.scroll, 40);
    EXPECT_EQ(lib_ui.selection, 3u);
    // The one stack entry was pushed by open_item when it left Artists.
    ASSERT_EQ(lib_ui.nav_stack.size(), 1u);
    EXPECT_EQ(lib_ui.nav_stack[0].section, LibSection::Artists);
    EXPECT_FALSE(lib_ui.viz_return);
}

// Where leaving the visualizer lands, by the face and section it was entered
// from and what plays now.
TEST_F(Nav, LeavingTheVisualizerChoosesFaceAndSection) {
    struct Case {
        LibFace from_face;
        LibSection from_section;
        PlaybackState state;
        size_t queued;
        bool landing;
        LibFace face;
        LibSection section;
    };
    // Columns: the face and section the visualizer was entered from, the playback state, the queue
    // length, player_landing, then the expected face and section.
    const Case cases[] = {
        {LibFace::Library, LibSection::Tracks, PlaybackState::Idle, 0, false, LibFace::Library, LibSection::Tracks},
        {LibFace::Library, LibSection::NowPlaying, PlaybackState::Playing, 1, false, LibFace::Library,
         LibSection::NowPlaying},
        {LibFace::Library, LibSection::NowPlaying, PlaybackState::Idle, 0, false, LibFace::Library, LibSection::Albums},
        {LibFace::Library, LibSection::Queue, PlaybackState::Idle, 2, false, LibFace::Library, LibSection::Queue},
        {LibFace::Library, LibSection::Queue, PlaybackState::Idle, 0, true, LibFace::Library, LibSection::Albums},
        {LibFace::Library, LibSection::Queue, PlaybackState::Playing, 0, true, LibFace::Player, LibSection::Albums},
        {LibFace::Library, LibSection::Queue, PlaybackState::Playing, 0, false, LibFace::Library, LibSection::Albums},
        {LibFace::Player, LibSection::Tracks, PlaybackState::Paused, 1, false, LibFace::Player, LibSection::Tracks},
        // Entered from the player face, playback stopped since: Albums in the library.
        {LibFace::Player, LibSection::Tracks, PlaybackState::Idle, 0, false, LibFace::Library, LibSection::Albums},
    };
    for (const Case& c : cases) {
        // A fresh UiState per case keeps one case's return place and stack from leaking into the
        // next.
        UiState fresh(false);
        LibUi& l = fresh.lib;
        // Starting on the player face, this show_section also moves to the library face; set_mode
        // then picks the face under test.
        l.show_section(fresh, c.from_section);
        l.set_mode(fresh, c.from_face);
        l.show_section(fresh, LibSection::Visualizer);
        // np is shared across cases, but every field the decision reads is set again here.
        np.state = c.state;
        np.queue_rows = queue_of(c.queued);
        np.player_landing = c.landing;
        l.leave_visualizer(fresh, np, lib);
        EXPECT_EQ(l.face, c.face) << int(c.from_section) << " " << int(c.state);
        EXPECT_EQ(l.section, c.section) << int(c.from_section) << " " << int(c.state);
    }
}

TEST_F(Nav, LeavingTheVisualizerWithoutAReturnGoesToAlbums) {
    // The section is set directly, so there is no viz_return and leave_visualizer uses the default
    // place.
    lib_ui.section = LibSection::Visualizer;
    lib_ui.leave_visualizer(ui, np, lib);
    EXPECT_EQ(lib_ui.face, LibFace::Library);
    EXPECT_EQ(lib_ui.section, LibSection::Albums);
}

TEST_F(Nav, APlaylistDeletedUnderTheVisualizerLeavesTheSavedPlace) {
    const uint32_t kept = lib.create_playlist("kept");
    const uint32_t gone = lib.create_playlist("gone");
    lib_ui.show_section(ui, LibSection::Playlists);
    lib_ui.open_item(ui, OpenItemKind::Playlist, kept);
    lib_ui.open_item(ui, OpenItemKind::Playlist, gone);
    lib_ui.open_item(ui, OpenItemKind::Album, album(1));
    // The stack is now: nothing open, kept, gone, album(1), with gone open; deleting gone removes
    // its entry and closes the open item.
    lib_ui.open_item(ui, OpenItemKind::Playlist, gone);
    lib_ui.scroll = 30;
    lib_ui.selection = 2;
    lib_ui.show_section(ui, LibSection::Visualizer);
    lib.delete_playlist(gone);
    lib_ui.leave_visualizer(ui, np, lib);
    EXPECT_EQ(lib_ui.section, LibSection::Playlists);
    EXPECT_EQ(lib_ui.open.kind, OpenItemKind::None);
    EXPECT_EQ(lib_ui.scroll, 0);
    EXPECT_FALSE(lib_ui.selection);
    // Three entries remain in order: nothing open, kept, album(1).
    ASSERT_EQ(lib_ui.nav_stack.size(), 3u);
    EXPECT_EQ(lib_ui.nav_stack[0].open.kind, OpenItemKind::None);
    EXPECT_EQ(lib_ui.nav_stack[1].open, (OpenItem{OpenItemKind::Playlist, kept}));
    EXPECT_EQ(lib_ui.nav_stack[2].open, (OpenItem{OpenItemKind::Album, album(1)}));
}

TEST_F(Nav, RailSectionsAndSearch) {
    lib_ui.show_section(ui, LibSection::Search);
    EXPECT_EQ(lib_ui.focus, LibFocus::SearchField);
    lib_ui.search = "abc";
    lib_ui.show_section(ui, LibSection::Tracks);
    EXPECT_TRUE(lib_ui.search.empty());
    EXPECT_EQ(lib_ui.focus, LibFocus::List);
    EXPECT_FALSE(lib_ui.search_return);
}

TEST_F(Nav, SearchRemembersTheOpenAlbumThroughAnEmptiedQuery) {
    lib_ui.show_section(ui, LibSection::Albums);
    lib_ui.open_item(ui, OpenItemKind::Album, album(0));
    lib_ui.search = "o";
    // The first character moves to Search, saving Albums with album(0) open and clearing the
    // stack.
    lib_ui.sync_search(ui);
    EXPECT_EQ(lib_ui.section, LibSection::Search);
    EXPECT_EQ(lib_ui.open.kind, OpenItemKind::None);
    EXPECT_TRUE(lib_ui.nav_stack.empty());
    lib_ui.search = "on";
    lib_ui.sync_search(ui);
    // Emptying the query keeps Search; only go_back or leave_search returns.
    lib_ui.search.clear();
    lib_ui.sync_search(ui);
    EXPECT_EQ(lib_ui.section, LibSection::Search);
    // Escape in the empty field goes back.
    lib_ui.go_back(ui, np, lib);
    EXPECT_EQ(lib_ui.section, LibSection::Albums);
    EXPECT_EQ(lib_ui.open, (OpenItem{OpenItemKind::Album, album(0)}));
    EXPECT_FALSE(lib_ui.search_return);
}

TEST_F(Nav, SearchEnteredFromTheRailReturnsToTheSectionItLeft) {
    lib_ui.show_section(ui, LibSection::Playlists);
    lib_ui.show_section(ui, LibSection::Search);
    lib_ui.search = "x";
    lib_ui.leave_search(ui);
    EXPECT_EQ(lib_ui.section, LibSection::Playlists);
    EXPECT_TRUE(lib_ui.search.empty());
    // With no saved return, leave_search goes to Albums.
    lib_ui.search_return.reset();
    lib_ui.section = LibSection::Search;
    lib_ui.leave_search(ui);
    EXPECT_EQ(lib_ui.section, LibSection::Albums);
}

TEST_F(Nav, AnItemOpenedFromTheQueueOpensInAlbumsAndBackRestoresTheQueue) {
    lib_ui.show_section(ui, LibSection::Queue);
    lib_ui.scroll = 120;
    lib_ui.selection = 4;
    lib_ui.view = LibView{};
    // The queue cannot hold an item, so the artist opens among the albums.
    lib_ui.open_item(ui, OpenItemKind::Artist, lib.artists[0].id);
    EXPECT_EQ(lib_ui.section, LibSection::Albums);
    EXPECT_EQ(lib_ui.scroll, 0);
    EXPECT_FALSE(lib_ui.view);
    // The pushed stack entry restores the queue with its scroll and selection.
    lib_ui.go_back(ui, np, lib);
    EXPECT_EQ(lib_ui.section, LibSection::Queue);
    EXPECT_EQ(lib_ui.open.kind, OpenItemKind::None);
    EXPECT_EQ(lib_ui.scroll, 120);
    EXPECT_EQ(lib_ui.selection, 4u);
}

TEST_F(Nav, BackClosesTheOpenItemThenDoesNothing) {
    lib_ui.show_section(ui, LibSection::Albums);
    // open is set directly, with no stack entry, so back closes the item instead of popping.
    lib_ui.open = {OpenItemKind::Album, album(0)};
    lib_ui.scroll = 9;
    lib_ui.go_back(ui, np, lib);
    EXPECT_EQ(lib_ui.open.kind, OpenItemKind::None);
    EXPECT_EQ(lib_ui.scroll, 0);
    // Nothing open and not in Search: back changes no section.
    lib_ui.go_back(ui, np, lib);
    EXPECT_EQ(lib_ui.section, LibSection::Albums);
}

TEST_F(Nav, OpeningAnItemFromThePlayerFaceShowsTheLibrary) {
    ui.menus.emplace_back();
    // The fixture starts on the player face, so opening switches to the library and closes the
    // menus.
    lib_ui.open_item(ui, OpenItemKind::Album, album(0));
    EXPECT_EQ(lib_ui.face, LibFace::Library);
    EXPECT_TRUE(ui.menus.empty());
    EXPECT_EQ(lib_ui.nav_stack.size(), 1u);
}

}  // namespace
}  // namespace slx
