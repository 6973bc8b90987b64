/*
 * Tests the commands that switch the window between the library and player faces and between
 * library sections, run through handle_command at the host's current time. A table of commands is
 * applied in order to one harness, each row naming the face and section expected after it, so each
 * row depends on the state left by the rows before. Other tests open and leave a library item,
 * show the queue with and without a loaded item, and check that the library face is drawn on the
 * first frame.
 */
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "testing/app_harness.hpp"

namespace slx {
namespace {

// Runs a command at the host's current time.
void run(test::AppHarness& h, const Command& c) { h.app.handle_command(h.host, c, h.host.now_us()); }

TEST(ScreenCommands, SwitchFacesAndSections) {
    struct Case {
        Command command;
        LibFace face;
        LibSection section;
    };
    // The second visualizer toggle returns to the section shown before it, Tracks.
    const Case cases[] = {
        {cmd::SetLibraryMode{true}, LibFace::Library, LibSection::Albums},
        {cmd::SetLibraryMode{false}, LibFace::Player, LibSection::Albums},
        {cmd::ToggleLibrary{}, LibFace::Library, LibSection::Albums},
        {cmd::ShowSection{uint8_t(LibSection::Tracks)}, LibFace::Library, LibSection::Tracks},
        {cmd::ShowSection{200}, LibFace::Library, LibSection::Tracks},  // no such section: nothing
        {cmd::ToggleVisualizer{}, LibFace::Library, LibSection::Visualizer},
        {cmd::ToggleVisualizer{}, LibFace::Library, LibSection::Tracks},
        {cmd::ToggleLibrary{}, LibFace::Player, LibSection::Tracks},
    };
    test::AppHarness h;
    h.frame();
    for (const Case& c : cases) {
        run(h, c.command);
        // The command's variant index is printed on failure.
        EXPECT_EQ(h.app.ui.lib.face, c.face) << c.command.index();
        EXPECT_EQ(h.app.ui.lib.section, c.section) << c.command.index();
    }
}

TEST(ScreenCommands, OpenItemAndGoBack) {
    test::AppHarness h;
    h.frame();
    run(h, cmd::ShowSection{uint8_t(LibSection::Playlists)});
    run(h, cmd::OpenLibraryItem{2, 7});
    EXPECT_EQ(h.app.ui.lib.open, (OpenItem{OpenItemKind::Playlist, 7}));
    run(h, cmd::OpenLibraryItem{9, 7});  // no such kind: nothing
    EXPECT_EQ(h.app.ui.lib.open, (OpenItem{OpenItemKind::Playlist, 7}));
    run(h, cmd::GoBack{});
    EXPECT_EQ(h.app.ui.lib.open.kind, OpenItemKind::None);
    EXPECT_EQ(h.app.ui.lib.section, LibSection::Playlists);
}

TEST(ScreenCommands, ShowQueueOnEitherFace) {
    test::AppHarness h;
    h.frame();
    // Nothing loaded: the library shows, so its Queue section opens.
    run(h, cmd::SetLibraryMode{false});
    // With nothing loaded, ShowQueue switches the library to its Queue section and opens no menu.
    run(h, cmd::ShowQueue{});
    EXPECT_EQ(h.app.ui.lib.section, LibSection::Queue);
    EXPECT_TRUE(h.app.ui.menus.empty());

    // Once an item is loaded and the player face is shown, ShowQueue opens a menu over the player
    // instead.
    h.app.play_queue_item(h.host, h.app.playback().queue.push(test::testdata("wav/sine-s16.wav"), "x", std::nullopt));
    ASSERT_TRUE(h.frame_until([&] { return h.app.now_playing.state != PlaybackState::Idle; }));
    run(h, cmd::SetLibraryMode{false});
    run(h, cmd::ShowQueue{});
    EXPECT_EQ(h.app.ui.lib.face, LibFace::Player);
    EXPECT_FALSE(h.app.ui.menus.empty()) << "the queue menu over the player";
}

TEST(ScreenCommands, TheLibraryFaceIsDrawnAndReported) {
    test::AppHarness h;
    h.host.capture = true;
    h.frame();
    EXPECT_TRUE(h.app.library_shown());
    EXPECT_TRUE(h.app.ui.lib.start_face);
    EXPECT_EQ(h.app.ui.lib.tag_form_snapshot, "null") << "the library face was drawn";
    EXPECT_FALSE(h.app.ui.lib.drawn_geometry.bar_controls.empty());
}

}  // namespace
}  // namespace slx
