/*
 * Pixel tests for the marks. Each test paints onto the PaintFixture's canvas over a cleared
 * backing, then samples pixels. A tolerance of 0 asserts that nothing was painted, and 8 allows
 * for anti-aliased edges where paint must show. The empty-panel test reads the returned labels,
 * actions and rects directly instead of pixels.
 */
#include "ui/library/marks.hpp"

#include "ui/icon/icon.hpp"
#include "ui/library/paint_test_impl.hpp"

namespace slx {
namespace {

using test::near;

struct Marks : test::PaintFixture {};

// The top of the lit part of a column, scanning down from `top`.
float first_lit(const Canvas& c, float x, float top, float bottom) {
    // Steps one pixel at a time; a column with nothing lit returns bottom, which reads as a bar of
    // height 0.
    for (float y = top; y < bottom; ++y)
        if (!near(test::pixel_at(c, x, y), test::backing, 8)) return y;
    return bottom;
}

TEST_F(Marks, PressedPillShrinksAboutItsCentre) {
    const LabelButton b{"Play", {100, 100, 200, 40}, true, uint8_t(Icon::Play), 0};
    lib_ui::draw_pill_button(ui, canvas, b, false, false);
    EXPECT_FALSE(near(at(101, 120), test::backing, 8)) << "left end at 100";
    EXPECT_FALSE(near(at(200, 100), test::backing, 8)) << "top edge at 100";
    // The canvas is cleared before the pressed draw so the unpressed pill's pixels cannot satisfy
    // the checks.
    clear(1280, 720);
    lib_ui::draw_pill_button(ui, canvas, b, false, true);
    // 194 × 38.8 about (200, 120): from x 103 and y 100.6.
    EXPECT_TRUE(near(at(101, 120), test::backing, 0));
    EXPECT_TRUE(near(at(102, 120), test::backing, 0));
    EXPECT_FALSE(near(at(104, 120), test::backing, 8));
    EXPECT_TRUE(near(at(200, 99), test::backing, 0));
    EXPECT_FALSE(near(at(200, 101), test::backing, 8));
    EXPECT_TRUE(near(at(297, 120), test::backing, 8)) << "right end at 297";
}

TEST_F(Marks, PlayingBarsStepWithTheClock) {
    struct Case {
        int64_t now;
        bool animate, reduce;
        float heights[3];
    };
    // 260 000 µs is step 2; reduce_motion freezes on step 0; animate false gives the still pose
    // 0.5, 0.9, 0.65.
    const Case cases[] = {
        {260'000, true, false, {0.55f, 0.35f, 0.7f}},
        {260'000, true, true, {0.35f, 0.7f, 1.0f}},
        {260'000, false, false, {0.5f, 0.9f, 0.65f}},
        {-130'000, true, false, {}},  // a clock before its epoch still paints
    };
    const float e = 100;
    const float f = 0.22f * e;
    const float g = 0.14f * e;
    // With size 100 centred on (200, 200): f 22, g 14, left 153, and every bar stands on y 250.
    const float left = 200 - (3 * f + 2 * g) / 2;
    for (const Case& c : cases) {
        clear(400, 400);
        lib_ui::draw_playing_bars(c.now, c.reduce, canvas, 0xFFFFFFFF, c.animate, 200, 200, e);
        // The negative clock is only required to paint without failing; its heights are not
        // checked.
        if (c.now < 0) continue;
        for (int i = 0; i < 3; ++i) {
            const float x = left + float(i) * (f + g) + f / 2;
            // The tolerance of one pixel covers anti-aliased bar tops.
            EXPECT_NEAR(first_lit(canvas, x, 100, 260), 250 - c.heights[i] * e, 1.0f) << c.now << " bar " << i;
        }
    }
}

TEST_F(Marks, HiddenHeartLeavesTheRectAlone) {
    lib_ui::draw_favorite_toggle(ui, canvas, {0, 0, 28, 28}, false, false, true);
    // Every third pixel of the rect is sampled: hover alone must leave it untouched.
    for (float y = 0; y < 28; y += 3)
        for (float x = 0; x < 28; x += 3) ASSERT_TRUE(near(at(x, y), test::backing, 0));
    // A favourite draws its heart even when visible is false.
    lib_ui::draw_favorite_toggle(ui, canvas, {0, 0, 28, 28}, true, false, false);
    EXPECT_FALSE(near(at(14, 16), test::backing, 8));
}

TEST_F(Marks, EmptyPanelButtonsFollowTheFace) {
    const Rect panel{0, 0, 1000, 400};
    ui.lib.face = LibFace::Player;
    ui.lib.start_face = true;
    auto b = lib_ui::empty_library_buttons(ui, panel);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].label, "Open a video");
    EXPECT_EQ(b[0].action, lib_ui::open_files_action);
    EXPECT_TRUE(b[0].primary);
    EXPECT_EQ(b[1].label, "Add folder");
    ui.lib.face = LibFace::Library;
    b = lib_ui::empty_library_buttons(ui, panel);
    EXPECT_EQ(b[0].label, "Add folder");
    EXPECT_EQ(b[1].label, "Open files");
    EXPECT_FALSE(b[1].primary);
    // The expected 236, 42 and 12 hold only at scale 1, which these figures imply the fixture
    // uses.
    EXPECT_FLOAT_EQ(b[0].rect.y, 236);
    EXPECT_FLOAT_EQ(b[0].rect.height, 42);
    EXPECT_NEAR(b[1].rect.x - (b[0].rect.x + b[0].rect.width), 12, 1e-3);
    EXPECT_NEAR((b[0].rect.x + b[1].rect.x + b[1].rect.width) / 2, 500, 1e-3) << "centred";
}

}  // namespace
}  // namespace slx
