/*
 * Tests for draw_player's layout helpers and the full drawing pass. The geometry tests pin the
 * logo size threshold, the drop card pieces at three scales, error card growth and clamping, and
 * the spinner's phase. The ControlTooltip fixture hovers Mute exactly one hint delay before now,
 * and each test then changes one condition. Pixel tests paint onto a canvas and read bytes back.
 * The last test runs every state at 1x1 and 320x180 with extreme snapshot fields and asserts
 * nothing; passing means drawing completed.
 */
#include "ui/player/draw_player.hpp"

#include <gtest/gtest.h>

#include "ui/actions/hint_texts.hpp"
#include "ui/player/input_test_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

using K = ControlKind;

// 80 itself falls to the small logo; only values above it switch.
TEST(DropCard, LogoSwitchesAt80Pixels) {
    EXPECT_EQ(ui::logo_side(88), 192u);
    EXPECT_EQ(ui::logo_side(80.5f), 192u);
    EXPECT_EQ(ui::logo_side(80), 64u);
    EXPECT_EQ(ui::logo_side(44), 64u);
}

TEST(DropCard, PiecesFollowTheCardAndThePressedButtonShrinks) {
    // The 88*s logo tile is 44, 88 and 176 pixels at these scales, so only 0.5 gets the 64 logo.
    for (float s : {0.5f, 1.0f, 2.0f}) {
        UiState ui(false);
        ui.set_viewport(1280, 720, s);
        const NowPlaying np = test::snapshot(PlaybackState::Idle);
        const ControlsLayout layout = ui.controls(np);
        ui::DropCardLayout d = ui::drop_card_layout(ui, layout);
        EXPECT_EQ(d.logo_side, s < 1 ? 64u : 192u);
        EXPECT_FLOAT_EQ(d.logo.width, 88 * s);
        EXPECT_FLOAT_EQ(d.heading_y, layout.card.y + 150 * s);
        ASSERT_TRUE(d.open_button);
        const Rect open = layout.find(K::OpenBig)->rect;
        EXPECT_FLOAT_EQ(d.open_button->width, open.width);
        // Hover and press must both be on OpenBig for the button to shrink; the last check shows
        // it shrinks about its centre.
        ui.hover = hit::Control{K::OpenBig};
        ui.pressed = hit::Control{K::OpenBig};
        d = ui::drop_card_layout(ui, layout);
        EXPECT_FLOAT_EQ(d.open_button->width, open.width * 0.97f);
        EXPECT_FLOAT_EQ(d.open_button->x + d.open_button->width / 2, open.x + open.width / 2);
    }
}

class ErrorCard : public testing::TestWithParam<float> {};

TEST_P(ErrorCard, GrowsPerLineUpToEightAndFitsTheWindow) {
    const float s = GetParam();
    UiState ui(false);
    ui.set_viewport(1280, 720, s);
    NowPlaying np = test::snapshot(PlaybackState::Failed);
    ui::ErrorCardLayout l = ui::error_card_layout(ui, np);
    // The snapshot's own error text is used here; it only has to fill at least one line.
    ASSERT_GE(l.lines.size(), 1u);
    EXPECT_FLOAT_EQ(l.card.height, (22 * float(l.lines.size()) + 158) * s);
    EXPECT_FLOAT_EQ(l.card.width, std::max(200 * s, std::min(440 * s, 1280 - 32 * s)));
    np.error_text = "Short.";
    l = ui::error_card_layout(ui, np);
    EXPECT_EQ(l.lines, std::vector<std::string>{"Short."});
    // One line gives 22 + 158 = 180 scaled.
    EXPECT_FLOAT_EQ(l.card.height, 180 * s);
    // A single 1,048,576-character word, 2000 spaces and about 200 short words must still stop at
    // eight lines.
    np.error_text = std::string(1 << 20, 'y');
    np.error_text->append(std::string(2000, ' ') + "many words here to wrap");
    for (int i = 0; i < 200; ++i) *np.error_text += " word";
    l = ui::error_card_layout(ui, np);
    EXPECT_EQ(l.lines.size(), 8u);
    // On a 400x200 window the height is clamped to 200 less 16*s, and the top is pinned to 8*s.
    ui.set_viewport(400, 200, s);
    l = ui::error_card_layout(ui, np);
    EXPECT_FLOAT_EQ(l.card.height, 200 - 16 * s);
    EXPECT_FLOAT_EQ(l.card.y, 8 * s);
}

INSTANTIATE_TEST_SUITE_P(Scales, ErrorCard, testing::Values(1.0f, 2.0f));

