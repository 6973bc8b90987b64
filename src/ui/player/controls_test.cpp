/*
 * Pins the control layouts to exact rectangles at scales 1 and 2, and checks the hit test, Tab
 * focus and the commands each control emits. Expected rectangles are written in logical pixels for
 * a 720-high window and multiplied by the scale before an exact comparison. Each test builds its
 * own UiState, so no state passes between them.
 */
#include "ui/player/controls.hpp"

#include <gtest/gtest.h>

#include "ui/player/input_test_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

using K = ControlKind;
using test::snapshot;

// Compares exactly. The expected values are whole or half pixels times 1 or 2, which the layout's
// float arithmetic reaches without rounding.
bool same(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Prints a rectangle for failure messages.
std::string show(const Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
           std::to_string(r.height) + ")";
}

// Rectangles in logical pixels for a 720-pixel-high window; the tests scale them.
Rect sq(float x) { return {x, 664, 36, 36}; }  // a wide-bar button
// The wide row's centre is at 720 − 38 = 682. A 36 square therefore starts at 664, the 44 play
// button at 660 and the 28-high speed control at 668.
Rect pp(float x) { return {x, 660, 44, 44}; }  // the wide bar's play button
Rect speed(float x) { return {x, 668, 56, 28}; }

// Everything one wide-layout width must produce. Below 760, volume_hit stays empty and
// volume_track stays zero.
struct LayoutCase {
    float width;
    std::vector<Control> controls;
    std::optional<Rect> volume_hit;
    Rect volume_track;
    Point time_pos;
};

// Widths sit on both sides of each threshold (679/680, 759/760, 879/880), plus 600, the narrowest
// wide window. Across a threshold, only added controls shift the left group. The right group
// follows the right edge, so Fullscreen moves from 623 to 624 between 679 and 680. Controls are
// listed in list order, not placing order.
std::vector<LayoutCase> wide_cases() {
    return {
        {600,
         {{K::Back10, sq(20)},
          {K::PlayPause, pp(60)},
          {K::Forward10, sq(108)},
          {K::Mute, sq(150)},
          {K::Fullscreen, sq(544)},
          {K::Open, sq(506)},
          {K::Tracks, sq(468)},
          {K::Queue, sq(430)},
          {K::Library, sq(392)},
          {K::Speed, speed(330)}},
         std::nullopt,
         {},
         {198, 682}},
        {679,
         {{K::Back10, sq(20)},
          {K::PlayPause, pp(60)},
          {K::Forward10, sq(108)},
          {K::Mute, sq(150)},
          {K::Fullscreen, sq(623)},
          {K::Open, sq(585)},
          {K::Tracks, sq(547)},
          {K::Queue, sq(509)},
          {K::Library, sq(471)},
          {K::Speed, speed(409)}},
         std::nullopt,
         {},
         {198, 682}},
        {680,
         {{K::Previous, sq(20)},
          {K::Back10, sq(58)},
          {K::PlayPause, pp(98)},
          {K::Forward10, sq(146)},
          {K::Next, sq(184)},
          {K::Mute, sq(226)},
          {K::Fullscreen, sq(624)},
          {K::Open, sq(586)},
          {K::Tracks, sq(548)},
          {K::Queue, sq(510)},
          {K::Library, sq(472)},
          {K::Speed, speed(410)}},
         std::nullopt,
         {},
         {274, 682}},
        {759,
         {{K::Previous, sq(20)},
          {K::Back10, sq(58)},
          {K::PlayPause, pp(98)},
          {K::Forward10, sq(146)},
          {K::Next, sq(184)},
          {K::Mute, sq(226)},
          {K::Fullscreen, sq(703)},
          {K::Open, sq(665)},
          {K::Tracks, sq(627)},
          {K::Queue, sq(589)},
          {K::Library, sq(551)},
          {K::Speed, speed(489)}},
         std::nullopt,
         {},
         {274, 682}},
        {760,
         {{K::Previous, sq(20)},
          {K::Back10, sq(58)},
          {K::PlayPause, pp(98)},
          {K::Forward10, sq(146)},
          {K::Next, sq(184)},
          {K::Mute, sq(226)},
          {K::Fullscreen, sq(704)},
          {K::Open, sq(666)},
          {K::Tracks, sq(628)},
          {K::Queue, sq(590)},
          {K::Library, sq(552)},
          {K::Speed, speed(490)}},
         Rect{264, 668, 84, 28},
         {270, 680, 72, 4},
         {362, 682}},
        {879,
         {{K::Previous, sq(20)},
          {K::Back10, sq(58)},
          {K::PlayPause, pp(98)},
          {K::Forward10, sq(146)},
          {K::Next, sq(184)},
          {K::Mute, sq(226)},
          {K::Fullscreen, sq(823)},
          {K::Open, sq(785)},
          {K::Tracks, sq(747)},
          {K::Queue, sq(709)},
          {K::Library, sq(671)},
          {K::Speed, speed(609)}},
         Rect{264, 668, 84, 28},
         {270, 680, 72, 4},
         {362, 682}},
        {880,
         {{K::Previous, sq(20)},
          {K::Back10, sq(58)},
          {K::PlayPause, pp(98)},
          {K::Forward10, sq(146)},
          {K::Next, sq(184)},
          {K::Mute, sq(226)},
          {K::Fullscreen, sq(824)},
          {K::Open, sq(786)},
          {K::Tracks, sq(748)},
          {K::Queue, sq(710)},
          {K::Repeat, sq(672)},
          {K::Shuffle, sq(634)},
          {K::Library, sq(596)},
          {K::Speed, speed(534)}},
         Rect{264, 668, 84, 28},
         {270, 680, 72, 4},
         {362, 682}},
    };
}

Rect scaled_rect(const Rect& r, float s) { return {r.x * s, r.y * s, r.width * s, r.height * s}; }

// The ASSERT on the count ends only this helper and keeps the indexing in range. Each failure
// reports the kind's number and the actual rect.
void expect_controls(const ControlsLayout& layout, const std::vector<Control>& expected, float s) {
    ASSERT_EQ(layout.controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(layout.controls[i].kind, expected[i].kind) << i;
        EXPECT_TRUE(same(layout.controls[i].rect, scaled_rect(expected[i].rect, s)))
            << int(expected[i].kind) << " " << show(layout.controls[i].rect);
    }
}

// The seek rectangles keep 20 from each side, the card stays 560 by 330 at y (720 − 330) / 2 =
// 195, and bar_top is 720 − 160. Only the controls, volume and time position vary per case.
TEST(Controls, WideLayouts) {
    for (float s : {1.0f, 2.0f}) {
        for (const LayoutCase& c : wide_cases()) {
            SCOPED_TRACE("scale " + std::to_string(s) + " width " + std::to_string(c.width));
            UiState ui(false);
            // The viewport is given in physical pixels, the logical size times s, so both scales
            // lay out the same logical window.
            ui.set_viewport(uint32_t(c.width * s), uint32_t(720 * s), s);
            const ControlsLayout l = ui.controls(snapshot(PlaybackState::Playing));
            expect_controls(l, c.controls, s);
            EXPECT_TRUE(same(l.seek_hit, scaled_rect({20, 636, c.width - 40, 20}, s))) << show(l.seek_hit);
            EXPECT_TRUE(same(l.seek_track, scaled_rect({20, 644, c.width - 40, 4}, s))) << show(l.seek_track);
            EXPECT_EQ(l.volume_hit.has_value(), c.volume_hit.has_value());
            if (c.volume_hit) {
                EXPECT_TRUE(same(*l.volume_hit, scaled_rect(*c.volume_hit, s)));
            }
            EXPECT_TRUE(same(l.volume_track, scaled_rect(c.volume_track, s))) << show(l.volume_track);
            EXPECT_TRUE(same(l.card, scaled_rect({(c.width - 560) / 2, 195, 560, 330}, s))) << show(l.card);
            EXPECT_EQ(l.bar_top, 560 * s);
            EXPECT_EQ(l.time_pos.x, c.time_pos.x * s);
            EXPECT_EQ(l.time_pos.y, c.time_pos.y * s);
            EXPECT_EQ(l.title_y, 682 * s);
            EXPECT_EQ(l.scale, s);
            EXPECT_EQ(l.size.x, c.width * s);
            EXPECT_EQ(l.size.y, 720 * s);
        }
    }
}

// 599 is one logical pixel under the compact threshold. The top row is 264 wide, so it starts at
// (599 − 264) / 2 = 167.5. Speed, 36 tall, sits 18 above the lower row's centre at 686.
TEST(Controls, CompactLayout) {
    const std::vector<Control> expected{
        {K::Previous, {167.5f, 602, 44, 44}},   {K::Back10, {219.5f, 602, 44, 44}},
        {K::PlayPause, {271.5f, 596, 56, 56}},  {K::Forward10, {335.5f, 602, 44, 44}},
        {K::Next, {387.5f, 602, 44, 44}},       {K::Mute, {125.5f, 664, 44, 44}},
        {K::Fullscreen, {429.5f, 664, 44, 44}}, {K::Open, {381.5f, 664, 44, 44}},
        {K::Tracks, {269.5f, 664, 44, 44}},     {K::Queue, {221.5f, 664, 44, 44}},
        {K::Library, {173.5f, 664, 44, 44}},    {K::Speed, {317.5f, 668, 60, 36}},
    };
    for (float s : {1.0f, 2.0f}) {
        SCOPED_TRACE("scale " + std::to_string(s));
        UiState ui(false);
        ui.set_viewport(uint32_t(599 * s), uint32_t(720 * s), s);
        const ControlsLayout l = ui.controls(snapshot(PlaybackState::Paused));
        expect_controls(l, expected, s);
        EXPECT_TRUE(same(l.seek_hit, scaled_rect({16, 554, 567, 36}, s))) << show(l.seek_hit);
        EXPECT_TRUE(same(l.seek_track, scaled_rect({16, 570, 567, 4}, s))) << show(l.seek_track);
        EXPECT_FALSE(l.volume_hit);
        EXPECT_TRUE(same(l.volume_track, {}));
        // The card is capped at W − 40 = 559 here instead of 560, so it starts at x 20.
        EXPECT_TRUE(same(l.card, scaled_rect({20, 195, 559, 330}, s))) << show(l.card);
        EXPECT_EQ(l.bar_top, 516 * s);
        EXPECT_EQ(l.title_y, 548 * s);
        EXPECT_EQ(l.time_pos.x, 16 * s);
        EXPECT_EQ(l.time_pos.y, 686 * s);
    }
}

// NowPlaying{} gives the Idle layout: only OpenBig, at 360 + (560 − 168) / 2 = 556 and 195 + 330 −
// 112 = 413. The seek and bar positions keep the wide defaults, and title_y and time_pos.x stay 0.
TEST(Controls, NothingLoaded) {
    for (float s : {1.0f, 2.0f}) {
        UiState ui(false);
        ui.set_viewport(uint32_t(1280 * s), uint32_t(720 * s), s);
        const ControlsLayout l = ui.controls(NowPlaying{});
        ASSERT_EQ(l.controls.size(), 1u);
        EXPECT_EQ(l.controls[0].kind, K::OpenBig);
        EXPECT_TRUE(same(l.controls[0].rect, scaled_rect({556, 413, 168, 48}, s))) << show(l.controls[0].rect);
        EXPECT_TRUE(same(l.card, scaled_rect({360, 195, 560, 330}, s)));
        EXPECT_TRUE(same(l.seek_hit, scaled_rect({20, 636, 1240, 20}, s)));
        EXPECT_EQ(l.bar_top, 560 * s);
        EXPECT_EQ(l.title_y, 0);
        EXPECT_EQ(l.time_pos.x, 0);
        EXPECT_EQ(l.time_pos.y, 682 * s);
    }
}

// Mute's top-left corner hits but its right and bottom edges do not, so the rect acts as
// half-open. The visibility cut-off is inclusive at 0.3 and lifts at 0.31.
TEST(HitTest, EdgesVisibilityAndMenus) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    const ControlsLayout l = ui.controls(np);
    const Rect mute = l.find(K::Mute)->rect;
    const Rect volume = *l.volume_hit;
    EXPECT_EQ(ui.hit_test(l, np.state, mute.x, mute.y), HitTarget(hit::Control{K::Mute}));
    EXPECT_EQ(ui.hit_test(l, np.state, mute.x + mute.width, mute.y + 1), HitTarget(hit::Nothing{}));
    EXPECT_EQ(ui.hit_test(l, np.state, mute.x + 1, mute.y + mute.height), HitTarget(hit::Nothing{}));
    EXPECT_EQ(ui.hit_test(l, np.state, 640, l.seek_hit.y), HitTarget(hit::SeekBar{}));
    EXPECT_EQ(ui.hit_test(l, np.state, volume.x + 10, volume.y + 10), HitTarget(hit::Volume{}));
    EXPECT_EQ(ui.hit_test(l, np.state, 640, 300), HitTarget(hit::Nothing{}));

    ui.controls_visibility = 0.3f;
    EXPECT_EQ(ui.hit_test(l, np.state, mute.x, mute.y), HitTarget(hit::Nothing{}));
    EXPECT_EQ(ui.hit_test(l, np.state, 640, l.seek_hit.y), HitTarget(hit::Nothing{}));
    ui.controls_visibility = 0.31f;
    EXPECT_EQ(ui.hit_test(l, np.state, mute.x, mute.y), HitTarget(hit::Control{K::Mute}));

    // Two menus over the bar: the upper one wins; a gap between rows hits the menu, no row.
    ui.controls_visibility = 0.3f;
    // Root covers 100–300 by 500–720 and the sub-menu 250–350 by 600–680. Root's row gap, 536 to
    // 545, hits the menu with no row. The point (260, 560) is above the sub-menu, so it falls to
    // root's second row. All of this works at visibility 0.3 because menus are tested before the
    // cut-off.
    const Menu root = test::menu_at({100, 500}, {200, 220}, {{104, 504, 192, 32}, {104, 545, 192, 32}});
    Menu sub = test::menu_at({250, 600}, {100, 80}, {{254, 604, 92, 32}});
    sub.parent = 1;
    ui.menus = {root, sub};
    EXPECT_EQ(ui.hit_test(l, np.state, 110, 510), HitTarget(hit::Menu{0, 0}));
    EXPECT_EQ(ui.hit_test(l, np.state, 110, 540), HitTarget(hit::Menu{0, std::nullopt}));
    EXPECT_EQ(ui.hit_test(l, np.state, 260, 610), HitTarget(hit::Menu{1, 0}));
    EXPECT_EQ(ui.hit_test(l, np.state, 260, 560), HitTarget(hit::Menu{0, 1}));
    ui.controls_visibility = 1;
    // With the bar visible, the root menu still takes a point over the bar. For (300, 710), x 300
    // is root's right edge, which lies outside it, and y 710 is below the sub-menu, so no menu is
    // hit.
    EXPECT_EQ(ui.hit_test(l, np.state, 110, 690), HitTarget(hit::Menu{0, std::nullopt}));
    EXPECT_EQ(ui.hit_test(l, np.state, 300, 710), HitTarget(hit::Nothing{}));
}

