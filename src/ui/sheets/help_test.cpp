/*
 * Checks the help page from the outside: the sections and tips built from the key table and the
 * quit and tag-editing offers, the command descriptions and row merging, the sheet geometry across
 * window sizes and scales, the stacked layout and its scroll thumb, the input handling and
 * drawing. The input tests share the Page fixture, which opens the page with toggle_help and sends
 * each event 1000 later than the last, failing if any Command comes back. Offsets are checked
 * against help_scroll and the state against help_state, both held in UiState.
 */
#include "ui/sheets/help.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <cmath>

#include "ui/player/input_test_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

using Rows = std::vector<help::HelpRow>;

// Only the two offer flags are set; every other NowPlaying field keeps its default. Quit gates the
// Ctrl+Q row and tip, tags gate the E row of the Library section.
NowPlaying offering(bool quit, bool tags) {
    NowPlaying np;
    np.offer_state.quit_offered = quit;
    np.offer_state.tag_editing_offered = tags;
    return np;
}

// Throws instead of returning a fallback so a missing section fails the test where it is looked
// up.
const help::HelpSection& section(const std::vector<help::HelpSection>& all, const std::string& name) {
    for (const auto& s : all)
        if (s.name == name) return s;
    throw std::runtime_error("no section " + name);
}

// Keys whose commands share a text land in one row joined with " / ", such as Space and K for
// "Play or pause", and the rows keep the key table's order.
TEST(HelpSections, PlaybackRowsFollowTheKeyTable) {
    const auto all = help::sections(offering(true, true));
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].name, "Playback");
    EXPECT_EQ(all[4].name, "Mouse and touch");
    const Rows expected{
        {"Space / K", "Play or pause"},
        {"Left / Ctrl+Left", "Back 5 seconds"},
        {"Right / Ctrl+Right", "Forward 5 seconds"},
        {"Shift+Left", "Back 30 seconds"},
        {"Shift+Right", "Forward 30 seconds"},
        {"J", "Back 10 seconds"},
        {"L", "Forward 10 seconds"},
        {"Home", "Jump to the start"},
        {"End", "Jump to the end"},
        {"Up / Ctrl+Up", "Volume up (5 points)"},
        {"Down / Ctrl+Down", "Volume down (5 points)"},
        {"M", "Mute or unmute"},
        {"F", "Fullscreen on or off"},
        {"]", "Faster"},
        {"[", "Slower"},
        {"\\", "Normal speed"},
        {"A", "Next audio track"},
        {"S", "Next subtitles, then off"},
        {".", "Next frame (pauses)"},
        {",", "Previous frame (pauses)"},
        {"I", "Mark loop start, then end, then clear"},
        {"N", "Next item (the >> button)"},
        {"P", "Start this item again; within 3 seconds of its start, the previous item (the << button)"},
        {"R", "Repeat: off, all, one"},
        {"Z", "Shuffle on or off"},
        {"Page Down", "Next chapter"},
        {"Page Up", "Previous chapter"},
    };
    EXPECT_EQ(section(all, "Playback").rows, expected);
}

