/*
 * Tests of UiState input handling on the player screen: key presses, pointer presses and drags,
 * scrolling and window events. Each test passes events to handle_event with a time and a
 * NowPlaying snapshot, then checks the returned commands or the fields the event changed. Script
 * delivers timed events in order and collects all returned commands in one list. This lets a drag
 * or a double click be asserted as a single sequence. Coordinates come from the layout returned by
 * ui.controls(np), so the tests follow the layout rather than fixed pixels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/player/input_test_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

using K = ControlKind;
using test::Script;
using test::snapshot;
using Commands = std::vector<Command>;

// Looks up the rectangle of a control in the layout built for np. The control kind must be present
// in that layout.
Rect rect_of(UiState& ui, const NowPlaying& np, ControlKind kind) { return ui.controls(np).find(kind)->rect; }

// Repeated presses pass for step commands (seek, speed, frame, volume) and are dropped for
// toggles. So of the three 'm' presses only the first mutes, and the repeated Space does nothing.
TEST(PlayerKeys, RepeatsPassOnlyForStepCommands) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    Script s{ui, np, {}};
    s.at(0, test::key_press(Key(Key::Kind::ArrowRight)));
    s.at(500'000, test::key_press(Key(Key::Kind::ArrowRight), {}, true));
    s.at(530'000, test::key_press(Key(Key::Kind::ArrowRight), {}, true));
    s.at(1'000'000, test::char_press(U'm'));
    s.at(1'500'000, test::char_press(U'm', {}, true));
    s.at(1'530'000, test::char_press(U'm', {}, true));
    s.at(2'000'000, test::char_press(U']'));
    s.at(2'500'000, test::char_press(U']', {}, true));
    s.at(3'000'000, test::char_press(U'.', {}, true));
    s.at(3'100'000, test::key_press(Key(Key::Kind::ArrowUp), {}, true));
    s.at(3'200'000, test::key_press(Key(Key::Kind::Space), {}, true));
    EXPECT_EQ(s.commands, (Commands{cmd::SeekBy{5000}, cmd::SeekBy{5000}, cmd::SeekBy{5000}, cmd::ToggleMute{},
                                    cmd::SpeedStep{1}, cmd::SpeedStep{1}, cmd::FrameStep{1}, cmd::VolumeStep{5}}));
}

// Ctrl+Q gives Quit only once the snapshot sets quit_offered.
TEST(PlayerKeys, QuitOnlyWhenOffered) {
    UiState ui(false);
    NowPlaying np = snapshot(PlaybackState::Playing);
    EXPECT_EQ(ui.handle_event(test::char_press(U'q', test::ctrl()), 0, np), Commands{});
    np.offer_state.quit_offered = 1;
    EXPECT_EQ(ui.handle_event(test::char_press(U'q', test::ctrl()), 0, np), Commands{cmd::Quit{}});
    // An open menu takes every other key, but quitting still quits.
    ui.open_player_menu(np);
    EXPECT_EQ(ui.handle_event(test::char_press(U'q', test::ctrl()), 0, np), Commands{cmd::Quit{}});
}

TEST(PlayerKeys, EnterAndEscape) {
    UiState ui(false);
    const NowPlaying empty;
    NowPlaying loaded = snapshot(PlaybackState::Playing);
    const UiEvent enter = test::key_press(Key(Key::Kind::Enter));
    const UiEvent escape = test::key_press(Key(Key::Kind::Escape));
    // With nothing loaded, Enter asks for a file. With media loaded and no focused control, Enter
    // does nothing, and Escape does nothing unless the player is fullscreen.
    EXPECT_EQ(ui.handle_event(enter, 0, empty), Commands{cmd::OpenFile{}});
    EXPECT_EQ(ui.handle_event(enter, 0, loaded), Commands{});
    EXPECT_EQ(ui.handle_event(escape, 0, loaded), Commands{});

    loaded.fullscreen = true;
    EXPECT_EQ(ui.handle_event(escape, 0, loaded), Commands{cmd::ToggleFullscreen{}});

    // With a focused control, Enter activates it and Escape only clears the focus.
    ui.handle_event(test::named_press("Tab"), 0, loaded);
    // Two forward Tab presses land the focus on Back10 and make the focus ring visible.
    ui.handle_event(test::named_press("Tab"), 0, loaded);
    EXPECT_EQ(ui.focus, K::Back10);
    EXPECT_TRUE(ui.focus_visible);
    EXPECT_EQ(ui.handle_event(enter, 0, loaded), Commands{cmd::SeekBy{-10000}});
    EXPECT_EQ(ui.handle_event(escape, 0, loaded), Commands{});
    EXPECT_FALSE(ui.focus);
    // The first Escape only cleared the focus, so this second Escape reaches the fullscreen
    // toggle.
    EXPECT_EQ(ui.handle_event(escape, 0, loaded), Commands{cmd::ToggleFullscreen{}});
}

TEST(PlayerKeys, NamedKeys) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    EXPECT_EQ(ui.handle_event(test::named_press("PageDown"), 0, np), Commands{cmd::ChapterStep{1}});
    EXPECT_EQ(ui.handle_event(test::named_press("PageUp"), 0, np), Commands{cmd::ChapterStep{-1}});
    // Unknown, empty and 1 MB key names all give no command.
    EXPECT_EQ(ui.handle_event(test::named_press("F1"), 0, np), Commands{});
    EXPECT_EQ(ui.handle_event(test::named_press(""), 0, np), Commands{});
    EXPECT_EQ(ui.handle_event(test::named_press(std::string(1 << 20, 'x')), 0, np), Commands{});
    // Shift+Tab with no focus wraps backwards to the last control, Fullscreen.
    ui.handle_event(test::named_press("Tab", test::shift()), 0, np);
    EXPECT_EQ(ui.focus, K::Fullscreen);
}

TEST(PlayerKeys, AnOpenMenuTakesTheKeys) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    // Even an empty menu takes Space, so Space does not reach play/pause.
    ui.menus.push_back(Menu{});
    EXPECT_EQ(ui.handle_event(test::key_press(Key(Key::Kind::Space)), 0, np), Commands{});
}

// Without a duration, a press on the seek bar starts no drag, and the moves and the release that
// follow send nothing.
TEST(PlayerPointer, SeekBarPressWithoutDurationDoesNothing) {
    UiState ui(false);
    NowPlaying np = snapshot(PlaybackState::Playing);
    np.duration.reset();
    const Rect bar = ui.controls(np).seek_hit;
    Script s{ui, np, {}};
    s.at(0, test::press(640, bar.y + 5));
    s.at(100'000, test::move(700, bar.y + 5));
    s.at(200'000, test::release(700, bar.y + 5));
    EXPECT_EQ(s.commands, Commands{});
    EXPECT_EQ(ui.drag, DragState::None);
}

TEST(PlayerPointer, SeekDragSendsAtMostEveryHundredAndEightyMilliseconds) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    const ControlsLayout l = ui.controls(np);
    const Rect track = l.seek_track;
    const float y = l.seek_hit.y + 5;
    Script s{ui, np, {}};
    s.at(0, test::press(track.x, y));
    EXPECT_EQ(ui.drag, DragState::Seek);
    EXPECT_EQ(ui.seek_preview, 0.0f);
    // Each move goes 16 px further along the track every 16'000, so the drag reaches track.x +
    // t/1000.
    for (int64_t t = 16'000; t <= 1'000'000; t += 16'000) s.at(t, test::move(track.x + float(t) / 1000.0f, y));
    s.at(1'000'000, test::release(track.x + track.width / 2, y));
    ASSERT_EQ(s.commands.size(), 7u);
    EXPECT_EQ(s.commands.front(), Command(cmd::SeekToFraction{0}));
    EXPECT_EQ(s.commands.back(), Command(cmd::SeekToFraction{0.5f}));
    // The press sends fraction 0 at t = 0. After that, a move sends only once 180'000 have passed
    // since the last send. The first move that qualifies is at 192'000, then 372'000 is rounded up
    // to 384'000, then 576'000, 768'000 and 960'000. The move at 1'000'000 comes too soon after
    // 960'000, and the release sends its own fraction, 0.5.
    const float expected[] = {192, 384, 576, 768, 960};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(s.commands[i + 1], Command(cmd::SeekToFraction{expected[i] / track.width})) << i;
    // Releasing ends the drag and clears the preview.
    EXPECT_EQ(ui.drag, DragState::None);
    EXPECT_FALSE(ui.seek_preview);
}

TEST(PlayerPointer, VolumeDragSetsOnEveryMove) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    const ControlsLayout l = ui.controls(np);
    const Rect track = l.volume_track;
    const float y = l.volume_hit->y + 5;
    Script s{ui, np, {}};
    s.at(0, test::press(track.x + 36, y));
    s.at(10'000, test::move(track.x + 54, y));
    s.at(20'000, test::move(track.x + 200, y));
    s.at(30'000, test::release(track.x - 50, y));
    // Every press, move and release sends a volume level, and the level is clamped. The expected
    // values imply a 72-unit track: 36/72 = 0.5 and 54/72 = 0.75. At 200 the level clamps to 1,
    // and at -50 it clamps to 0.
    EXPECT_EQ(s.commands,
              (Commands{cmd::SetVolume{0.5f}, cmd::SetVolume{0.75f}, cmd::SetVolume{1.0f}, cmd::SetVolume{0.0f}}));
}

TEST(PlayerPointer, ClicksOnThePicture) {
    const NowPlaying np = snapshot(PlaybackState::Playing);
    {
        UiState ui(false);
        Script s{ui, np, {}};
        s.at(0, test::press(600, 300));
        s.at(50'000, test::release(600, 300));
        s.at(300'000, test::press(603, 302));
        s.at(300'000, test::release(603, 302));
        // Each click toggles play/pause. A second click 300'000 later and 3 px away also counts as
        // a double click and toggles fullscreen.
        EXPECT_EQ(s.commands, (Commands{cmd::PlayPause{}, cmd::PlayPause{}, cmd::ToggleFullscreen{}}));
    }
    {
        UiState ui(false);
        Script s{ui, np, {}};
        s.at(0, test::press(600, 300));
        s.at(0, test::release(600, 300));
        s.at(400'000, test::press(600, 300));
        s.at(400'000, test::release(600, 300));
        // 400'000 between the clicks is too long for a double click.
        EXPECT_EQ(s.commands, (Commands{cmd::PlayPause{}, cmd::PlayPause{}}));
    }
    {
        UiState ui(false);  // close in time, too far apart
        Script s{ui, np, {}};
        s.at(0, test::press(600, 300));
        s.at(0, test::release(600, 300));
        s.at(100'000, test::press(606, 306));
        s.at(100'000, test::release(606, 306));
        EXPECT_EQ(s.commands, (Commands{cmd::PlayPause{}, cmd::PlayPause{}}));
    }
    {
        UiState ui(false);  // nothing loaded: a click on the empty screen is nothing
        const NowPlaying empty;
        Script s{ui, empty, {}};
        s.at(0, test::press(100, 100));
        s.at(0, test::release(100, 100));
        EXPECT_EQ(s.commands, Commands{});
    }
}

TEST(PlayerPointer, ControlsActOnReleaseOverTheSameControl) {
    UiState ui(false);
    NowPlaying np = snapshot(PlaybackState::Playing);
    const Rect mute = rect_of(ui, np, K::Mute);
    const Rect next = rect_of(ui, np, K::Next);
    Script s{ui, np, {}};
    s.at(0, test::press(mute.x + 2, mute.y + 2));
    s.at(0, test::release(mute.x + 30, mute.y + 30));
    s.at(0, test::press(mute.x + 2, mute.y + 2));
    // A release over a different control cancels the press. The release at +30, +30 still counted
    // for Mute, so the hit area reaches at least that far.
    s.at(0, test::release(next.x + 2, next.y + 2));  // moved off: nothing
    s.at(0, test::press(next.x + 2, next.y + 2));
    s.at(0, test::release(next.x + 2, next.y + 2));  // no next item: nothing
    // Script holds np by reference, so this change applies to the events that follow.
    np.has_next = true;
    s.at(0, test::press(next.x + 2, next.y + 2));
    s.at(0, test::release(next.x + 2, next.y + 2));
    EXPECT_EQ(s.commands, (Commands{cmd::ToggleMute{}, cmd::Next{}}));
}

TEST(PlayerPointer, MenuRowChosenOnRelease) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    Menu menu = test::menu_at({100, 100}, {200, 120}, {{104, 104, 192, 32}, {104, 140, 192, 32}});
    menu.rows[0].command = cmd::ToggleMute{};
    menu.rows[1].command = cmd::Next{};
    menu.rows[1].enabled = false;
    ui.menus = {menu};
    Script s{ui, np, {}};
    // Row 1 spans y 140 to 172, so y 145 hits the disabled row.
    s.at(0, test::press(110, 145));
    s.at(0, test::release(110, 145));  // disabled
    s.at(0, test::press(110, 110));
    s.at(0, test::release(110, 145));  // another row
    EXPECT_EQ(s.commands, Commands{});
    // The menu stays open after a disabled row or a release over a different row.
    EXPECT_EQ(ui.menus.size(), 1u);
    s.at(0, test::press(110, 110));
    s.at(0, test::release(110, 110));
    EXPECT_EQ(s.commands, Commands{cmd::ToggleMute{}});
    // Choosing an enabled row sends its command and closes the menu.
    EXPECT_TRUE(ui.menus.empty());

    // A press outside an open menu only closes it.
    ui.menus = {menu};
    s.at(0, test::press(600, 300));
    s.at(0, test::release(600, 300));
    EXPECT_TRUE(ui.menus.empty());
    EXPECT_EQ(s.commands, Commands{cmd::ToggleMute{}});
}

TEST(PlayerPointer, OtherButtons) {
    struct Case {
        uint8_t button;
        bool loaded;
        Commands expected;
    };
    const Case cases[] = {
        {2, true, {cmd::PlayPause{}}},
        {2, false, {}},
        {3, true, {cmd::Previous{}}},
        {4, true, {cmd::Next{}}},
        {1, true, {}},
        {5, true, {}},
        {255, true, {}},
    };
    for (const Case& c : cases) {
        UiState ui(false);
        const NowPlaying np = c.loaded ? snapshot(PlaybackState::Paused) : NowPlaying{};
        ui.menus.push_back(Menu{});
        ui.focus = K::Mute;
        Script s{ui, np, {}};
        // Press and release at different times show which of the two last_input records.
        s.at(5, test::press(10, 10, c.button));
        s.at(6, test::release(10, 10, c.button));
        EXPECT_EQ(s.commands, c.expected) << int(c.button);
        // Any button press clears the keyboard focus, even when the button does nothing.
        EXPECT_FALSE(ui.focus);
        // last_input is the press time, 5. The release at 6 does not change it.
        EXPECT_EQ(ui.last_input, 5);
        if (c.button >= 2 && c.button <= 4) {
            // Only buttons 2 to 4 close the open menu.
            EXPECT_TRUE(ui.menus.empty()) << int(c.button);
        }
    }
}

TEST(PlayerPointer, CompactTapWithHiddenBarOnlyBringsItBack) {
    UiState ui(false);
    // A narrow, tall viewport gives the compact layout that this test covers.
    ui.set_viewport(500, 800, 1);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    ui.controls_visibility = 0.2f;
    Script s{ui, np, {}};
    s.at(0, test::press(250, 300));
    s.at(3'000'000, test::release(250, 300));
    EXPECT_EQ(s.commands, Commands{});
    // The tap sends no command but still records input at the release time, 3'000'000.
    EXPECT_EQ(ui.last_input, 3'000'000);
    ui.tick(3'000'000, np);
    // Because input was recorded, the next tick starts showing the controls again.
    EXPECT_GT(ui.controls_visibility, 0.2f);
}

TEST(PlayerPointer, LosingFocusEndsASeekDragWithoutAFinalSeek) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    const ControlsLayout l = ui.controls(np);
    Script s{ui, np, {}};
    s.at(0, test::press(l.seek_track.x, l.seek_hit.y + 1));
    // Losing window focus ends the drag, so the later release sends no final seek. Only the
    // press's fraction 0 is sent.
    s.at(10'000, input::Focus{false});
    EXPECT_EQ(ui.drag, DragState::None);
    EXPECT_FALSE(ui.seek_preview);
    EXPECT_FALSE(ui.window_focused);
    s.at(20'000, test::release(l.seek_track.x + 100, l.seek_hit.y + 1));
    EXPECT_EQ(s.commands, Commands{cmd::SeekToFraction{0}});
}

TEST(PlayerPointer, MovesTrackHoverAndPreview) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    const ControlsLayout l = ui.controls(np);
    const Rect mute = l.find(K::Mute)->rect;
    ui.focus_visible = true;
    ui.handle_event(test::move(mute.x + 1, mute.y + 1), 100, np);
    EXPECT_EQ(ui.hover, HitTarget(hit::Control{K::Mute}));
    EXPECT_EQ(ui.hover_time, 100);
    EXPECT_EQ(ui.last_input, 100);
    // A pointer move hides the keyboard focus ring and records hover and input at the move time.
    EXPECT_FALSE(ui.focus_visible);
    // A move this small counts as no input, so hover_time and last_input keep the earlier time.
    ui.handle_event(test::move(mute.x + 1.3f, mute.y + 1.1f), 200, np);  // 0.4 px: no input
    EXPECT_EQ(ui.hover_time, 100);
    EXPECT_EQ(ui.last_input, 100);
    ui.handle_event(test::move(l.seek_track.x + l.seek_track.width / 4, l.seek_hit.y + 2), 300, np);
    EXPECT_EQ(ui.hover, HitTarget(hit::SeekBar{}));
    // Hovering a quarter of the way along the track previews the fraction 0.25.
    EXPECT_EQ(ui.hover_preview, 0.25f);
    ui.handle_event(test::move(640, 300), 400, np);
    EXPECT_EQ(ui.hover, HitTarget(hit::Nothing{}));
    EXPECT_FALSE(ui.hover_preview);
}

TEST(PlayerScroll, WheelAndTouchPad) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    const ControlsLayout l = ui.controls(np);
    Script s{ui, np, {}};
    s.at(0, test::scroll(-40));
    s.at(0, test::scroll(40));
    s.at(0, test::move(640, l.seek_hit.y + 2));
    s.at(0, test::scroll(-40));
    s.at(0, test::scroll(80));
    // One notch is 40. Over the picture, scrolling changes the volume: -40 gives +5 and 40 gives
    // -5. Over the seek bar, scrolling seeks: -40 gives +5000, and 80 gives two steps of -5000.
    EXPECT_EQ(s.commands, (Commands{cmd::VolumeStep{5}, cmd::VolumeStep{-5}, cmd::SeekBy{5000}, cmd::SeekBy{-5000},
                                    cmd::SeekBy{-5000}}));

    s.commands.clear();
    s.at(0, test::move(640, 300));
    s.at(0, test::scroll(-30));
    EXPECT_EQ(s.commands, Commands{});
    // The earlier -30 was kept in the accumulator, so -10 completes one notch and sends one step.
    s.at(0, test::scroll(-10));
    EXPECT_EQ(s.commands, Commands{cmd::VolumeStep{5}});
}

TEST(PlayerScroll, HostileAmounts) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    // Non-finite amounts are dropped and leave the accumulator at 0.
    EXPECT_EQ(ui.handle_event(test::scroll(NAN), 0, np), Commands{});
    EXPECT_EQ(ui.handle_event(test::scroll(INFINITY), 0, np), Commands{});
    EXPECT_EQ(ui.scroll_accumulator, 0);
    const Commands many = ui.handle_event(test::scroll(-1e30f), 0, np);
    // A huge amount is capped at 64 commands, and the remainder is discarded instead of carried
    // over.
    EXPECT_EQ(many.size(), 64u);
    EXPECT_EQ(ui.scroll_accumulator, 0);
    EXPECT_EQ(ui.handle_event(test::scroll(-40), 0, np), Commands{cmd::VolumeStep{5}});
    // With nothing loaded, scrolling sends nothing.
    EXPECT_EQ(ui.handle_event(test::scroll(-40), 0, NowPlaying{}), Commands{});  // nothing loaded
}

TEST(PlayerPointer, NonFinitePositionsAreNoEvents) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    ui.redraw = false;
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        EXPECT_EQ(ui.handle_event(test::press(bad, 10), 5, np), Commands{});
        EXPECT_EQ(ui.handle_event(test::move(10, bad), 5, np), Commands{});
        EXPECT_EQ(ui.handle_event(test::release(bad, bad), 5, np), Commands{});
    }
    // Events with non-finite positions are ignored completely. The pointer stays unknown, no
    // redraw is requested, and now stays at 0 even though the events carried time 5.
    EXPECT_FALSE(ui.pointer_known);
    EXPECT_FALSE(ui.redraw);
    EXPECT_EQ(ui.now, 0);
}

TEST(PlayerEvents, WindowEvents) {
    UiState ui(false);
    const NowPlaying np = snapshot(PlaybackState::Playing);
    ui.menus.push_back(Menu{});
    ui.handle_event(input::Resized{800, 600, 2.0f}, 0, np);
    EXPECT_EQ(ui.viewport_width, 800u);
    EXPECT_EQ(ui.scale, 2.0f);
    // A resize sets the viewport and scale and closes open menus.
    EXPECT_TRUE(ui.menus.empty());
    ui.handle_event(input::FileHover{true}, 0, np);
    EXPECT_TRUE(ui.file_hover);
    ui.handle_event(input::PointerLeft{}, 0, np);
    // The pointer leaving the window also clears the file hover.
    EXPECT_FALSE(ui.file_hover);
    EXPECT_EQ(ui.handle_event(input::Paste{"text"}, 0, np), Commands{});
    EXPECT_EQ(ui.handle_event(input::KeyReleased{{}, Key(Key::Kind::Space)}, 0, np), Commands{});
    ui.redraw = false;
    ui.handle_event(input::Focus{true}, 42, np);
    // A focus change requests a redraw and updates now to the event time.
    EXPECT_TRUE(ui.redraw);
    EXPECT_EQ(ui.now, 42);
}

}  // namespace
}  // namespace slx
