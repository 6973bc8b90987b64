/*
 * Tests the frame driver's pure mappings through tables and direct calls. The Frame fixture builds
 * a full DesktopApp over a fake shell, a manual clock and a temporary data folder. Fixture tests
 * run whole frames with handle_events and then inspect what the fake window recorded. That way
 * they check both which calls reached the window and how many. The fixture turns media keys off
 * and calls resumed() before each test body.
 */
#include <gtest/gtest.h>

#include "desktop/desktop_app.hpp"
#include "testing/desktop_parts.hpp"
#include "testing/fake_window.hpp"
#include "testing/library_screen.hpp"
#include "testing/manual_clock.hpp"
#include "testing/temp_folder.hpp"
#include "ui/library_input.hpp"
#include "ui/theming/palette.hpp"

namespace slx::desktop {
namespace {

using enum CursorShape;

// Each case names the rule it exercises, and the name is streamed with a failure to identify the
// case.
TEST(PointerShape, FirstMatchingRule) {
    // Playing with controls_visibility 0, so every case built from this value meets the faded
    // condition.
    const PointerInputs playing{.playback_state = PlaybackState::Playing, .controls_visibility = 0.0f};
    const PointerInputs library{.library_shown = true};
    // The boundaries covered include 0.04, which hides, and 0.05, which does not. Buffering counts
    // as playing and Paused does not.
    const struct {
        const char* name;
        PointerInputs inputs;
        CursorShape shape;
    } cases[] = {
        {"player idle", {}, Arrow},
        {"player drag", {.player_drag = DragState::Seek}, Grabbing},
        {"drag beats control", {.player_drag = DragState::Volume, .player_hover = true}, Grabbing},
        {"control under pointer", {.player_hover = true}, Hand},
        {"faded while playing", playing, Hidden},
        {"faded while buffering", {.playback_state = PlaybackState::Buffering, .controls_visibility = 0.04f}, Hidden},
        {"faded while paused", {.playback_state = PlaybackState::Paused, .controls_visibility = 0.0f}, Arrow},
        {"controls still showing", {.playback_state = PlaybackState::Playing, .controls_visibility = 0.05f}, Arrow},
        {"menu open",
         {.playback_state = PlaybackState::Playing, .controls_visibility = 0.0f, .menu_open = true},
         Arrow},
        {"control beats hiding",
         {.playback_state = PlaybackState::Playing, .player_hover = true, .controls_visibility = 0.0f},
         Hand},
        {"library idle", library, Arrow},
        {"library capture 0", {.library_shown = true, .library_capture = 0}, Grabbing},
        {"library capture 2", {.library_shown = true, .library_capture = 2}, Grabbing},
        {"library capture 3 alone", {.library_shown = true, .library_capture = 3}, Arrow},
        {"library capture 3 with flag",
         {.library_shown = true, .library_capture = 3, .library_capture_flag = true},
         Grabbing},
        {"library item", {.library_shown = true, .library_hover = 7}, Hand},
        {"library video faded",
         {.library_shown = true,
          .playback_state = PlaybackState::Playing,
          .controls_visibility = 0.0f,
          .library_hover = 7,
          .library_view = 10},
         Hidden},
        {"library other view faded",
         {.library_shown = true,
          .playback_state = PlaybackState::Playing,
          .controls_visibility = 0.0f,
          .library_view = 3},
         Arrow},
        {"player drag ignored in library", {.library_shown = true, .player_drag = DragState::Seek}, Arrow},
    };
    // Every case runs even after a failure, because EXPECT_EQ does not stop the loop.
    for (const auto& c : cases) EXPECT_EQ(pointer_shape(c.inputs), c.shape) << c.name;
}

// Covers all four combinations of an empty and a non-empty artist and title.
TEST(WindowTitle, ArtistTitleAndProduct) {
    EXPECT_EQ(window_title("Band", "Song"), "Band \u2013 Song \u2014 Solvane");
    EXPECT_EQ(window_title("", "Song"), "Song \u2014 Solvane");
    EXPECT_EQ(window_title("Band", ""), "Solvane");
    EXPECT_EQ(window_title("", ""), "Solvane");
}

// Members are declared before app, so data, shell and clock exist when its constructor receives
// them and are destroyed after it.
class Frame : public ::testing::Test {
protected:
    Frame() : app(CommandLine{}, data.path(), shell, test::parts_with_clock(clock)) {
        // Set after construction and before resumed(), for every fixture test.
        app.command_line.no_media_keys = true;
        app.resumed();
    }