TEST(HelpSections, LibraryVisualizerAppAndMouseRows) {
    const auto all = help::sections(offering(true, true));
    const Rows& library = section(all, "Library").rows;
    // With tag editing offered the Library section holds 17 rows; the one at index 3 lists the
    // digit keys as a single "1 - 9" row.
    ASSERT_EQ(library.size(), 3u + 14u);
    EXPECT_EQ(library[0], (help::HelpRow{"Q", "Show the queue"}));
    EXPECT_EQ(library[1], (help::HelpRow{"B", "Switch between the library and the player"}));
    EXPECT_EQ(library[2], (help::HelpRow{"Ctrl+F", "Heart what is playing (the selected song or video in a list)"}));
    EXPECT_EQ(library[3].keys, "1 - 9");
    EXPECT_EQ(library[16], (help::HelpRow{"E", "Edit the tags of the selected song or album"}));
    const Rows visualizer{
        {"V", "Open or leave the visualizer"},    {"Left / Right", "Previous or next effect"},
        {"Enter", "Start or stop the animation"}, {"C", "Next colour scheme"},
        {"T", "Show or hide the title"},          {"Shift+V", "Change the effect by itself, or stop"},
    };
    EXPECT_EQ(section(all, "Visualizer").rows, visualizer);
    const Rows app{
        {"O / Ctrl+O", "Open a file"}, {"U", "Audio settings: crossfade and automatic level"},
        {"H / ?", "This page"},        {"Ctrl+Q", "Quit"},
        {"Ctrl+,", "Settings"},
    };
    EXPECT_EQ(section(all, "App").rows, app);
    const Rows& mouse = section(all, "Mouse and touch").rows;
    ASSERT_EQ(mouse.size(), 7u);
    EXPECT_EQ(mouse[1], (help::HelpRow{"Double-click", "Play an item; on the picture, go fullscreen"}));
    // Six tips with quit offered, and the Ctrl+Q tip comes last.
    EXPECT_EQ(help::tips(offering(true, true)).size(), 6u);
    EXPECT_EQ(help::tips(offering(true, true)).back(), "Ctrl+Q quits (Cmd+Q on a Mac).");
}

// Turning both offers off drops exactly one row from App (5 to 4), one from Library (17 to 16) and
// one tip (6 to 5), while library_rows keeps all 19 entries.
TEST(HelpSections, OffersGateTheQuitAndTagRows) {
    const auto all = help::sections(offering(false, false));
    const Rows& app = section(all, "App").rows;
    EXPECT_EQ(app.size(), 4u);
    for (const auto& row : app) EXPECT_EQ(row.keys.find("Ctrl+Q"), std::string::npos);
    const Rows& library = section(all, "Library").rows;
    EXPECT_EQ(library.size(), 16u);
    for (const auto& row : library) EXPECT_NE(row.keys, "E");
    EXPECT_EQ(help::tips(offering(false, false)).size(), 5u);
    EXPECT_EQ(help::library_rows().size(), 19u);
}

// SeekBy amounts are turned into seconds by dividing by 1000 and truncating: 1999 gives 1,
// INT32_MIN gives 2147483 without overflowing. Zero seeks count as forward, a zero volume step as
// down and a zero speed step as slower. Commands the page does not list give none.
TEST(HelpSections, CommandDescriptions) {
    using D = std::optional<std::pair<std::string, std::string>>;
    const std::pair<Command, D> cases[] = {
        {cmd::SeekBy{INT32_MIN}, D{{"Playback", "Back 2147483 seconds"}}},
        {cmd::SeekBy{1999}, D{{"Playback", "Forward 1 seconds"}}},
        {cmd::SeekBy{0}, D{{"Playback", "Forward 0 seconds"}}},
        {cmd::VolumeStep{-128}, D{{"Playback", "Volume down (128 points)"}}},
        {cmd::VolumeStep{0}, D{{"Playback", "Volume down (0 points)"}}},
        {cmd::SpeedStep{0}, D{{"Playback", "Slower"}}},
        {cmd::ToggleVisualizer{}, D{{"Visualizer", "Open or leave the visualizer"}}},
        {cmd::SeekToFraction{0.5f}, std::nullopt},
        {cmd::SetVolume{1}, std::nullopt},
    };
    for (const auto& [command, expected] : cases) EXPECT_EQ(help::describe_command(command), expected);
}

// C has the same text as A, so it joins A's row as "A / C" instead of adding one; the key for the
// missing "Nowhere" section is dropped without adding a section.
TEST(HelpSections, AddRowMergesEqualTexts) {
    std::vector<help::HelpSection> s{{"App", {}}};
    help::add_row(s, "App", "A", "x");
    help::add_row(s, "App", "B", "y");
    help::add_row(s, "App", "C", "x");
    help::add_row(s, "Nowhere", "D", "x");
    EXPECT_EQ(s[0].rows, (Rows{{"A / C", "x"}, {"B", "y"}}));
}