// (560, 420) lies inside OpenBig, 556–724 by 413–461. The seek area does not answer with nothing
// loaded, and visibility 0 leaves OpenBig hittable.
TEST(HitTest, NothingLoadedHitsOnlyTheOpenButton) {
    UiState ui(false);
    const NowPlaying np;
    const ControlsLayout l = ui.controls(np);
    EXPECT_EQ(ui.hit_test(l, np.state, 560, 420), HitTarget(hit::Control{K::OpenBig}));
    EXPECT_EQ(ui.hit_test(l, np.state, 640, l.seek_hit.y + 1), HitTarget(hit::Nothing{}));
    ui.controls_visibility = 0;
    EXPECT_EQ(ui.hit_test(l, np.state, 560, 420), HitTarget(hit::Control{K::OpenBig}));
}

// Presses Tab the given number of times and records the focus after each press.
std::vector<std::optional<ControlKind>> tab_through(UiState& ui, const NowPlaying& np, bool backward, int presses) {
    std::vector<std::optional<ControlKind>> seen;
    for (int i = 0; i < presses; ++i) {
        ui.move_focus(backward, np);
        seen.push_back(ui.focus);
    }
    return seen;
}

// The 1280-wide window holds all 14 kinds, so the 15th press leaves the controls. The 500-wide
// compact window lacks Shuffle and Repeat and leaves on the 13th.
TEST(Focus, TabOrder) {
    const NowPlaying np = snapshot(PlaybackState::Paused);
    UiState wide(false);
    wide.set_viewport(1280, 720, 1);
    EXPECT_EQ(tab_through(wide, np, false, 15),
              (std::vector<std::optional<ControlKind>>{K::Previous, K::Back10, K::PlayPause, K::Forward10, K::Next,
                                                       K::Mute, K::Speed, K::Tracks, K::Queue, K::Shuffle, K::Repeat,
                                                       K::Open, K::Library, K::Fullscreen, std::nullopt}));

    UiState compact(false);
    compact.set_viewport(500, 720, 1);
    EXPECT_EQ(tab_through(compact, np, false, 13),
              (std::vector<std::optional<ControlKind>>{K::Previous, K::Back10, K::PlayPause, K::Forward10, K::Next,
                                                       K::Mute, K::Speed, K::Tracks, K::Queue, K::Open, K::Library,
                                                       K::Fullscreen, std::nullopt}));

    UiState back(false);
    back.now = 77;
    // Going backwards from no focus starts at the last kind. focus_time takes the current now
    // value.
    EXPECT_EQ(tab_through(back, np, true, 2), (std::vector<std::optional<ControlKind>>{K::Fullscreen, K::Library}));
    EXPECT_EQ(back.focus_time, 77);

    // With nothing loaded, the single OpenBig is entered, left, then entered again.
    UiState empty(false);
    EXPECT_EQ(tab_through(empty, NowPlaying{}, false, 3),
              (std::vector<std::optional<ControlKind>>{K::OpenBig, std::nullopt, K::OpenBig}));
}

