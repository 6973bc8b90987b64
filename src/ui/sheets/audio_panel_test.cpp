/*
 * Tests the audio panel with gtest: layout rectangles against hand-worked numbers for two windows
 * at two scales, slider maths, keyboard, pointer and scroll input through handle_input, the
 * explanation text, tooltip timing and drawing. The Panel fixture opens the sheet in either mode
 * and sends events with a clock that moves 1000 per event. Its NowPlaying snapshot is edited by
 * hand between events, because the panel only emits commands and never applies them.
 */
#include "ui/sheets/audio_panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "ui/kit/paint_kit_impl.hpp"
#include "ui/player/input_test_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

using audio_panel::PanelItem;
using I = PanelItem;

// Compares each field with EXPECT_FLOAT_EQ, so a failure names the field that is wrong.
void expect_rect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

// One window size and scale, with the expected panel, the first and last row tops and a few
// rectangles.
struct PanelLayoutCase {
    uint32_t w, h;
    float s;
    Rect panel;
    float r0, r5;
    Rect crossfade_switch, length_track, level, done, close;
};

TEST(AudioPanelLayout, RectanglesFollowTheWindowAndScale) {
    // At 1280x720 and scale 1 the width clamps to 480, giving a panel at (400,100), r0 = 100+76 =
    // 176, and the switch at xr-48 = 852-48 = 804. At 400x300 the width is 368 and y holds at the
    // floor of 8. At scale 2 the 1280 window gives 960 wide at (160,16), and the 400x300 window
    // gives 280*2 = 560 wide at x 0; both panels are 1040 tall, taller than the window.
    const PanelLayoutCase cases[] = {
        {1280,
         720,
         1,
         {400, 100, 480, 520},
         176,
         552,
         {804, 194, 48, 28},
         {428, 288, 424, 6},
         {676, 482, 176, 38},
         {740, 552, 112, 42},
         {828, 118, 36, 36}},
        {400,
         300,
         1,
         {16, 8, 368, 520},
         84,
         460,
         {308, 102, 48, 28},
         {44, 196, 312, 6},
         {180, 390, 176, 38},
         {244, 460, 112, 42},
         {332, 26, 36, 36}},
        {1280,
         720,
         2,
         {160, 16, 960, 1040},
         168,
         920,
         {968, 204, 96, 56},
         {216, 392, 848, 12},
         {712, 780, 352, 76},
         {840, 920, 224, 84},
         {1016, 52, 72, 72}},
        {400,
         300,
         2,
         {0, 16, 560, 1040},
         168,
         920,
         {408, 204, 96, 56},
         {56, 392, 448, 12},
         {152, 780, 352, 76},
         {280, 920, 224, 84},
         {456, 52, 72, 72}},
    };
    for (const PanelLayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " s=" << c.s);
        UiState ui(false);
        ui.set_viewport(c.w, c.h, c.s);
        ui.open_audio_panel();
        const auto l = audio_panel::layout(ui);
        expect_rect(l.panel, c.panel.x, c.panel.y, c.panel.width, c.panel.height);
        EXPECT_FLOAT_EQ(l.r0, c.r0);
        EXPECT_FLOAT_EQ(l.r5, c.r5);
        // The fixed gaps are checked at every scale, not only through r5.
        EXPECT_FLOAT_EQ(l.r5 - l.r4, 84 * c.s);
        EXPECT_FLOAT_EQ(l.sep - l.r1, 74 * c.s);
        expect_rect(l.find(I::CrossfadeSwitch)->inner, c.crossfade_switch.x, c.crossfade_switch.y,
                    c.crossfade_switch.width, c.crossfade_switch.height);
        const Rect& t = c.length_track;
        expect_rect(l.find(I::CrossfadeLength)->inner, t.x, t.y, t.width, t.height);
        expect_rect(l.find(I::LevelMode)->rect, c.level.x, c.level.y, c.level.width, c.level.height);
        expect_rect(l.find(I::Done)->rect, c.done.x, c.done.y, c.done.width, c.done.height);
        expect_rect(l.close_box, c.close.x, c.close.y, c.close.width, c.close.height);
        // Back exists only after reopening from Settings, 16 units below the panel top at x0.
        EXPECT_EQ(l.find(I::Back), nullptr);
        ui.open_audio_panel_from_settings();
        const auto with_back = audio_panel::layout(ui);
        ASSERT_NE(with_back.find(I::Back), nullptr);
        expect_rect(with_back.find(I::Back)->rect, l.x0, l.panel.y + 16 * c.s, 84 * c.s, 32 * c.s);
    }
}