// A viewport of w by h pixels at scale s, with the sheet rectangle and side inset expected there.
struct GeometryCase {
    uint32_t w, h;
    float s;
    Rect sheet;
    float pad;  // pixels
};

// At scale 1 the sheet keeps a 12 margin at the sides and 16 above and below: 599 wide gives x 12
// and width 575. The inset is 16 in a 599 wide window and 28 in a 600 wide one. Width stays within
// 260s and 760s and is centred, so 2000 wide gives x (2000 - 760) / 2 = 620; a 200 wide window
// gets 260 at x 0. At scale 2 every margin and inset doubles. The content starts 64s below the
// sheet top and is 104s shorter than the sheet.
TEST(HelpGeometry, SheetLimitsAndInsets) {
    const GeometryCase cases[] = {
        {599, 720, 1, {12, 16, 575, 688}, 16},     {600, 720, 1, {12, 16, 576, 688}, 28},
        {200, 720, 1, {0, 16, 260, 688}, 16},       // never narrower than 260s
        {2000, 1000, 1, {620, 150, 760, 700}, 28},  // nor wider than 760s
        {1280, 200, 1, {260, 0, 760, 200}, 28},     // never taller than the window
        {1280, 720, 2, {24, 32, 1232, 656}, 56},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " s=" << c.s);
        UiState ui(false);
        ui.set_viewport(c.w, c.h, c.s);
        const auto g = help::geometry(ui);
        EXPECT_FLOAT_EQ(g.sheet.x, c.sheet.x);
        EXPECT_FLOAT_EQ(g.sheet.y, c.sheet.y);
        EXPECT_FLOAT_EQ(g.sheet.width, c.sheet.width);
        EXPECT_FLOAT_EQ(g.sheet.height, c.sheet.height);
        EXPECT_FLOAT_EQ(g.pad, c.pad);
        EXPECT_FLOAT_EQ(g.content.x, g.sheet.x + c.pad);
        EXPECT_FLOAT_EQ(g.content.y, g.sheet.y + 64 * c.s);
        EXPECT_FLOAT_EQ(g.content.height, g.sheet.height - 104 * c.s);
        EXPECT_FLOAT_EQ(g.close.x, g.sheet.x + g.sheet.width - c.pad - 28 * c.s);
    }
}

// The key column is 0.38 of the content width less 10, kept between 96 and 230. The first heading
// sits at 14 and the first row at 44, 28 tall. The End item marks the total height, 8 below the
// last tip.
TEST(HelpLayout, ItemsStackWithTheirHeights) {
    UiState ui(false);
    const NowPlaying np = offering(true, true);
    const auto l = help::layout(ui, np);
    const auto g = help::geometry(ui);
    EXPECT_FLOAT_EQ(l.key_width, std::clamp(0.38f * (g.content.width - 10), 96.0f, 230.0f));
    ASSERT_GE(l.items.size(), 3u);
    EXPECT_EQ(l.items[0].kind, help::HelpItem::Kind::Heading);
    EXPECT_FLOAT_EQ(l.items[0].y, 14);
    EXPECT_FLOAT_EQ(l.items[1].y, 44);
    EXPECT_EQ(l.items[1].keys, std::vector<std::string>{"Space / K"});
    EXPECT_FLOAT_EQ(l.items[1].h, 28);
    EXPECT_EQ(l.items.back().kind, help::HelpItem::Kind::End);
    EXPECT_FLOAT_EQ(l.items.back().y, l.total);
    const auto& tip = l.items[l.items.size() - 2];
    EXPECT_EQ(tip.kind, help::HelpItem::Kind::Tip);
    EXPECT_FLOAT_EQ(l.total, tip.y + tip.h + 8);
}