    test::TempFolder data;
    test::FakeShell shell;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    DesktopApp app;
};

// Two frames with nothing loaded set the title once, because sync_window calls the window only on
// a change.
TEST_F(Frame, WindowCalledOnlyOnChange) {
    app.handle_events();
    app.handle_events();
    EXPECT_EQ(shell.window->titles, std::vector<std::string>{"Solvane"});
    EXPECT_TRUE(shell.window->cursors.empty());  // the arrow it starts with

    // The calls give Hand, then Hand again with no window call, then Hidden from the faded rule,
    // then Arrow. The title changes twice.
    app.sync_window({.player_hover = true}, "Band", "Song");
    app.sync_window({.player_hover = true}, "Band", "Song");
    app.sync_window({.playback_state = PlaybackState::Playing, .controls_visibility = 0.0f}, "Band", "Song");
    app.sync_window({}, "", "");
    EXPECT_EQ(shell.window->cursors, (std::vector<CursorShape>{Hand, Hidden, Arrow}));
    EXPECT_EQ(shell.window->titles,
              (std::vector<std::string>{"Solvane", "Band \u2013 Song \u2014 Solvane", "Solvane"}));
    EXPECT_EQ(app.window_state().cursor_state, Arrow);
}

// Moves the pointer through idle, a row hover, a scrollbar capture, a release and the header
// corner, checking the cursor after each step.
TEST_F(Frame, PointerShapeFollowsTheLibraryScreen) {
    App& a = app.app;
    std::vector<Track> tracks;
    for (uint32_t id = 1; id <= 40; ++id) tracks.push_back(test::screen_track(id, "Long", "A"));
    a.library = test::library_with(std::move(tracks));
    a.ui.set_viewport(1280, 720, 1);
    a.ui.lib.show_section(a.ui, LibSection::Tracks);
    // Sends events straight to the library router at time 1000, bypassing handle_events and the
    // window.
    const auto send = [&](const UiEvent& e) {
        ui::route_library_input(a.ui, e, 1'000, {a.now_playing, a.library, false});
    };
    const LibGeometry g = lib_ui::geometry(a.ui, {}, a.library);
    EXPECT_EQ(pointer_shape(pointer_inputs(a)), Arrow);
    send(input::PointerMoved{g.content.x + 300, g.content.y + 20});  // over the first row
    EXPECT_EQ(pointer_shape(pointer_inputs(a)), Hand);
    send(input::PointerPressed{0, g.scrollbar.x + 2, g.scrollbar.y + 4});
    EXPECT_EQ(pointer_shape(pointer_inputs(a)), Grabbing);
    send(input::PointerReleased{0, g.scrollbar.x + 2, g.scrollbar.y + 4});
    send(input::PointerMoved{g.header.x + 5, 5});  // the header's empty corner
    EXPECT_EQ(pointer_shape(pointer_inputs(a)), Arrow);
}

// A click where the pointer rests since the window opened: no motion comes first.
TEST_F(Frame, AClickWithoutMotionActsWhereItIs) {
    // The first frame lays out and draws the library, which fills drawn_geometry.settings_button.
    app.handle_events();
    const Rect settings = app.app.ui.lib.drawn_geometry.settings_button;
    ASSERT_GT(settings.width, 0.0f);
    // Only a press and a release at the button's centre are sent. window_event takes the position
    // from each button event itself.
    for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event click{};
        click.type = type;
        click.button.button = SDL_BUTTON_LEFT;
        click.button.x = static_cast<int32_t>(settings.x + settings.width / 2);
        click.button.y = static_cast<int32_t>(settings.y + settings.height / 2);
        app.window_event(click);
    }
    // The second frame processes both queued clicks, which opens the Settings dialog.
    app.handle_events();
    ASSERT_TRUE(app.app.now_playing.dialog);
    EXPECT_EQ(app.app.now_playing.dialog->title, "Settings");
}

TEST_F(Frame, WithNothingLoadedThePointerFollowsTheLibraryScreen) {
    App& a = app.app;
    a.ui.lib.set_mode(a.ui, LibFace::Player);
    // Even with nothing loaded, the Player face still counts as the library being shown.
    EXPECT_TRUE(pointer_inputs(a).library_shown);
}

// The report takes the larger of the recorded maximum and the current position. With 910000 and
// 915000 it gives 915000, and with a position of 0 it keeps 910000.
TEST_F(Frame, TheReportsMaximumPositionIncludesTheFinalOne) {
    ScriptedRun run;
    run.max_position_us = 910'000;
    app.app.now_playing.position = 915'000;
    EXPECT_EQ(script::report_values(run, app.app, app.host).max_position_us, 915'000);
    app.app.now_playing.position = 0;
    EXPECT_EQ(script::report_values(run, app.app, app.host).max_position_us, 910'000);
}

// After the first frame takes the request, a later frame leaves the fake window's state alone. A
// false request then leaves full screen.
TEST_F(Frame, FullScreenRequestIsTakenOnce) {
    app.host.fullscreen_request = true;
    app.handle_events();
    EXPECT_TRUE(shell.window->is_fullscreen);
    EXPECT_FALSE(app.host.fullscreen_request.has_value());
    shell.window->is_fullscreen = false;
    app.handle_events();
    EXPECT_FALSE(shell.window->is_fullscreen);
    app.host.fullscreen_request = false;
    shell.window->is_fullscreen = true;
    app.handle_events();
    EXPECT_FALSE(shell.window->is_fullscreen);
}

TEST_F(Frame, ShowsTheNightBackdrop) {
    app.handle_events();
    // A single frame presents once, shows the window once, and leaves no events queued.
    EXPECT_EQ(app.host.frames_presented, 1u);
    EXPECT_EQ(shell.window->shows, 1);
    EXPECT_TRUE(app.host.events.empty());
    SDL_Surface* surface = shell.window->surface();
    // pitch is in bytes, so dividing it by 4 gives the 32-bit pixels per row.
    const auto pixel = [&](int x, int y) {
        return static_cast<const uint32_t*>(surface->pixels)[size_t(y) * (surface->pitch / 4) + x];
    };
    // Nothing is loaded, so the library's start face shows over the night
    // backdrop, whose bottom row lies beyond the gradient's last stop: night2.
    // The backdrop went straight into the frame; the next frame, with the
    // backdrop unchanged, keeps it in the layer canvas.
    EXPECT_TRUE(app.app.composer().layer_stale());
    // Forces a second frame with the backdrop unchanged.
    app.app.ui.redraw = true;
    app.handle_events();
    EXPECT_EQ(app.host.frames_presented, 2u);
    EXPECT_FALSE(app.app.composer().layer_stale());
    const Canvas& layer = app.app.composer().layer_canvas();
    const auto layer_pixel = [&](int x, int y) {
        const uint8_t* p = layer.pixels().data() + (size_t(y) * layer.width() + x) * 4;
        // The layer holds 4 bytes per pixel. The first three are packed as red, green and blue to
        // match the window surface's value.
        return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    };
    const Rgba night2 = Rgba::from_palette_word(theme::palette_word(ColorKey::night2));
    const uint32_t expected = uint32_t{night2.r} << 16 | uint32_t{night2.g} << 8 | night2.b;
    EXPECT_EQ(layer_pixel(0, 719), expected);
    EXPECT_EQ(layer_pixel(1279, 719), expected);
    EXPECT_NE(layer_pixel(640, 0), expected);
    // The backdrop shows through the content's empty corners, beside the
    // start face's panel and above the bottom bar.
    const LibGeometry& g = app.app.ui.lib.drawn_geometry;
    ASSERT_GT(g.content.width, 0.0f);
    for (const auto& [x, y] : {std::pair{int(g.content.x) + 4, int(g.bottom_bar.y) - 4},
                               std::pair{int(g.content.x + g.content.width) - 20, int(g.bottom_bar.y) - 4}}) {
        // At these points the presented frame must equal the layer, so the backdrop shows through.
        EXPECT_EQ(pixel(x, y), layer_pixel(x, y)) << x << "," << y;
    }
}

TEST_F(Frame, FollowsTheWindowSize) {
    // A 0 by 0 size is clamped to 1 by 1 in resized, so a frame is still presented.
    shell.window->size = {0, 0};
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    app.window_event(resize);
    app.handle_events();
    EXPECT_EQ(app.host.frames_presented, 1u);  // a 1 x 1 canvas
    // A second resize to 640 by 360 must reach the surface the frame is drawn on.
    shell.window->size = {640, 360};
    app.window_event(resize);
    app.handle_events();
    EXPECT_EQ(app.host.frames_presented, 2u);
    EXPECT_EQ(shell.window->surface()->w, 640);
}

}  // namespace
}  // namespace slx::desktop