// Uses UiState's default viewport; every probe is placed relative to a track, so the window size
// does not matter.
TEST(AudioPanelLayout, SliderValuesAndSteps) {
    UiState ui(false);
    ui.open_audio_panel();
    const auto l = audio_panel::layout(ui);
    const Rect track = l.find(I::CrossfadeLength)->inner;
    // Points left and right of the track clamp to 2 and 10, and the midpoint gives 6.
    EXPECT_EQ(audio_panel::slider_value(I::CrossfadeLength, l, track.x - 50), 2);
    EXPECT_EQ(audio_panel::slider_value(I::CrossfadeLength, l, track.x + track.width / 2), 6);
    EXPECT_EQ(audio_panel::slider_value(I::CrossfadeLength, l, track.x + track.width * 2), 10);
    // 1/16 of the way is half a step: rounded away from zero.
    EXPECT_EQ(audio_panel::slider_value(I::CrossfadeLength, l, track.x + track.width / 16), 3);
    const Rect target = l.find(I::Target)->inner;
    EXPECT_EQ(audio_panel::slider_value(I::Target, l, target.x), -23);
    EXPECT_EQ(audio_panel::slider_value(I::Target, l, target.x + target.width), -10);
    // The first call is held at the top; the out-of-range 255 and -128 return to the nearest end.
    EXPECT_EQ(audio_panel::step(10, 1, 2, 10), 10);
    EXPECT_EQ(audio_panel::step(255, -1, 2, 10), 10);
    EXPECT_EQ(audio_panel::step(-128, 1, -23, -10), -23);
    EXPECT_EQ(audio_panel::item_at(l, track.x + 1, track.y + 1), I::CrossfadeLength);
    // The panel's top-left corner lies above every row and left of the close box, so it hits no
    // item.
    EXPECT_EQ(audio_panel::item_at(l, l.panel.x + 1, l.panel.y + 1), std::nullopt);
}

struct Panel {
    UiState ui{false};
    NowPlaying np = test::snapshot(PlaybackState::Paused);
    int64_t t = 1'000'000;

    // Mode 1 opens from Settings, with the Back button; any other value opens the panel plainly.
    explicit Panel(uint8_t mode = 0) {
        if (mode == 1) {
            ui.open_audio_panel_from_settings();
        } else {
            ui.open_audio_panel();
        }
    }
    // Each event is 1000 later than the one before, so no two events share a time.
    std::vector<Command> send(const UiEvent& e) { return audio_panel::handle_input(ui, e, t += 1000, np); }
    std::vector<Command> key(Key::Kind kind, Modifiers m = {}) { return send(test::key_press(Key(kind), m)); }
    Rect rect(I item) { return audio_panel::layout(ui).find(item)->rect; }
    Rect inner(I item) { return audio_panel::layout(ui).find(item)->inner; }
};

using Cmds = std::vector<Command>;
using KeyKind = Key::Kind;