// With content 400 tall, totals of 400 and 401 give no thumb. For 800 the track is the content
// inset by 2 at top and bottom (396 long) and 4 from the right edge, so the thumb is at x 596, y
// 66, 400 * 396 / 800 = 198 tall, and at the largest offset its bottom meets 462. A huge total
// still leaves a 24 tall thumb.
TEST(HelpLayout, ThumbOnlyWhenTheContentOverflows) {
    const Rect content{100, 64, 500, 400};
    EXPECT_FALSE(help::scroll_thumb(content, 400, 0, 1));
    EXPECT_FALSE(help::scroll_thumb(content, 401, 0, 1));
    const auto top = help::scroll_thumb(content, 800, 0, 1);
    ASSERT_TRUE(top);
    EXPECT_FLOAT_EQ(top->x, 596);
    EXPECT_FLOAT_EQ(top->y, 66);
    EXPECT_FLOAT_EQ(top->height, 400 * 396 / 800.0f);
    const auto end = help::scroll_thumb(content, 800, 400, 1);
    EXPECT_FLOAT_EQ(end->y + end->height, 64 + 400 - 2);
    EXPECT_FLOAT_EQ(help::scroll_thumb(content, 1e6f, 0, 1)->height, 24);
}

// largest is the greatest scroll offset the page allows: the content's height less the visible
// height.
struct Page {
    UiState ui{false};
    NowPlaying np = offering(true, true);
    int64_t t = 1'000'000;
    Page() { ui.toggle_help(); }
    void send(const UiEvent& e) { EXPECT_TRUE(help::handle_input(ui, e, t += 1000, np).empty()); }
    float largest() { return help::layout(ui, np).total - help::geometry(ui).content.height; }
    bool open() const { return ui.help_state != help::HelpState::Closed; }
};

// A page step is the visible height less 24, and an arrow step is 48. The page must exceed two
// steps so neither Space nor PageDown is clamped. Steps stop at 0 and at largest. Scroll events
// move the offset by their amount, NaN and infinity leave it where it is, and -1e30 clamps to 0;
// the page never closes meanwhile.
TEST(HelpInput, ScrollKeys) {
    Page p;
    const float page = help::geometry(p.ui).content.height - 24;
    ASSERT_GT(p.largest(), 2 * page);
    using K = Key::Kind;
    const std::pair<UiEvent, float> script[] = {
        {test::key_press(Key(K::ArrowUp)), 0},
        {test::key_press(Key(K::Space)), page},
        {test::key_press(Key(K::ArrowDown)), page + 48},
        {test::key_press(Key(K::Space), test::shift()), 48},
        {test::key_press(Key(K::ArrowUp)), 0},
        {test::named_press("PageDown"), page},
        {test::named_press("PageUp"), 0},
        {test::key_press(Key(K::End)), p.largest()},
        {test::key_press(Key(K::ArrowDown)), p.largest()},
        {test::key_press(Key(K::Home)), 0},
        {test::scroll(100), 100},
        {test::scroll(NAN), 100},
        {test::scroll(INFINITY), 100},
        {test::scroll(-1e30f), 0},
    };
    for (const auto& [event, offset] : script) {
        p.send(event);
        EXPECT_FLOAT_EQ(p.ui.help_scroll, offset);
        EXPECT_TRUE(p.open());
    }
}

// Plain h, H, ? and Escape close the page. The same characters with Ctrl, Alt or Super, other
// characters such as k, and Enter leave it open, and none of them gives a Command.
TEST(HelpInput, ClosingKeys) {
    const std::pair<UiEvent, bool> cases[] = {
        {test::char_press(U'h'), false},
        {test::char_press(U'H', test::shift()), false},
        {test::char_press(U'?', test::shift()), false},
        {test::key_press(Key(Key::Kind::Escape)), false},
        {test::char_press(U'h', test::ctrl()), true},
        {test::char_press(U'h', {.alt = true}), true},
        {test::char_press(U'?', {.super = true}), true},
        {test::char_press(U'k'), true},
        {test::key_press(Key(Key::Kind::Enter)), true},
    };
    for (const auto& [event, stays] : cases) {
        Page p;
        p.send(event);
        EXPECT_EQ(p.open(), stays);
    }
}

