// Menus on the player screen driven through the event handler.

#include <gtest/gtest.h>

#include "ui/player/input_test_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

using test::Script;
using test::snapshot;
using Commands = std::vector<Command>;

// The centre of the row's rectangle, so pointer events land inside that row; at() throws if the
// row has no rectangle.
Point centre_of(const Menu& menu, size_t row) {
    const Rect& r = menu.row_rects.at(row);
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// The first row whose label matches. A missing label records a failure and falls back to row 0 so
// the test can go on.
size_t row_labelled(const Menu& menu, std::string_view label) {
    for (size_t i = 0; i < menu.rows.size(); ++i) {
        if (menu.rows[i].label == label) return i;
    }
    ADD_FAILURE() << "no row " << label;
    return 0;
}

// Shift+F10 and the ContextMenu key each open one menu with row 0 selected, and Space then chooses
// that row (OpenFile) instead of playing. Plain F10 opens nothing and returns no commands.
TEST(PlayerMenuInput, KeysOpenTheMenuWithTheFirstEnabledRow) {
    const NowPlaying np = snapshot(PlaybackState::Playing);
    for (const UiEvent& opener : {test::named_press("F10", test::shift()), test::named_press("ContextMenu")}) {
        // A fresh state and script for each opener, so a menu left by the first pass cannot affect
        // the second.
        UiState ui(false);
        Script s{ui, np, {}};
        s.at(0, opener);
        ASSERT_EQ(ui.menus.size(), 1u);
        EXPECT_EQ(ui.menus[0].selected, 0u);
        EXPECT_EQ(ui.menus[0].rows[1].label, "Pause");
        // Space chooses the selected row instead of playing.
        s.at(1, test::key_press(Key(Key::Kind::Space)));
        EXPECT_EQ(s.commands, Commands{cmd::OpenFile{}});
        EXPECT_TRUE(ui.menus.empty());
    }
    UiState ui(false);
    EXPECT_EQ(ui.handle_event(test::named_press("F10"), 0, np), Commands{});
    EXPECT_TRUE(ui.menus.empty());
}

// With the menu open, ArrowDown moves from row 0 to row 1, 'm' is swallowed and Enter chooses
// Pause, giving PlayPause. Escape then only closes the reopened menu and adds no command.
TEST(PlayerMenuInput, KeysGoToTheOpenMenu) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    Script s{ui, np, {}};
    s.at(0, test::named_press("ContextMenu"));
    s.at(1, test::key_press(Key(Key::Kind::ArrowDown)));
    s.at(2, test::char_press(U'm'));  // no shortcut while a menu is open
    s.at(3, test::key_press(Key(Key::Kind::Enter)));
    EXPECT_EQ(s.commands, Commands{cmd::PlayPause{}});
    s.at(4, test::named_press("ContextMenu"));
    s.at(5, test::key_press(Key(Key::Kind::Escape)));
    EXPECT_TRUE(ui.menus.empty());
    EXPECT_EQ(s.commands, Commands{cmd::PlayPause{}});  // Escape did not leave full screen either
}

// Opened by a pointer release at (100, 100), the menu has no selected row. It keeps the pointer's
// x, but is pushed up to end 8 pixels above the 720-high window. Hovering Speed and then Volume
// swaps the one submenu; hovering Mute selects its row 2, and clicking it gives ToggleMute and
// closes every menu.
TEST(PlayerMenuInput, PointerThroughSubmenus) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    Script s{ui, np, {}};
    s.at(0, test::press(100, 100, 1));
    s.at(1, test::release(100, 100, 1));
    ASSERT_EQ(ui.menus.size(), 1u);
    EXPECT_FALSE(ui.menus[0].selected);
    EXPECT_EQ(ui.menus[0].position.x, 100);
    EXPECT_EQ(ui.menus[0].position.y, 720 - 8 - ui.menus[0].size.y);  // taller than the room below

    const Point speed = centre_of(ui.menus[0], row_labelled(ui.menus[0], "Speed"));
    s.at(2, test::move(speed.x, speed.y));
    ASSERT_EQ(ui.menus.size(), 2u);
    EXPECT_EQ(ui.menus[1].rows[0].label, "0.25×");
    const Point volume = centre_of(ui.menus[0], row_labelled(ui.menus[0], "Volume"));
    s.at(3, test::move(volume.x, volume.y));
    ASSERT_EQ(ui.menus.size(), 2u);
    EXPECT_EQ(ui.menus[1].rows[0].label, "Louder");

    const Point mute = centre_of(ui.menus[1], row_labelled(ui.menus[1], "Mute"));
    s.at(4, test::move(mute.x, mute.y));
    EXPECT_EQ(ui.menus[1].selected, 2u);
    EXPECT_EQ(ui.menus.size(), 2u);
    s.at(5, test::press(mute.x, mute.y));
    s.at(6, test::release(mute.x, mute.y));
    EXPECT_EQ(s.commands, Commands{cmd::ToggleMute{}});
    EXPECT_TRUE(ui.menus.empty());
}

// A click on a row that holds a submenu opens the submenu and sends no command.
TEST(PlayerMenuInput, ReleaseOnASubmenuRowOpensIt) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    Script s{ui, np, {}};
    s.at(0, test::press(100, 100, 1));
    const Point volume = centre_of(ui.menus.at(0), row_labelled(ui.menus[0], "Volume"));
    s.at(1, test::press(volume.x, volume.y));
    s.at(2, test::release(volume.x, volume.y));
    ASSERT_EQ(ui.menus.size(), 2u);
    EXPECT_EQ(ui.menus[1].rows[0].label, "Louder");
    EXPECT_EQ(s.commands, Commands{});
}

// A click in a separator gap keeps the menu open. A click outside closes it with no command. With
// nothing playing, a click on the disabled row 1 sends nothing and the menu stays.
TEST(PlayerMenuInput, PressesOutsideAndInGaps) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    Script s{ui, np, {}};
    s.at(0, test::press(100, 100, 1));
    const Menu root = ui.menus.at(0);
    // Between "Open file…" and "Play" lies a separator gap: inside the menu, on no row.
    const float gap_y = root.row_rects[1].y - 4;
    s.at(1, test::press(root.position.x + 20, gap_y));
    s.at(2, test::release(root.position.x + 20, gap_y));
    EXPECT_EQ(ui.menus.size(), 1u);
    // A press outside the menus closes them and does nothing else, not even play.
    s.at(3, test::press(5, 5));
    s.at(4, test::release(5, 5));
    EXPECT_TRUE(ui.menus.empty());
    EXPECT_EQ(s.commands, Commands{});
    // A disabled row does nothing on release.
    s.at(5, test::press(100, 100, 1));
    // A second script over an empty NowPlaying drives the same state, so the menu is rebuilt for
    // idle playback, where row 1 is disabled.
    NowPlaying idle;
    Script t{ui, idle, {}};
    t.at(6, test::press(100, 100, 1));
    const Point play = centre_of(ui.menus[0], 1);
    t.at(7, test::press(play.x, play.y));
    t.at(8, test::release(play.x, play.y));
    EXPECT_EQ(t.commands, Commands{});
    EXPECT_EQ(ui.menus.size(), 1u);
}

}  // namespace
}  // namespace slx