// Row 1 is the length slider. At 10, Right and End change nothing. The snapshot still says 10
// after Home, so Left steps from 10 to 9.
TEST(AudioPanelInput, LengthAtTheTopMovesOnlyDown) {
    Panel p;
    p.np.crossfade_secs = 10;
    p.ui.panel_focus = 1;
    EXPECT_EQ(p.key(KeyKind::ArrowRight), Cmds{});
    EXPECT_EQ(p.key(KeyKind::End), Cmds{});
    EXPECT_EQ(p.key(KeyKind::Home), Cmds{cmd::SetCrossfadeSecs{2}});
    EXPECT_EQ(p.key(KeyKind::ArrowLeft), Cmds{cmd::SetCrossfadeSecs{9}});
    EXPECT_EQ(p.key(KeyKind::Space), Cmds{});  // a slider row has nothing to press
    EXPECT_EQ(p.key(KeyKind::Enter), Cmds{});
}

// Focus is on the target, but scrolling follows hover, so a move over its rect comes first. Scroll
// -40 steps up to -22. The snapshot still says -23, so scroll 40 would reach -24, is clamped back
// to -23 and emits nothing.
TEST(AudioPanelInput, TargetAtTheBottomScrollsUp) {
    Panel p;
    p.np.target_lufs = -23;
    p.ui.panel_focus = 3;
    EXPECT_EQ(p.key(KeyKind::ArrowLeft), Cmds{});
    const Rect r = p.rect(I::Target);
    p.send(test::move(r.x + 10, r.y + 10));
    EXPECT_EQ(p.ui.panel_hover, 3);
    EXPECT_EQ(p.send(test::scroll(-40)), Cmds{cmd::SetTargetLufs{-22}});
    EXPECT_EQ(p.send(test::scroll(40)), Cmds{});  // already at the bottom
    EXPECT_EQ(p.send(test::scroll(0)), Cmds{});
    EXPECT_EQ(p.send(test::scroll(NAN)), Cmds{});
}

// A press on the track's left end sets 2, starts the drag and focuses row 1, and the midpoint
// gives 6. Once the snapshot says 6, a move 2 pixels over and 200 down still maps to 6, since y is
// ignored while dragging. After release, moves set nothing.
TEST(AudioPanelInput, PressAndDragAlongTheTrack) {
    Panel p;
    const Rect track = p.inner(I::CrossfadeLength);
    const float y = track.y + 3;
    EXPECT_EQ(p.send(test::press(track.x, y)), Cmds{cmd::SetCrossfadeSecs{2}});
    EXPECT_EQ(p.ui.panel_drag, 1);
    EXPECT_EQ(p.ui.panel_focus, 1);
    EXPECT_EQ(p.send(test::move(track.x + track.width / 2, y)), Cmds{cmd::SetCrossfadeSecs{6}});
    p.np.crossfade_secs = 6;
    EXPECT_EQ(p.send(test::move(track.x + track.width / 2 + 2, y + 200)), Cmds{});  // the same value
    p.send(test::release(0, 0));
    EXPECT_EQ(p.ui.panel_drag, audio_panel::none);
    EXPECT_EQ(p.send(test::move(track.x, y)), Cmds{});
}

// Dimmed rows still emit. Right on the target gives -13, so the fixture snapshot's target is -14.
TEST(AudioPanelInput, DimmedRowsStillReact) {
    Panel p;
    p.np.auto_level = false;
    p.ui.panel_focus = 3;
    EXPECT_EQ(p.key(KeyKind::ArrowRight), Cmds{cmd::SetTargetLufs{-13}});
    p.ui.panel_focus = 4;
    EXPECT_EQ(p.key(KeyKind::ArrowRight), Cmds{cmd::SetLevelMode{1}});
}

// Down from Done wraps to 0, Tab does the same, Shift+Tab goes from 0 back to 5, and Up from 5
// gives 4.
TEST(AudioPanelInput, FocusWrapsBetweenDoneAndTheFirstSwitch) {
    Panel p;
    p.ui.panel_focus = 5;
    p.key(KeyKind::ArrowDown);
    EXPECT_EQ(p.ui.panel_focus, 0);
    p.ui.panel_focus = 5;
    p.send(test::named_press("Tab"));
    EXPECT_EQ(p.ui.panel_focus, 0);
    p.send(test::named_press("Tab", test::shift()));
    EXPECT_EQ(p.ui.panel_focus, 5);
    p.key(KeyKind::ArrowUp);
    EXPECT_EQ(p.ui.panel_focus, 4);
}