// At 0, dot 0 is brightest and dot 7 trails by seven steps (0.23). At 90,000, dot 1 leads, dot 0
// drops to 0.23 and dot 7 is at 0.34. At 720,000, eight steps later, the first pattern repeats.
// The expectations pass through the 0.15 floor too.
TEST(Spinner, BrightestDotMovesEvery90Milliseconds) {
    struct Case {
        int64_t now;
        float dot0, dot1, dot7;
    };
    const Case cases[] = {
        {0, 1.0f, 1.0f - 0.11f, 1.0f - 0.77f},
        {90'000, 1.0f - 0.77f, 1.0f, 1.0f - 0.66f},
        {720'000, 1.0f, 1.0f - 0.11f, 1.0f - 0.77f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ui::spinner_dot_opacity(0, c.now, false), std::max(c.dot0, 0.15f), 1e-6) << c.now;
        EXPECT_NEAR(ui::spinner_dot_opacity(1, c.now, false), std::max(c.dot1, 0.15f), 1e-6) << c.now;
        EXPECT_NEAR(ui::spinner_dot_opacity(7, c.now, false), std::max(c.dot7, 0.15f), 1e-6) << c.now;
    }
    // With reduce_motion, every dot is the flat 0.7 whatever the time.
    for (uint32_t k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(ui::spinner_dot_opacity(k, 123'456, true), 0.7f);
}

class ControlTooltip : public testing::Test {
protected:
    UiState ui{false};
    NowPlaying np = test::snapshot(PlaybackState::Paused);
    void SetUp() override {
        ui.set_viewport(1280, 720, 1);
        ui.now = 10'000'000;
        ui.hover = hit::Control{K::Mute};
        // The hover starts exactly 450,000 before now; the first test shows one microsecond less
        // gives no hint.
        ui.hover_time = ui.now - 450'000;
    }
    // The layout is recomputed on every call, so viewport changes made inside a test take effect.
    std::optional<Tooltip> tip() { return ui::control_tooltip(ui, np, ui.controls(np)); }
};

TEST_F(ControlTooltip, ShowsAfterTheDelayWhileTheBarIsHalfVisible) {
    ASSERT_TRUE(tip());
    EXPECT_EQ(tip()->text, actions::tooltip(K::Mute, np, false, 1).text);
    ui.hover_time = ui.now - 449'999;
    EXPECT_FALSE(tip());
    // With hover_time at 0 the delay is long past, so only the 0.49 visibility blocks the hint.
    ui.hover_time = 0;
    ui.controls_visibility = 0.49f;
    EXPECT_FALSE(tip());
}

TEST_F(ControlTooltip, NoneWithAMenuOrADragOrSwitchedOff) {
    // A single empty Menu in ui.menus is enough to suppress the hint.
    ui.menus.emplace_back();
    EXPECT_FALSE(tip());
    ui.menus.clear();
    ui.drag = DragState::Volume;
    EXPECT_FALSE(tip());
    ui.drag = DragState::None;
    ui.tooltips_enabled = false;
    EXPECT_FALSE(tip());
}

TEST_F(ControlTooltip, NoneUnderTheHelpPageOrADialog) {
    // Toggling help twice returns it to closed before the dialog case is checked.
    ui.toggle_help();
    EXPECT_FALSE(tip());
    ui.toggle_help();
    np.dialog = DialogModel{};
    EXPECT_FALSE(tip());
}

TEST_F(ControlTooltip, TheFocusHintLeavesThePointedControlUncovered) {
    ui.focus = K::PlayPause;
    ui.focus_visible = true;
    ui.focus_time = ui.now - 450'000;
    ASSERT_TRUE(tip());
    const Rect mute = ui.controls(np).find(K::Mute)->rect;
    // The first entry is the hovered Mute rectangle, pushed before the focused one.
    ASSERT_EQ(tip()->keep_clear.size(), 2u);
    EXPECT_FLOAT_EQ(tip()->keep_clear[0].x, mute.x);
}

TEST_F(ControlTooltip, FocusWinsOverHover) {
    ui.focus = K::PlayPause;
    ui.focus_visible = true;
    ui.focus_time = ui.now - 450'000;
    ASSERT_TRUE(tip());
    EXPECT_EQ(tip()->text, actions::tooltip(K::PlayPause, np, false, 1).text);
    EXPECT_FLOAT_EQ(tip()->anchor.x, ui.controls(np).find(K::PlayPause)->rect.x);
    // With focus visible but too recent, no hint shows; hover does not take over.
    ui.focus_time = ui.now - 100;
    EXPECT_FALSE(tip());  // before the delay nothing, not the hovered control's
}

TEST_F(ControlTooltip, SeekAndVolumeHints) {
    ui.hover = hit::SeekBar{};
    ASSERT_TRUE(tip());
    EXPECT_EQ(tip()->key_hint, "Left / Right");
    // The slider exists only at some widths, so the volume half is skipped when the layout has
    // none.
    ui.set_viewport(1600, 900, 1);
    if (!ui.controls(np).volume_hit) GTEST_SKIP() << "no volume slider at this width";
    ui.hover = hit::Volume{};
    np.volume = 0.73f;
    // Muting does not change the percentage in the hint.
    np.muted = true;
    ASSERT_TRUE(tip());
    EXPECT_EQ(tip()->text, "Volume 73%. Drag it, scroll over it, or use Up and Down.");
    EXPECT_EQ(tip()->key_hint, "Up / Down");
    // A NaN volume reads as 0%.
    np.volume = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(tip()->text, "Volume 0%. Drag it, scroll over it, or use Up and Down.");
}

// Pixel checks of the empty screen on a canvas of the clear colour.
class EmptyScreen : public testing::Test {
protected:
    UiState ui{false};
    NowPlaying np = test::snapshot(PlaybackState::Idle);
    Canvas c;
    void SetUp() override {
        ui.set_viewport(1280, 720, 1);
        c.resize(1280, 720);
    }
};

TEST_F(EmptyScreen, DropCardHoverAndFrame) {
    const Rect card = ui.controls(np).card;
    ui::draw_player(ui, c, np);
    // The card's interior between the heading and the logo is ink_800.
    const uint8_t* inside = c.pixel(uint32_t(card.x + 20), uint32_t(card.y + 120));
    EXPECT_EQ(inside[0], 0x12);
    EXPECT_EQ(inside[1], 0x0C);
    EXPECT_EQ(inside[2], 0x1F);
    const uint8_t* frame = c.pixel(11, 360);
    // Before any file hover, the point 11 pixels from the left edge, on the drop frame's line,
    // still holds the clear colour.
    EXPECT_EQ(frame[0], Canvas::clear_color.r);

    ui.file_hover = true;
    ui.pointer_known = true;
    c.resize(1280, 720);
    ui::draw_player(ui, c, np);
    const uint8_t* border = c.pixel(uint32_t(card.x), uint32_t(card.y + card.height / 2));
    EXPECT_GT(border[0], 150);  // magenta
    EXPECT_GT(border[2], 120);
    // With a file held over the window and the pointer known, both the card's left edge and the
    // frame point turn magenta.
    EXPECT_GT(c.pixel(11, 360)[0], 150);
}

TEST(DrawPlayer, OpenMenusAreDrawnOnTop) {
    UiState ui(false);
    ui.set_viewport(640, 360, 1);
    const NowPlaying np = test::snapshot(PlaybackState::Playing);
    // The control bar is hidden, so the pixel near the menu's top can only differ from the clear
    // colour because of the menu.
    ui.controls_visibility = 0;
    ui.open_player_menu(np);
    ASSERT_FALSE(ui.menus.empty());
    const Menu& menu = ui.menus.front();
    Canvas c;
    c.resize(640, 360);
    ui::draw_player(ui, c, np);
    const uint8_t* p = c.pixel(uint32_t(menu.position.x + menu.size.x / 2), uint32_t(menu.position.y + 4));
    EXPECT_NE(p[0], Canvas::clear_color.r);
}

TEST(DrawPlayer, EveryStateDrawsOverHostileRecords) {
    UiState ui(false);
    for (auto state : {PlaybackState::Idle, PlaybackState::Opening, PlaybackState::Paused, PlaybackState::Buffering,
                       PlaybackState::Playing, PlaybackState::Ended, PlaybackState::Failed}) {
        for (auto [w, h] : {std::pair{1u, 1u}, std::pair{320u, 180u}}) {
            NowPlaying np = test::snapshot(state);
            np.title = std::string(10'000, 't');
            np.chapters = {{"x", -5}, {"y", INT64_MAX}};
            np.loop_a = INT64_MIN;
            np.loop_b = INT64_MAX;
            np.cue_text = std::string(4096, 'z');
            // Every state but Playing gets video, and Playing gets none, so both the disc and the
            // badge paths run.
            np.has_video = state != PlaybackState::Playing;
            np.picture_size = {1, 65535};
            ui.toast = std::string(1 << 20, 'm');
            ui.set_viewport(w, h, 1);
            ui.hover = hit::SeekBar{};
            ui.hover_preview = 2.0f;
            Canvas c;
            c.resize(w, h);
            ui::draw_player(ui, c, np);
        }
    }
}

}  // namespace
}  // namespace slx
