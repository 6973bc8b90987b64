/*
 * Checks the seek bar's geometry, the volume knob, the time strings, the saturating time
 * conversion and the draw threshold. Most cases use the ControlBar fixture, which starts from a
 * paused snapshot, runs at scales 1 and 2, and writes expected sizes as multiples of s. Each case
 * edits np or ui first, because bar() and track() recompute ui.controls(np) on every call.
 */
#include "ui/player/control_bar_draw.hpp"

#include <gtest/gtest.h>

#include "ui/player/input_test_impl.hpp"
#include "ui/player/screen_test_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

class ControlBar : public test::UiAtScale {
protected:
    NowPlaying np = test::snapshot(PlaybackState::Paused);
    ui::SeekBarLayout bar() { return ui::seek_bar_layout(ui, np, ui.controls(np)); }
    Rect track() { return ui.controls(np).seek_track; }
};

// Without a duration nothing can be placed along the track, so every seek bar extra is absent even
// while hovered. The position text still comes from np.position: 5,000,000 µs prints as 0:05.
TEST_P(ControlBar, WithoutADurationThereIsNoProgressMarkOrBubble) {
    np.duration.reset();
    np.position = 5'000'000;
    np.chapters = {{"Intro", 1'000'000}};
    np.loop_a = 1'000'000;
    ui.hover = hit::SeekBar{};
    ui.hover_preview = 0.5f;
    const ui::SeekBarLayout b = bar();
    EXPECT_FALSE(b.progress);
    EXPECT_TRUE(b.chapter_marks.empty());
    EXPECT_TRUE(b.loop_markers.empty());
    EXPECT_FALSE(b.bubble);
    const ui::TimeTexts t = ui::time_texts(ui, np);
    EXPECT_EQ(t.position, "0:05");
    EXPECT_FALSE(t.duration);
}

// At position 0 the bar is not hot, so the thumb is the thin 2s-wide bar centred on the track's
// start. Then 90 s against the snapshot's one-minute duration clamps the progress to the full
// track width.
TEST_P(ControlBar, PositionZeroAndPastTheEnd) {
    np.position = 0;
    ui::SeekBarLayout b = bar();
    EXPECT_FALSE(b.progress);
    EXPECT_FLOAT_EQ(b.thickness, 4 * s);
    EXPECT_FLOAT_EQ(b.thumb.x, track().x - s);
    EXPECT_FLOAT_EQ(b.thumb.width, 2 * s);
    EXPECT_FLOAT_EQ(b.thumb.height, 14 * s);

    np.position = 90'000'000;
    b = bar();
    ASSERT_TRUE(b.progress);
    EXPECT_FLOAT_EQ(b.progress->width, track().width);
    EXPECT_EQ(ui::time_texts(ui, np).duration, "1:00");
}

// A preview of 0.5 of 60 s is 30 s. Middle, starting at 20 s, is the latest chapter at or before
// that, so it follows the time after two spaces. Its mark sits 20/60 of the way along.
TEST_P(ControlBar, HoverMakesTheBarHotWithABubble) {
    ui.hover = hit::SeekBar{};
    ui.hover_preview = 0.5f;
    np.chapters = {{"Opening", 0}, {"Middle", 20'000'000}, {"Late", 40'000'000}};
    const ui::SeekBarLayout b = bar();
    EXPECT_TRUE(b.hot);
    EXPECT_FLOAT_EQ(b.thickness, 6 * s);
    EXPECT_FLOAT_EQ(b.thumb.width, 14 * s);
    ASSERT_TRUE(b.bubble);
    EXPECT_EQ(b.bubble->text, "0:30  Middle");
    EXPECT_FLOAT_EQ(b.bubble->box.height, 26 * s);
    EXPECT_FLOAT_EQ(b.bubble->box.y, b.centre_y - 44 * s);
    // The chapter at 0 has no mark.
    ASSERT_EQ(b.chapter_marks.size(), 2u);
    EXPECT_FLOAT_EQ(b.chapter_marks[0].x, track().x + track().width / 3 - s);
}

// A seek preview alone makes the bar hot. 0.25 of 60 s gives 15 s in both the bubble and the
// position text.
TEST_P(ControlBar, SeekPreviewDrivesFractionAndTime) {
    ui.seek_preview = 0.25f;
    const ui::SeekBarLayout b = bar();
    EXPECT_TRUE(b.hot);
    EXPECT_FLOAT_EQ(b.fraction, 0.25f);
    EXPECT_EQ(b.bubble->text, "0:15");
    EXPECT_EQ(ui::time_texts(ui, np).position, "0:15");
}