// In mode 0 Escape closes with no command. In mode 1 each of the three keys goes back to Settings.
TEST(AudioPanelInput, EscapeClosesOrGoesBackToSettings) {
    struct Case {
        uint8_t mode;
        UiEvent event;
        Cmds expected;
    };
    const Case cases[] = {
        {0, test::key_press(Key(KeyKind::Escape)), {}},
        {1, test::key_press(Key(KeyKind::Escape)), {cmd::BackToSettings{}}},
        {1, test::key_press(Key(KeyKind::ArrowLeft), {.alt = true}), {cmd::BackToSettings{}}},
        {1, test::named_press("Backspace"), {cmd::BackToSettings{}}},
    };
    for (const Case& c : cases) {
        Panel p(c.mode);
        EXPECT_EQ(p.send(c.event), c.expected);
        EXPECT_EQ(p.ui.panel_mode, PanelMode::Closed);
    }
    // Backspace is not a back key in plain mode, so it is ignored and the panel stays Open.
    Panel zero;
    EXPECT_EQ(zero.send(test::named_press("Backspace")), Cmds{});
    EXPECT_EQ(zero.ui.panel_mode, PanelMode::Open);
}

TEST(AudioPanelInput, PressesOnTheSheetAndOutsideIt) {
    Panel p(1);
    const auto l = audio_panel::layout(p.ui);
    // Just below the separator at panel.x+4 is inside the sheet but outside every entry, since
    // rows start at x+8, so nothing happens.
    EXPECT_EQ(p.send(test::press(l.panel.x + 4, l.sep + 4)), Cmds{});
    EXPECT_EQ(p.ui.panel_mode, PanelMode::OpenWithBack);
    EXPECT_EQ(p.send(test::press(l.panel.x + 4, l.sep + 4, 1)), Cmds{});
    const Rect sw = p.inner(I::CrossfadeSwitch);
    // The switch press toggles from the snapshot's off. The level control's midpoint counts as the
    // right half, so it picks Album.
    EXPECT_EQ(p.send(test::press(sw.x + 2, sw.y + 2)), Cmds{cmd::SetCrossfade{true}});
    const Rect level = p.inner(I::LevelMode);
    EXPECT_EQ(p.send(test::press(level.x + level.width / 2, level.y + 2)), Cmds{cmd::SetLevelMode{1}});
    EXPECT_EQ(p.send(test::press(level.x + 2, level.y + 2)), Cmds{});  // already Track
    const Rect back = p.rect(I::Back);
    EXPECT_EQ(p.send(test::press(back.x + 2, back.y + 2)), Cmds{cmd::BackToSettings{}});
    EXPECT_EQ(p.ui.panel_mode, PanelMode::Closed);

    // A press outside the sheet, on the close box or on Done closes it without a command.
    Panel outside;
    EXPECT_EQ(outside.send(test::press(2, 2)), Cmds{});
    EXPECT_EQ(outside.ui.panel_mode, PanelMode::Closed);
    Panel close_box;
    const Rect cb = audio_panel::layout(close_box.ui).close_box;
    close_box.send(test::press(cb.x + 1, cb.y + 1));
    EXPECT_EQ(close_box.ui.panel_mode, PanelMode::Closed);
    Panel done;
    const Rect d = done.rect(I::Done);
    EXPECT_EQ(done.send(test::press(d.x + 1, d.y + 1)), Cmds{});
    EXPECT_EQ(done.ui.panel_mode, PanelMode::Closed);
}

