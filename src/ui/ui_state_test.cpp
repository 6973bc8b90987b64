/*
 * Tests UiState's starting record, the font-source reset, viewport clamping and change detection,
 * the speed ladder and the help and panel openers. Most cases drive tick at steady frame steps
 * through the ticks helper and count its true answers. Each count fixes exactly how many frames
 * repaint while the control bar fades, a message expires, a hint appears, a spinner turns or the
 * library face animates.
 */
#include "ui/ui_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/player/input_test_impl.hpp"

namespace slx {
namespace {

using test::snapshot;

TEST(UiState, StartsAtItsInitialValues) {
    const UiState ui(true);
    EXPECT_TRUE(ui.reduce_motion);
    EXPECT_EQ(ui.viewport_width, 1280u);
    EXPECT_EQ(ui.viewport_height, 720u);
    EXPECT_EQ(ui.scale, 1.0f);
    EXPECT_EQ(ui.controls_visibility, 1.0f);
    EXPECT_EQ(ui.drag, DragState::None);
    EXPECT_EQ(ui.hover, HitTarget(hit::Nothing{}));
    EXPECT_FALSE(ui.pressed);
    EXPECT_EQ(ui.help_state, help::HelpState::Closed);
    EXPECT_EQ(ui.panel_mode, PanelMode::Closed);
    EXPECT_EQ(ui.panel_hover, 255);
    EXPECT_EQ(ui.panel_drag, 255);
    EXPECT_TRUE(ui.tooltips_enabled);
    EXPECT_TRUE(ui.window_focused);
    EXPECT_TRUE(ui.redraw);
    EXPECT_FALSE(ui.toast);
    EXPECT_TRUE(ui.menus.empty());
}

// A font source that never finds a character and counts each request through the caller's counter.
class NoFaces final : public FontLoader {
public:
    explicit NoFaces(int* calls) : calls_(calls) {}
    std::optional<FallbackFont> load(char32_t) override {
        ++*calls_;
        return std::nullopt;
    }

private:
    int* calls_;
};

// Asking at two sizes still makes one request to the new source, so a miss is remembered for the
// character across sizes.
TEST(UiState, ResetCachesAsksTheNewSourceForMissingCharacters) {
    UiState ui(false);
    EXPECT_FALSE(ui.caches.fonts.glyph(0, U'漢', 14).found);
    int calls = 0;
    ui.reset_caches(std::make_unique<NoFaces>(&calls));
    EXPECT_FALSE(ui.caches.fonts.glyph(0, U'漢', 14).found);
    EXPECT_FALSE(ui.caches.fonts.glyph(0, U'漢', 20).found);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ui.caches.fonts.glyph(0, U'A', 14).found);
}

TEST(SetViewport, KeepsSizeAndScaleUsable) {
    struct Case {
        uint32_t width, height;
        float scale;
        uint32_t stored_width, stored_height;
        float stored_scale;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Each case uses a fresh state: 0 becomes 1; a scale below 0.5, NaN, zero, negative or
    // infinite becomes 0.5; a large finite scale such as 1e30 is kept.
    const Case cases[] = {
        {0, 0, 1.0f, 1, 1, 1.0f},        {65535, 65535, 1.0f, 65535, 65535, 1.0f}, {800, 600, 0.3f, 800, 600, 0.5f},
        {800, 600, NAN, 800, 600, 0.5f}, {800, 600, 0.0f, 800, 600, 0.5f},         {800, 600, -1.0f, 800, 600, 0.5f},
        {800, 600, inf, 800, 600, 0.5f}, {800, 600, 1e30f, 800, 600, 1e30f},       {800, 600, 2.0f, 800, 600, 2.0f},
    };
    for (const Case& c : cases) {
        UiState ui(false);
        ui.set_viewport(c.width, c.height, c.scale);
        EXPECT_EQ(ui.viewport_width, c.stored_width);
        EXPECT_EQ(ui.viewport_height, c.stored_height);
        EXPECT_EQ(ui.scale, c.stored_scale) << c.scale;
    }
}

TEST(SetViewport, AChangeClosesMenusAndRedraws) {
    UiState ui(false);
    ui.redraw = false;
    ui.menus.push_back(Menu{});
    ui.set_viewport(1280, 720, 1.0005f);  // too small a change of scale
    EXPECT_EQ(ui.scale, 1.0f);
    // The 0.0005 difference is under the 0.001 tolerance, so redraw stays false and the menu stays
    // open.
    EXPECT_FALSE(ui.redraw);
    EXPECT_EQ(ui.menus.size(), 1u);
    ui.set_viewport(1280, 720, 1.25f);
    EXPECT_EQ(ui.scale, 1.25f);
    EXPECT_TRUE(ui.redraw);
    EXPECT_TRUE(ui.menus.empty());
}

// The size as given is compared before 0 becomes 1: a window shrunk to
// nothing is a change even while 1 x 1 is stored.
TEST(SetViewport, ZeroSizeAfterOneByOneIsAChange) {
    UiState ui(false);
    // 1 x 1 is stored first, so the later 0 x 0 clamps back to the same stored values.
    ui.set_viewport(1, 1, 1);
    ui.redraw = false;
    ui.menus.push_back(Menu{});
    ui.set_viewport(0, 0, 1);
    EXPECT_EQ(ui.viewport_width, 1u);
    EXPECT_EQ(ui.viewport_height, 1u);
    EXPECT_TRUE(ui.redraw);
    EXPECT_TRUE(ui.menus.empty());
}

TEST(SpeedStep, Ladder) {
    struct Case {
        int8_t steps;
        float current, next;
    };
    // 3.0 is off the ladder and counts as 1.0, so one step gives 1.25. 1.0005 lies within 0.001 of
    // 1.0. Steps of 127 and -128 clamp to the ends. 1e30 with no step gives 1.0.
    const Case cases[] = {
        {1, 4.0f, 4.0f},     {-1, 0.25f, 0.25f}, {1, 3.0f, 1.25f},    {-2, 1.0f, 0.5f}, {1, 1.0f, 1.25f},
        {1, 1.0005f, 1.25f}, {127, 0.25f, 4.0f}, {-128, 4.0f, 0.25f}, {1, NAN, 1.25f},  {0, 1e30f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::speed_step(c.steps, c.current), c.next) << int(c.steps) << " " << c.current;
}

TEST(UiState, HelpAndPanelOpenClosingMenus) {
    UiState ui(false);
    ui.menus.push_back(Menu{});
    ui.help_scroll = 30;
    // Opening help resets its scroll to 0 and closes the menu. A second toggle closes the page.
    ui.toggle_help();
    EXPECT_EQ(ui.help_state, help::HelpState::Idle);
    EXPECT_EQ(ui.help_scroll, 0);
    EXPECT_TRUE(ui.menus.empty());
    ui.toggle_help();
    EXPECT_EQ(ui.help_state, help::HelpState::Closed);

    ui.menus.push_back(Menu{});
    ui.panel_focus = 3;
    ui.panel_hover = 1;
    // Focus goes back to 0 and hover back to 255.
    ui.open_audio_panel();
    EXPECT_EQ(ui.panel_mode, PanelMode::Open);
    EXPECT_EQ(ui.panel_focus, 0);
    EXPECT_EQ(ui.panel_hover, 255);
    EXPECT_TRUE(ui.menus.empty());
    ui.open_audio_panel_from_settings();
    EXPECT_EQ(ui.panel_mode, PanelMode::OpenWithBack);
}

// Ticks every `step` µs from `from` (exclusive) to `to` (inclusive); counts true answers.
int ticks(UiState& ui, const NowPlaying& np, int64_t from, int64_t to, int64_t step) {
    int painted = 0;
    // Each bool answer adds 0 or 1.
    for (int64_t t = from + step; t <= to; t += step) painted += ui.tick(t, np);
    return painted;
}

TEST(Tick, IdleFramesPaintNothing) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Paused);
    EXPECT_TRUE(ui.tick(0, np));  // the first frame's redraw request
    // Paused with no input, 625 frames over 10 s all answer false, and the bar stays fully shown.
    EXPECT_EQ(ticks(ui, np, 0, 10'000'000, 16'000), 0);
    EXPECT_EQ(ui.controls_visibility, 1.0f);
}

TEST(Tick, BarFadesOutAfterTwoAndAHalfSecondsAndComesBack) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    EXPECT_TRUE(ui.tick(1'000'000, np));  // starting to play counts as input
    EXPECT_EQ(ui.last_input, 1'000'000);
    // The bar hides 2.5 s after the last input, at 3.5 s. Every frame up to 3.496 s comes before
    // that and paints nothing.
    EXPECT_EQ(ticks(ui, np, 1'000'000, 3'496'000, 16'000), 0);
    EXPECT_EQ(ui.controls_visibility, 1.0f);

    // 400 ms from 1 to 0, in 25 frames of 16 ms.
    EXPECT_EQ(ticks(ui, np, 3'496'000, 3'696'000, 16'000), 12);
    // Each 16 ms frame takes 16/400 = 0.04 off, so 1 − 12 × 0.04 = 0.52.
    EXPECT_NEAR(ui.controls_visibility, 0.52f, 1e-5);
    EXPECT_EQ(ticks(ui, np, 3'696'000, 3'896'000, 16'000), 12);
    // After 24 frames the bar is at 0.04. Frame 25 reaches 0 and paints.
    EXPECT_TRUE(ui.tick(3'912'000, np));
    EXPECT_NEAR(ui.controls_visibility, 0.0f, 0.001f);
    // Once the bar is fully hidden, the next frame has nothing to paint.
    EXPECT_FALSE(ui.tick(3'928'000, np));

    // A pointer move brings it back over 220 ms.
    ui.handle_event(test::move(100, 100), 3'928'000, np);
    EXPECT_TRUE(ui.tick(3'928'000, np));
    ui.tick(4'038'000, np);
    // 110 ms of the 220 ms fade-in gives half.
    EXPECT_NEAR(ui.controls_visibility, 0.5f, 0.001f);
    ui.tick(4'148'000, np);
    // Another 110 ms finishes the fade-in and holds the bar at exactly 1.
    EXPECT_EQ(ui.controls_visibility, 1.0f);
}

TEST(Tick, LongFramesCountAsTwoHundredMilliseconds) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    ui.tick(0, np);
    ui.tick(2'400'000, np);
    // 2.4 s after the start counts as input, the bar is still within the 2.5 s delay.
    EXPECT_EQ(ui.controls_visibility, 1.0f);
    ui.tick(3'100'000, np);
    // The 700 ms step is capped at 200 ms, so the fade drops by 200/400 to 0.5.
    EXPECT_NEAR(ui.controls_visibility, 0.5f, 1e-6);
}

TEST(Tick, ReducedMotionJumps) {
    UiState ui(true);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    ui.tick(0, np);
    // With reduced motion the bar jumps straight to 0 when the hide delay ends.
    EXPECT_TRUE(ui.tick(2'500'000, np));
    EXPECT_EQ(ui.controls_visibility, 0.0f);
    // A key press restamps the input time, and the next tick jumps the bar back to 1.
    ui.handle_event(test::char_press(U'x'), 2'600'000, np);
    ui.tick(2'600'000, np);
    EXPECT_EQ(ui.controls_visibility, 1.0f);
}

TEST(Tick, PausingBringsTheBarBackAndKeepsIt) {
    UiState ui(false);
    const NowPlaying playing = snapshot(PlaybackState::Playing);
    const NowPlaying paused = snapshot(PlaybackState::Paused);
    ui.tick(0, playing);
    ticks(ui, playing, 0, 5'000'000, 100'000);
    EXPECT_EQ(ui.controls_visibility, 0.0f);
    // Pausing counts as input and stamps last_input. While paused the bar never hides again, even
    // 15 s later.
    EXPECT_TRUE(ui.tick(5'100'000, paused));
    EXPECT_EQ(ui.last_input, 5'100'000);
    ticks(ui, paused, 5'100'000, 20'000'000, 100'000);
    EXPECT_EQ(ui.controls_visibility, 1.0f);
}

TEST(Tick, NothingLoadedKeepsTheLibrarysBar) {
    // With nothing loaded the library face shows, whose bar stays outside the visualizer.
    UiState ui(true);
    ui.tick(0, NowPlaying{});
    EXPECT_EQ(ui.controls_visibility, 1.0f);
}

TEST(Tick, MessageExpiresOnceAndASecondOneRestartsIt) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Paused);
    ui.tick(0, np);
    ui.toast = "Volume 50%";
    ui.toast_expiry = 1'000'000 + ui_timing::message_lifetime_us;
    // The first message would expire at 2.4 s, but it is replaced at 2 s before then, so no frame
    // paints.
    EXPECT_EQ(ticks(ui, np, 0, 2'000'000, 16'000), 0);
    ui.toast = "Volume 55%";  // shown again at 2 s
    ui.toast_expiry = 2'000'000 + ui_timing::message_lifetime_us;
    // The replacement expires at 3.4 s. The frames up to 3.392 s do not reach that, so the message
    // stays and nothing paints.
    EXPECT_EQ(ticks(ui, np, 2'000'000, 3'392'000, 16'000), 0);
    EXPECT_TRUE(ui.toast);
    // The first frame past 3.4 s removes the message and paints once. After that, frames are quiet
    // again.
    EXPECT_TRUE(ui.tick(3'408'000, np));
    EXPECT_FALSE(ui.toast);
    EXPECT_EQ(ticks(ui, np, 3'408'000, 5'000'000, 16'000), 0);
}

TEST(Tick, HoveredControlPaintsAroundTheHintDelayOnly) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Paused);
    ui.tick(0, np);
    ui.hover = hit::Control{ControlKind::Mute};
    ui.hover_time = 0;
    // Paints cluster around the 450 ms hint delay. Frames before and after that window ask for
    // none, even 10 s later.
    int before = ticks(ui, np, 0, 432'000, 16'000);
    int around = ticks(ui, np, 432'000, 528'000, 16'000);
    int after = ticks(ui, np, 528'000, 10'528'000, 16'000);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(around, 4);  // ages 464 … 512 ms
    EXPECT_EQ(after, 0);

    // With hints off, restarting the hover time produces no paints at all.
    ui.tooltips_enabled = false;
    ui.hover_time = 10'528'000;
    EXPECT_EQ(ticks(ui, np, 10'528'000, 12'000'000, 16'000), 0);
}

TEST(Tick, SpinnerStatesPaintEveryFrameUnlessReducedMotion) {
    for (PlaybackState state : {PlaybackState::Opening, PlaybackState::Buffering}) {
        UiState ui(false);
        const NowPlaying np = snapshot(state);
        ui.tick(0, np);
        // With motion allowed, every one of the 100 frames in 1.6 s paints while the spinner
        // turns. The reduced-motion state paints none.
        EXPECT_EQ(ticks(ui, np, 0, 1'600'000, 16'000), 100);
        UiState still(true);
        still.tick(0, np);
        EXPECT_EQ(ticks(still, np, 0, 1'600'000, 16'000), 0);
    }
}

TEST(Tick, AnyTimeIsSafe) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    // Extreme times in both directions, including a jump from the maximum to the minimum, must
    // keep visibility within 0 to 1.
    for (int64_t t : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), int64_t(0),
                      std::numeric_limits<int64_t>::max()}) {
        ui.tick(t, np);
        EXPECT_GE(ui.controls_visibility, 0.0f);
        EXPECT_LE(ui.controls_visibility, 1.0f);
    }
}

TEST(Tick, TheLibraryFaceAsksForMarksAndTheCaret) {
    UiState ui(false);
    ui.lib.face = LibFace::Library;
    const NowPlaying np = snapshot(PlaybackState::Playing);
    ui.tick(0, np);
    // Moving playing marks: a frame every 120 ms.
    ui.lib.list_animating = true;
    // The tick runs every 10 ms, but 1.2 s at 120 ms per mark frame gives only 10 paints.
    EXPECT_EQ(ticks(ui, np, 0, 1'200'000, 10'000), 10);
    ui.lib.list_animating = false;
    EXPECT_EQ(ticks(ui, np, 1'200'000, 2'000'000, 10'000), 0);
    // The caret blinks every 530 ms while the search field has the keys.
    ui.lib.focus = LibFocus::SearchField;
    // Five caret half periods of 530 ms give five paints.
    EXPECT_EQ(ticks(ui, np, 2'000'000, 2'000'000 + 5 * 530'000, 10'000), 5);
}

TEST(Tick, OnlyTheVisualizerLetsTheLibraryBarFade) {
    for (const LibSection section : {LibSection::Albums, LibSection::Visualizer}) {
        UiState ui(true);
        ui.lib.face = LibFace::Library;
        ui.lib.section = section;
        const NowPlaying np = snapshot(PlaybackState::Playing);
        ui.tick(0, np);
        ui.tick(3'000'000, np);
        // With reduced motion, 3 s of playing hides the bar only in the visualizer section.
        EXPECT_EQ(ui.controls_visibility, section == LibSection::Visualizer ? 0.0f : 1.0f);
    }
}

}  // namespace
}  // namespace slx