// A move of 6 keeps the press from becoming a drag, and its release returns to Idle with no
// scroll. From 7 on the content follows the pointer, so moving up 150 scrolls to 150 and moving
// down 500 clamps to 0. Losing window focus ends the drag but keeps the page open.
TEST(HelpInput, PointerDragsOnlyAfterSixUnits) {
    Page p;
    const auto g = help::geometry(p.ui);
    const float x = g.content.x + 20;
    const float y = g.content.y + 200;
    p.send(test::press(x, y));
    EXPECT_EQ(p.ui.help_state, help::HelpState::Pressed);
    p.send(test::move(x, y - 6));
    EXPECT_EQ(p.ui.help_state, help::HelpState::Pressed);
    p.send(test::release(x, y - 6));
    EXPECT_FLOAT_EQ(p.ui.help_scroll, 0);
    EXPECT_EQ(p.ui.help_state, help::HelpState::Idle);

    p.send(test::press(x, y));
    p.send(test::move(x, y - 7));
    EXPECT_EQ(p.ui.help_state, help::HelpState::Dragging);
    EXPECT_FLOAT_EQ(p.ui.help_scroll, 7);
    p.send(test::move(x, y - 150));
    EXPECT_FLOAT_EQ(p.ui.help_scroll, 150);
    p.send(test::move(x, y + 500));
    EXPECT_FLOAT_EQ(p.ui.help_scroll, 0);
    p.send(input::Focus{false});
    EXPECT_EQ(p.ui.help_state, help::HelpState::Idle);
    EXPECT_TRUE(p.open());
}

// Presses in the header and footer strips outside the content, and presses with any button but the
// primary one, neither start a drag nor scroll. A press just left of the sheet or on the close
// button closes the page.
TEST(HelpInput, PressesOnTheStripsOutsideAndOnClose) {
    Page p;
    const auto g = help::geometry(p.ui);
    p.send(test::press(g.sheet.x + 5, g.sheet.y + 30));                   // header strip
    p.send(test::press(g.sheet.x + 5, g.sheet.y + g.sheet.height - 10));  // footer strip
    p.send(test::press(g.content.x + 5, g.content.y + 5, 1));             // not the primary button
    EXPECT_EQ(p.ui.help_state, help::HelpState::Idle);
    EXPECT_FLOAT_EQ(p.ui.help_scroll, 0);

    for (const Point at : {Point{g.sheet.x - 1, g.sheet.y + 100}, Point{g.close.x + 2, g.close.y + 2}}) {
        Page closing;
        closing.send(test::press(at.x, at.y));
        EXPECT_FALSE(closing.open());
    }
}

// A taller window shrinks the largest offset, so the offset at the old end is clamped down to the
// new one.
TEST(HelpInput, ResizeClampsTheOffset) {
    Page p;
    p.send(test::key_press(Key(Key::Kind::End)));
    const float before = p.ui.help_scroll;
    p.send(input::Resized{1280, 1400, 1});
    EXPECT_LT(p.ui.help_scroll, before);
    EXPECT_FLOAT_EQ(p.ui.help_scroll, p.largest());
}

// While closed nothing is drawn, even in a 1x1 window; once open the page paints at every size,
// with an offset far past the end.
TEST(HelpDraw, DrawsOnlyWhenOpenAtAnySize) {
    for (const auto& [w, h, s] : {std::tuple{1u, 1u, 0.5f}, std::tuple{1u, 1u, 4.0f}, std::tuple{640u, 480u, 1.0f},
                                  std::tuple{300u, 900u, 2.0f}}) {
        UiState ui(false);
        ui.set_viewport(w, h, s);
        Canvas canvas;
        canvas.resize(w, h);
        const std::vector<uint8_t> before(canvas.pixels().begin(), canvas.pixels().end());
        const NowPlaying np = offering(true, true);
        help::draw(ui, canvas, np);
        EXPECT_TRUE(std::ranges::equal(canvas.pixels(), before));
        ui.toggle_help();
        ui.help_scroll = 1e9f;  // drawn clamped
        help::draw(ui, canvas, np);
        EXPECT_FALSE(std::ranges::equal(canvas.pixels(), before));
    }
}

}  // namespace
}  // namespace slx