// On the level mode, Left and Right emit only when they would change it, while Space flips it. On
// row 0, Left does nothing because crossfade is off. On Done, Right does nothing and Enter closes.
TEST(AudioPanelInput, LevelModeKeysOnlyWhenDifferent) {
    Panel p;
    p.ui.panel_focus = 4;
    EXPECT_EQ(p.key(KeyKind::ArrowLeft), Cmds{});
    EXPECT_EQ(p.key(KeyKind::ArrowRight), Cmds{cmd::SetLevelMode{1}});
    p.np.level_mode = 1;
    EXPECT_EQ(p.key(KeyKind::ArrowRight), Cmds{});
    EXPECT_EQ(p.key(KeyKind::ArrowLeft), Cmds{cmd::SetLevelMode{0}});
    EXPECT_EQ(p.key(KeyKind::Space), Cmds{cmd::SetLevelMode{0}});
    p.ui.panel_focus = 0;
    EXPECT_EQ(p.key(KeyKind::ArrowLeft), Cmds{});
    EXPECT_EQ(p.key(KeyKind::Enter), Cmds{cmd::SetCrossfade{true}});
    p.ui.panel_focus = 5;
    EXPECT_EQ(p.key(KeyKind::ArrowRight), Cmds{});
    EXPECT_EQ(p.key(KeyKind::Enter), Cmds{});
    EXPECT_EQ(p.ui.panel_mode, PanelMode::Closed);
}

// Each stored value is out of range, so every step clamps to the nearest end: 255+1 and 0-1 give
// 10 and 2, and -128-1 and 127+1 give -23 and -10.
TEST(AudioPanelInput, StoredValuesOutOfRangeComeBackInside) {
    Panel p;
    p.np.crossfade_secs = 255;
    p.np.target_lufs = -128;
    p.ui.panel_focus = 1;
    EXPECT_EQ(p.key(KeyKind::ArrowRight), Cmds{cmd::SetCrossfadeSecs{10}});
    p.np.crossfade_secs = 0;
    EXPECT_EQ(p.key(KeyKind::ArrowLeft), Cmds{cmd::SetCrossfadeSecs{2}});
    p.ui.panel_focus = 3;
    EXPECT_EQ(p.key(KeyKind::ArrowLeft), Cmds{cmd::SetTargetLufs{-23}});
    p.np.target_lufs = 127;
    EXPECT_EQ(p.key(KeyKind::ArrowRight), Cmds{cmd::SetTargetLufs{-10}});
}

// Gains show a sign and one decimal, and missing or non-finite gains show the measuring text. With
// auto-level off, the gain is not looked at.
TEST(AudioPanelText, Explanation) {
    NowPlaying np;
    np.auto_level = true;
    const std::pair<std::optional<float>, const char*> cases[] = {
        {-3.0f, "Now -3.0 dB"},          {0.5f, "Now +0.5 dB"},
        {2.5f, "Now +2.5 dB"},           {std::nullopt, "Measured as songs play"},
        {NAN, "Measured as songs play"}, {INFINITY, "Measured as songs play"},
    };
    for (const auto& [gain, text] : cases) {
        np.level_gain_db = gain;
        EXPECT_EQ(audio_panel::explanation(np), text);
    }
    np.auto_level = false;
    EXPECT_EQ(audio_panel::explanation(np), "Songs play at their own level");
}

