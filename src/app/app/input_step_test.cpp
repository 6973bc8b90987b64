// The frame's input step: events in order, each through the screen and the
// handler, and pastes into the theme dialog's field.

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "testing/command_harness.hpp"

namespace slx {
namespace {

UiEvent key(Key k) { return input::KeyPressed{false, Modifiers{}, std::move(k)}; }

TEST(InputStep, EventsOfOneFrameRunInOrder) {
    test::CommandHarness h;
    h.load("app/long.flac");
    // A first run opens on the library; B turns to the player, whose keys follow.
    h.host.events.push_back(key(Key::character(U'b')));
    h.host.events.push_back(key(Key::character(U'm')));
    h.host.events.push_back(key(Key(Key::Kind::ArrowUp)));
    h.frame();
    EXPECT_TRUE(h.host.events.empty());
    EXPECT_EQ(h.app.ui.lib.face, LibFace::Player);
    EXPECT_FALSE(h.app.playback().muted);
    EXPECT_EQ(h.app.playback().volume, 1.0f);
    EXPECT_EQ(h.app.ui.toast, "Volume 100%");
}

TEST(InputStep, WithNothingLoadedThePlayerFaceTakesTheLibrarysKeys) {
    // The player face without media draws the library screen ("Nothing
    // playing"), so its keys are the library's.
    test::CommandHarness h;
    h.frame();
    h.app.ui.lib.set_mode(h.app.ui, LibFace::Player);
    h.host.events.push_back(key(Key::character(U'3')));
    h.frame();
    EXPECT_EQ(h.app.ui.lib.section, LibSection::Tracks);
    h.host.events.push_back(key(Key::character(U'/')));
    h.frame();
    EXPECT_EQ(h.app.ui.lib.focus, LibFocus::SearchField);
}

TEST(InputStep, APasteGoesToTheThemeFieldOnlyWhileItIsOpen) {
    test::CommandHarness h;
    h.host.events.push_back(input::Paste{"pasted"});
    h.frame();
    EXPECT_EQ(h.app.dialogs().entry_text, "");

    h.app.reset_theme_import();
    h.host.events.push_back(input::Paste{"pasted"});
    h.frame();
    EXPECT_EQ(h.app.dialogs().entry_text, "pasted");
    ASSERT_TRUE(h.app.now_playing.dialog);
    EXPECT_EQ(h.app.now_playing.dialog->text_field->value, "pasted");
}

}  // namespace
}  // namespace slx