// Each case runs on a fresh UiState and snapshot. Next is checked with and without has_next, and
// the library bar's kinds emit nothing.
TEST(Activate, EachKind) {
    struct Case {
        ControlKind kind;
        bool has_next;
        std::vector<Command> expected;
    };
    const Case cases[] = {
        {K::PlayPause, false, {cmd::PlayPause{}}},
        {K::Back10, false, {cmd::SeekBy{-10000}}},
        {K::Forward10, false, {cmd::SeekBy{10000}}},
        {K::Mute, false, {cmd::ToggleMute{}}},
        {K::Open, false, {cmd::OpenFile{}}},
        {K::Fullscreen, false, {cmd::ToggleFullscreen{}}},
        {K::OpenBig, false, {cmd::OpenFile{}}},
        {K::Previous, false, {cmd::Previous{}}},
        {K::Next, true, {cmd::Next{}}},
        {K::Next, false, {}},
        {K::Shuffle, false, {cmd::ToggleShuffle{}}},
        {K::Repeat, false, {cmd::CycleRepeat{}}},
        {K::LibraryQueue, false, {}},
        {K::VisualizerButton, false, {}},
        {K::Library, false, {cmd::SetLibraryMode{true}}},
        {K::Favorite, false, {cmd::ToggleFavorite{}}},
    };
    for (const Case& c : cases) {
        UiState ui(false);
        NowPlaying np = snapshot(PlaybackState::Playing);
        np.has_next = c.has_next;
        std::vector<Command> out;
        ui.activate_control(c.kind, np, ui.controls(np).controls, out);
        EXPECT_EQ(out, c.expected) << int(c.kind);
    }
}

}  // namespace
}  // namespace slx