// Rows 0 to 5 are reached by visible keyboard focus and Back only by hover. The later ticks are
// 449,999 and 450,000 after the first, so the hint appears only at the last one, and only with
// tooltips on. The anchor is the entry's pointer rect.
TEST(AudioPanelText, TooltipsAfterTheirDelay) {
    const std::pair<const char*, const char*> expected[] = {
        {"Fade the end of a song into the start of the next one. Gapless albums are left alone.", "Space"},
        {"How long the fade lasts, 2 to 10 seconds. Left and Right change it.", "Left / Right"},
        {"Even out the loudness between songs, aiming at the level below.", "Space"},
        {"The loudness the automatic level aims at, in LUFS. Left and Right change it.", "Left / Right"},
        {"Level every song on its own, or whole albums so quiet and loud passages keep their balance.", "Space"},
        {"Close the audio settings.", "Esc"},
        {"Back to Settings.", "Esc / Backspace"},
    };
    for (uint8_t item = 0; item < 7; ++item) {
        for (bool enabled : {true, false}) {
            SCOPED_TRACE(testing::Message() << "item " << int(item) << " tooltips " << enabled);
            UiState ui(false);
            ui.tooltips_enabled = enabled;
            ui.open_audio_panel_from_settings();
            const NowPlaying np;
            if (item < 6) {
                ui.focus_visible = true;
                ui.panel_focus = item;
            } else {
                ui.panel_hover = item;
            }
            ui.tick(1'000'000, np);
            EXPECT_FALSE(audio_panel::tooltip(ui));
            ui.tick(1'449'999, np);
            EXPECT_FALSE(audio_panel::tooltip(ui));
            // tick is expected to report true at the delay exactly when tooltips are enabled.
            EXPECT_EQ(ui.tick(1'450'000, np), enabled);
            const auto tip = audio_panel::tooltip(ui);
            ASSERT_EQ(tip.has_value(), enabled);
            if (!enabled) continue;
            EXPECT_EQ(tip->text, expected[item].first);
            EXPECT_EQ(tip->key_hint, expected[item].second);
            const Rect r = audio_panel::layout(ui).find(PanelItem(item))->rect;
            EXPECT_FLOAT_EQ(tip->anchor.x, r.x);
            EXPECT_FLOAT_EQ(tip->anchor.y, r.y);
        }
    }
}

// A closed panel leaves the canvas untouched. The open panel is then drawn with out-of-range
// lengths and targets, a NaN gain and level_mode 7, once with each row focused, and must change
// pixels.
TEST(AudioPanelDraw, ClosedDrawsNothingAndOddValuesDrawInside) {
    UiState ui(false);
    ui.set_viewport(320, 200, 1);
    Canvas canvas;
    canvas.resize(320, 200);
    const std::vector<uint8_t> before(canvas.pixels().begin(), canvas.pixels().end());
    NowPlaying np;
    audio_panel::draw(ui, canvas, np);
    EXPECT_TRUE(std::ranges::equal(canvas.pixels(), before));
    ui.open_audio_panel_from_settings();
    np.crossfade_secs = 255;
    np.target_lufs = -128;
    np.level_mode = 7;
    np.level_gain_db = NAN;
    ui.focus_visible = true;
    for (uint8_t f = 0; f < 6; ++f) {
        ui.panel_focus = f;
        audio_panel::draw(ui, canvas, np);
    }
    EXPECT_FALSE(std::ranges::equal(canvas.pixels(), before));
}

// The focus ring is drawn last, over the focused row: the panel with the
// focus shown equals the panel without it with the ring drawn on top.
TEST(AudioPanelDraw, TheFocusRingGoesOverTheFocusedRow) {
    NowPlaying np;
    np.crossfade = true;
    np.crossfade_secs = 6;
    // Rows 0, 1 and 4 cover a switch, a slider and the level control. Row 1's ring goes on the
    // pointer rect and the others on the inner rect with the last flag true, matching draw. The
    // pixel comparison relies on two draws of the same state giving the same pixels.
    for (uint8_t row : {uint8_t(0), uint8_t(1), uint8_t(4)}) {
        const auto draw = [&](bool shown) {
            UiState ui(false);
            ui.set_viewport(640, 600, 1);
            ui.open_audio_panel();
            ui.panel_focus = row;
            ui.focus_visible = shown;
            Canvas c;
            c.resize(640, 600);
            audio_panel::draw(ui, c, np);
            return std::pair{c, *audio_panel::layout(ui).find(PanelItem(row))};
        };
        const auto [focused, entry] = draw(true);
        auto [plain, same_entry] = draw(false);
        if (row == 1) {
            ui::kit::focus_ring(plain, entry.rect, 1, 1, false);
        } else {
            ui::kit::focus_ring(plain, entry.inner, 1, 1, true);
        }
        EXPECT_TRUE(std::ranges::equal(focused.pixels(), plain.pixels())) << int(row);
    }
}

}  // namespace
}  // namespace slx
