/*
 * Checks the menu geometry and behaviour of UiState at scales 1 and 2. It covers widths and row
 * rectangles from menu_layout, placement inside the window by open_menu_at, scrolling of tall
 * menus, submenu stacking through select_menu_row, keys through menu_key, and where control popups
 * and the player menu open. Each test builds a fresh UiState with at_scale and opens menus into
 * ui.menus: entry 0 is the root and later entries are open submenus. It then reads positions and
 * selections back. Every expected length is written in unscaled units multiplied by the parameter
 * s.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/actions/player_menus.hpp"
#include "ui/player/input_test_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

using Commands = std::vector<Command>;

// A row made by test::mute_row; the Keys test shows that choosing an enabled one emits
// cmd::ToggleMute and closes the menu.
MenuRow plain(std::string label, bool enabled = true) { return test::mute_row(std::move(label), enabled); }

// A row whose submenu rows are pushed as the next menu on the stack when the row is selected.
MenuRow with_submenu(std::string label, std::vector<MenuRow> submenu) {
    MenuRow row;
    row.label = std::move(label);
    row.submenu = std::move(submenu);
    return row;
}

// The viewport is 1280 by 720 unless given; the scale s multiplies every menu length the tests
// expect.
UiState at_scale(float s, uint32_t w = 1280, uint32_t h = 720) {
    UiState ui(false);
    ui.set_viewport(w, h, s);
    return ui;
}

// Commands go to out when it is given; otherwise they go into a local vector that is thrown away.
void press_key(UiState& ui, Key::Kind kind, Commands* out = nullptr) {
    Commands ignored;
    ui.menu_key(Key(kind), out ? *out : ignored);
}

class MenuMechanics : public ::testing::TestWithParam<float> {};

TEST_P(MenuMechanics, Widths) {
    const float s = GetParam();
    UiState ui = at_scale(s);
    const std::string long_label(40, 'W');
    // Labels are measured with font 0 at 14s and key texts with font 3 at 11s; the width sums
    // below only hold if the layout measures the same way.
    const float label = ui.caches.fonts.measure_text(0, long_label, 14 * s);
    const float keys = ui.caches.fonts.measure_text(3, "Shift+Right", 11 * s);

    // A menu is at least 188s wide, even when empty; past that it is the widest label plus 32s of
    // padding.
    EXPECT_FLOAT_EQ(ui.menu_layout({plain("Mute")}).size.x, 188 * s);
    EXPECT_FLOAT_EQ(ui.menu_layout({}).size.x, 188 * s);
    EXPECT_FLOAT_EQ(ui.menu_layout({plain(long_label)}).size.x, label + 32 * s);

    MenuRow ticked = plain(long_label);
    ticked.check_mark = true;
    const Menu checked = ui.menu_layout({plain("x"), ticked});
    EXPECT_TRUE(checked.has_check_marks);
    // has_check_marks is set when any row is ticked, and the check column then adds 22s to the
    // width of the whole menu.
    EXPECT_FLOAT_EQ(checked.size.x, label + 32 * s + 22 * s);

    MenuRow keyed = plain(long_label);
    keyed.key_text = "Shift+Right";
    // Key text adds a 28s gap plus the key text's own width.
    EXPECT_FLOAT_EQ(ui.menu_layout({keyed}).size.x, label + 28 * s + keys + 32 * s);
    // A submenu arrow adds 22s.
    EXPECT_FLOAT_EQ(ui.menu_layout({with_submenu(long_label, {plain("a")})}).size.x, label + 22 * s + 32 * s);
}

TEST_P(MenuMechanics, RowTopsAndHeights) {
    const float s = GetParam();
    UiState ui = at_scale(s);
    MenuRow first = plain("a");
    first.separator = true;  // no gap above the first row
    MenuRow gap = plain("b");
    gap.separator = true;
    MenuRow heading = plain("c", false);
    heading.compact = true;
    MenuRow gap_heading = heading;
    gap_heading.separator = true;
    const Menu menu = ui.menu_layout({first, gap, heading, gap_heading});
    // Worked at s = 1: 6 of top padding, rows 32 high, compact rows 28, and a 9 gap above each
    // separator row except the first. So 6+32 = 38, +9 gives 47; 47+32 gives 79; 79+28 = 107, +9
    // gives 116; 116+28 = 144, plus 6 of bottom padding gives 150.
    const float tops[] = {6, 47, 79, 116};
    const float heights[] = {32, 32, 28, 28};
    ASSERT_EQ(menu.row_rects.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(menu.row_rects[i].x, 0);
        EXPECT_FLOAT_EQ(menu.row_rects[i].y, tops[i] * s) << i;
        EXPECT_FLOAT_EQ(menu.row_rects[i].height, heights[i] * s) << i;
        EXPECT_FLOAT_EQ(menu.row_rects[i].width, menu.size.x);
    }
    EXPECT_FLOAT_EQ(menu.size.y, 150 * s);
    // An empty menu is just its two 6s paddings.
    EXPECT_FLOAT_EQ(ui.menu_layout({}).size.y, 12 * s);
    // menu_layout alone neither places nor selects: the position stays at the origin, there is no
    // selection and no parent.
    EXPECT_EQ(menu.position.x, 0);
    EXPECT_FALSE(menu.selected);
    EXPECT_FALSE(menu.parent);
}

TEST_P(MenuMechanics, KeptInsideTheWindow) {
    const float s = GetParam();
    UiState ui = at_scale(s);
    // Opened at the bottom-right corner with row 1 preselected, the menu is pushed back so its
    // right and bottom edges sit 8s inside the window.
    ui.open_menu_at({plain("a"), plain("b")}, 1, {1280, 720});
    ASSERT_EQ(ui.menus.size(), 1u);
    const Menu& m = ui.menus[0];
    EXPECT_FLOAT_EQ(m.position.x + m.size.x, 1280 - 8 * s);
    EXPECT_FLOAT_EQ(m.position.y + m.size.y, 720 - 8 * s);
    // Row rectangles are in window coordinates, so they move with the menu.
    EXPECT_FLOAT_EQ(m.row_rects[0].x, m.position.x);
    EXPECT_FLOAT_EQ(m.row_rects[0].y, m.position.y + 6 * s);
    EXPECT_EQ(m.selected, 1u);

    // Larger than the window: the top-left margin wins.
    UiState tiny = at_scale(s, 1, 1);
    tiny.open_menu_at(actions::player_menu(NowPlaying{}), std::nullopt, {0, 0});
    EXPECT_FLOAT_EQ(tiny.menus[0].position.x, 8 * s);
    EXPECT_FLOAT_EQ(tiny.menus[0].position.y, 8 * s);
}

TEST_P(MenuMechanics, ATallMenuFitsTheWindowAndScrollsToEveryRow) {
    const float s = GetParam();
    UiState ui = at_scale(s);
    std::vector<MenuRow> rows;
    // Sixty 32s rows are taller than 720 at either scale, so only part of the menu can show at
    // once.
    for (int i = 0; i < 60; ++i) rows.push_back(plain("row " + std::to_string(i)));
    rows[30].separator = true;
    // Asked for at y 600, the menu moves up to the 8s top margin because it is too tall to open
    // lower.
    ui.open_menu_at(rows, std::nullopt, {100, 600});
    const Menu& m = ui.menus[0];
    EXPECT_FLOAT_EQ(m.position.y, 8 * s);
    EXPECT_LE(m.position.y + m.size.y, 720 - 8 * s);
    // A row counts as shown when it has height and lies wholly inside the menu box.
    const auto shown = [&](size_t row) {
        const Rect& r = ui.menus[0].row_rects[row];
        return r.height > 0 && r.y >= m.position.y && r.y + r.height <= m.position.y + m.size.y;
    };
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(59));

    // Keys: End shows the last row, Home the first again.
    press_key(ui, Key::Kind::End);
    EXPECT_TRUE(shown(59));
    EXPECT_FALSE(shown(0));
    press_key(ui, Key::Kind::Home);
    EXPECT_TRUE(shown(0));
    press_key(ui, Key::Kind::ArrowUp);  // wraps to the last
    EXPECT_TRUE(shown(59));

    // The wheel over the menu: far down stops at the last row, far up at the first.
    ASSERT_TRUE(ui.scroll_menu_at(m.position.x + 5, m.position.y + 5, -1000));
    EXPECT_TRUE(shown(0));
    ASSERT_TRUE(ui.scroll_menu_at(m.position.x + 5, m.position.y + 5, 1000));
    EXPECT_TRUE(shown(59));
    EXPECT_FALSE(ui.scroll_menu_at(m.position.x + m.size.x + 5, m.position.y + 5, 1)) << "beside the menu";
    // Only rows in view take the pointer.
    for (size_t row = 0; row < 60; ++row) {
        if (!shown(row)) {
            EXPECT_EQ(ui.menus[0].row_rects[row].height, 0) << row;
        }
    }
}

TEST_P(MenuMechanics, Submenus) {
    const float s = GetParam();
    UiState ui = at_scale(s);
    const std::vector<MenuRow> rows = {plain("a"), with_submenu("More", {plain("x"), plain("y")}),
                                       with_submenu("Other", {plain("z")})};
    ui.open_menu_at(rows, std::nullopt, {100, 100});
    // Row 1 of menu 0 has a submenu, so selecting it pushes that submenu as menus[1].
    ui.select_menu_row(0, 1);
    ASSERT_EQ(ui.menus.size(), 2u);
    const Menu& root = ui.menus[0];
    // The submenu overlaps the parent's right edge by 4s and starts 6s above the parent row, so
    // its first row, 6s below its top, lines up with that row.
    EXPECT_FLOAT_EQ(ui.menus[1].position.x, root.position.x + root.size.x - 4 * s);
    EXPECT_FLOAT_EQ(ui.menus[1].position.y, root.row_rects[1].y - 6 * s);
    // parent holds the index of the row that opened the submenu; a newly pushed submenu has no
    // selection.
    EXPECT_EQ(ui.menus[1].parent, 1u);
    EXPECT_FALSE(ui.menus[1].selected);

    ui.select_menu_row(0, 1);  // the open submenu stays
    EXPECT_EQ(ui.menus.size(), 2u);
    ui.select_menu_row(0, 2);  // another row: the old submenu closes, the new one opens
    ASSERT_EQ(ui.menus.size(), 2u);
    EXPECT_EQ(ui.menus[1].rows[0].label, "z");
    ui.select_menu_row(0, 0);
    EXPECT_EQ(ui.menus.size(), 1u);
    ui.select_menu_row(0, 99);  // past the rows
    ui.select_menu_row(5, 0);   // past the stack
    EXPECT_EQ(ui.menus.size(), 1u);
    // The two out-of-range calls change nothing, and the selection made on row 0 stays.
    EXPECT_EQ(ui.menus[0].selected, 0u);

    // Near the right edge the submenu opens to the left, overlapping by 4s.
    ui.open_menu_at(rows, std::nullopt, {1280, 100});
    ui.select_menu_row(0, 1);
    ASSERT_EQ(ui.menus.size(), 2u);
    EXPECT_FLOAT_EQ(ui.menus[1].position.x, ui.menus[0].position.x - ui.menus[1].size.x + 4 * s);

    // A disabled submenu row opens nothing.
    std::vector<MenuRow> disabled = rows;
    disabled[1].enabled = false;
    ui.open_menu_at(disabled, std::nullopt, {100, 100});
    ui.select_menu_row(0, 1);
    EXPECT_EQ(ui.menus.size(), 1u);
}

TEST_P(MenuMechanics, Keys) {
    UiState ui = at_scale(GetParam());
    // Rows b and d are disabled, so only indices 0 and 2 can be selected.
    const std::vector<MenuRow> rows = {plain("a"), plain("b", false), plain("c"), plain("d", false)};
    ui.open_menu_at(rows, std::nullopt, {100, 100});
    press_key(ui, Key::Kind::ArrowUp);
    EXPECT_EQ(ui.menus[0].selected, 2u);  // from none, Up starts at the last
    press_key(ui, Key::Kind::ArrowDown);
    EXPECT_EQ(ui.menus[0].selected, 0u);  // wraps, skipping disabled rows
    press_key(ui, Key::Kind::ArrowDown);
    EXPECT_EQ(ui.menus[0].selected, 2u);
    press_key(ui, Key::Kind::Home);
    EXPECT_EQ(ui.menus[0].selected, 0u);
    press_key(ui, Key::Kind::End);
    EXPECT_EQ(ui.menus[0].selected, 2u);

    Commands out;
    press_key(ui, Key::Kind::ArrowRight, &out);  // a plain row: nothing
    ui.menu_key(Key::character(U'm'), out);      // characters are ignored
    ui.menu_key(Key::named("Tab"), out);
    EXPECT_EQ(out, Commands{});
    EXPECT_EQ(ui.menus.size(), 1u);

    ui.menus[0].selected = 1;  // Enter on a disabled row keeps the menu open
    press_key(ui, Key::Kind::Enter, &out);
    EXPECT_EQ(out, Commands{});
    EXPECT_EQ(ui.menus.size(), 1u);

    ui.menus[0].selected = 2;
    press_key(ui, Key::Kind::Space, &out);
    // Space chooses like Enter: the row's command is emitted and every menu closes.
    EXPECT_EQ(out, Commands{cmd::ToggleMute{}});
    EXPECT_TRUE(ui.menus.empty());

    // Only disabled rows: no selection.
    ui.open_menu_at({plain("x", false), plain("y", false)}, std::nullopt, {0, 0});
    press_key(ui, Key::Kind::ArrowDown);
    EXPECT_FALSE(ui.menus[0].selected);
    press_key(ui, Key::Kind::End);
    EXPECT_FALSE(ui.menus[0].selected);
    press_key(ui, Key::Kind::Enter);
    EXPECT_EQ(ui.menus.size(), 1u);

    // An empty menu can only be closed.
    ui.open_menu_at({}, std::nullopt, {0, 0});
    press_key(ui, Key::Kind::ArrowDown);
    press_key(ui, Key::Kind::Enter);
    EXPECT_EQ(ui.menus.size(), 1u);
    press_key(ui, Key::Kind::ArrowLeft);  // a lone root closes
    EXPECT_TRUE(ui.menus.empty());
}

TEST_P(MenuMechanics, SubmenuKeys) {
    UiState ui = at_scale(GetParam());
    const std::vector<MenuRow> rows = {plain("a"), with_submenu("More", {plain("x", false), plain("y")})};
    // Row 1, the More row, is preselected, so ArrowRight opens its submenu.
    ui.open_menu_at(rows, 1, {100, 100});
    press_key(ui, Key::Kind::ArrowRight);
    ASSERT_EQ(ui.menus.size(), 2u);
    EXPECT_EQ(ui.menus[1].selected, 1u);  // its first enabled row
    press_key(ui, Key::Kind::ArrowLeft);  // closes the top, the parent keeps its selection
    ASSERT_EQ(ui.menus.size(), 1u);
    EXPECT_EQ(ui.menus[0].selected, 1u);
    // Enter on a submenu row opens the submenu rather than emitting a command; Escape then closes
    // the whole stack.
    press_key(ui, Key::Kind::Enter);
    ASSERT_EQ(ui.menus.size(), 2u);
    press_key(ui, Key::Kind::Escape);
    EXPECT_TRUE(ui.menus.empty());
}

TEST_P(MenuMechanics, PopupsAboveTheirControls) {
    const float s = GetParam();
    UiState ui = at_scale(s);
    NowPlaying np = test::snapshot(PlaybackState::Playing);
    // Two queue rows make the Queue control appear in the layout.
    np.queue_rows = SharedQueueRows(std::make_shared<std::vector<QueueRow>>(2));
    const ControlsLayout layout = ui.controls(np);
    for (const ControlKind kind : {ControlKind::Speed, ControlKind::Tracks, ControlKind::Queue}) {
        const Control* control = layout.find(kind);
        ASSERT_NE(control, nullptr) << int(kind);
        Commands out;
        // A popup control emits no command and leaves exactly one menu open, with no selection,
        // replacing the previous popup.
        ui.activate_control(kind, np, layout.controls, out);
        EXPECT_EQ(out, Commands{});
        ASSERT_EQ(ui.menus.size(), 1u) << int(kind);
        const Menu& m = ui.menus[0];
        EXPECT_FALSE(m.selected);
        const Rect& r = control->rect;
        // Expected place: centred over the control, with its bottom 10s above the control's top,
        // then clamped to the 8s margins on both axes.
        const float wanted_x = r.x + r.width / 2 - m.size.x / 2;
        EXPECT_FLOAT_EQ(m.position.x, std::max(std::min(wanted_x, 1280 - m.size.x - 8 * s), 8 * s)) << int(kind);
        const float wanted_y = r.y - 10 * s - m.size.y;
        EXPECT_FLOAT_EQ(m.position.y, std::max(std::min(wanted_y, 720 - m.size.y - 8 * s), 8 * s)) << int(kind);
    }
    // The last popup opened in the loop is the queue menu, whose last row is the shuffle toggle.
    EXPECT_EQ(ui.menus[0].rows.back().label, "Shuffle: off");  // the queue menu

    // Without the control in the list nothing opens.
    ui.menus.clear();
    Commands out;
    // The control is looked up in the list passed in, so an empty list opens nothing.
    ui.activate_control(ControlKind::Speed, np, {}, out);
    EXPECT_TRUE(ui.menus.empty());
    // ShowQueue with nothing loaded: no queue control, no menu.
    ui.open_queue_menu(NowPlaying{});
    EXPECT_TRUE(ui.menus.empty());
}

TEST_P(MenuMechanics, PlayerMenuAtThePointerOrCentre) {
    const float s = GetParam();
    UiState ui = at_scale(s);
    // Without a known pointer the player menu opens at the window centre, 640 by 360, with its
    // first row selected; y is still clamped into the window.
    ui.open_player_menu(NowPlaying{});
    ASSERT_EQ(ui.menus.size(), 1u);
    EXPECT_EQ(ui.menus[0].selected, 0u);
    EXPECT_FLOAT_EQ(ui.menus[0].position.x, 640);
    EXPECT_FLOAT_EQ(ui.menus[0].position.y, std::max(std::min(360.0f, 720 - ui.menus[0].size.y - 8 * s), 8 * s));
    // Once the pointer is known, the menu opens at the pointer, clamped to the 8s margin.
    ui.pointer_known = true;
    ui.pointer_x = 20;
    ui.pointer_y = 30;
    ui.open_player_menu(NowPlaying{});
    EXPECT_FLOAT_EQ(ui.menus[0].position.x, std::max(20.0f, 8 * s));
    EXPECT_FLOAT_EQ(ui.menus[0].position.y, std::max(std::min(30.0f, 720 - ui.menus[0].size.y - 8 * s), 8 * s));
}

// Every TEST_P runs once for each scale, 1 and 2.
INSTANTIATE_TEST_SUITE_P(Scales, MenuMechanics, ::testing::Values(1.0f, 2.0f));

}  // namespace
}  // namespace slx