// With A at 15 s and B at 30 s, the range runs from 15/60 to 30/60: a quarter of the track,
// starting a quarter along.
TEST_P(ControlBar, LoopPoints) {
    np.loop_a = 15'000'000;
    ui::SeekBarLayout b = bar();
    EXPECT_EQ(b.loop_markers.size(), 1u);
    EXPECT_FALSE(b.loop_range);
    np.loop_b = 30'000'000;
    b = bar();
    ASSERT_EQ(b.loop_markers.size(), 2u);
    ASSERT_TRUE(b.loop_range);
    EXPECT_FLOAT_EQ(b.loop_range->x, track().x + track().width / 4);
    EXPECT_FLOAT_EQ(b.loop_range->width, track().width / 4);
    EXPECT_FLOAT_EQ(b.loop_markers[1].height, 18 * s);
    // Points outside the duration clamp to the ends.
    np.loop_a = -5;
    np.loop_b = 999'000'000;
    b = bar();
    EXPECT_FLOAT_EQ(b.loop_range->x, track().x);
    EXPECT_FLOAT_EQ(b.loop_range->width, track().width);
}

// The bubble for a 10,000-character name is far wider than the 60-pixel window, and its left edge
// stays at an 8s margin.
TEST_P(ControlBar, BubbleKeepsInsideANarrowWindow) {
    ui.set_viewport(60, 400, s);
    ui.hover = hit::SeekBar{};
    ui.hover_preview = 1.0f;
    np.chapters = {{std::string(10'000, 'c'), 1}};
    const ui::SeekBarLayout b = bar();
    ASSERT_TRUE(b.bubble);
    EXPECT_FLOAT_EQ(b.bubble->box.x, 8 * s);
}

TEST_P(ControlBar, VolumeKnob) {
    np.volume = 0.5f;
    ui.set_viewport(1600, 900, s);
    ControlsLayout layout = ui.controls(np);
    if (!layout.volume_hit) GTEST_SKIP() << "no volume slider at this width";
    ui::VolumeKnob k = ui::volume_knob(ui, np, layout);
    EXPECT_FLOAT_EQ(k.knob.width, 10 * s);
    EXPECT_FLOAT_EQ(k.knob.x + k.knob.width / 2, layout.volume_track.x + layout.volume_track.width / 2);
    np.muted = true;
    ui.hover = hit::Volume{};
    k = ui::volume_knob(ui, np, layout);
    EXPECT_FLOAT_EQ(k.value, 0);
    EXPECT_FLOAT_EQ(k.knob.width, 13 * s);
}

INSTANTIATE_TEST_SUITE_P(Scales, ControlBar, testing::Values(1.0f, 2.0f));

TEST(ControlBarTime, FractionOfHugeDurationsSaturates) {
    EXPECT_EQ(ui::time_at_fraction(INT64_MAX, 1.0), INT64_MAX);
    EXPECT_EQ(ui::time_at_fraction(60'000'000, -1.0), 0);
    EXPECT_EQ(ui::time_at_fraction(60'000'000, 0.5), 30'000'000);
}

// Visibility of exactly 0.005 draws nothing, so the threshold is strict. Each loop compares the
// first byte of every 4-byte pixel with the clear colour's red.
TEST(ControlBarDraw, NothingBelowTheThresholdAndEverythingAbove) {
    UiState ui(false);
    ui.set_viewport(640, 360, 1);
    NowPlaying np = test::snapshot(PlaybackState::Paused);
    Canvas c;
    c.resize(640, 360);
    ui.controls_visibility = 0.005f;
    ui::draw_control_bar(ui, c, np, ui.controls(np));
    for (size_t i = 0; i < c.pixels().size(); i += 4) ASSERT_EQ(c.pixels()[i], Canvas::clear_color.r);
    ui.controls_visibility = 1;
    ui::draw_control_bar(ui, c, np, ui.controls(np));
    size_t changed = 0;
    for (size_t i = 0; i < c.pixels().size(); i += 4) changed += c.pixels()[i] != Canvas::clear_color.r;
    EXPECT_GT(changed, 1000u);
}

}  // namespace
}  // namespace slx
