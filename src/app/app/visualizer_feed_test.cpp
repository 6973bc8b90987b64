/*
 * Tests for how the App feeds the heard sound into the visualizer and shows it. They cover when
 * the session is asked for visualizer data, how often pictures are drawn, how scenes cycle, what
 * the composed layer holds, and the scene and palette commands with their messages. Most tests
 * load a sound into a CommandHarness, set the library face by hand, and then either run whole
 * frames or call feed_visualizer at chosen microsecond times. Visualizer fields such as
 * viz_last_render, viz_last_cycle and viz_canvas_generation are read back directly.
 */
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "testing/command_harness.hpp"
#include "testing/light_theme.hpp"
#include "ui/gfx/background.hpp"
#include "ui/library/now_playing_view.hpp"

namespace slx {
namespace {

using test::CommandHarness;

// The library face over the Visualizer section, nothing open, the switch on.
void show_visualizer(App& app) {
    app.ui.lib.face = LibFace::Library;
    app.ui.lib.section = LibSection::Visualizer;
    app.ui.lib.open = {};
    app.ui.lib.viz_running = true;
}

// Clears the toast first, so the result is only the message this command showed, or none. The byte
// a goes in the command's first argument slot and the rest stay zero.
std::optional<std::string> run(CommandHarness& h, LibraryCommandTag tag, uint8_t a = 0) {
    h.app.ui.toast.reset();
    h.app.library_command(h.host, {tag, a, 0, 0, 0, 0}, h.now());
    return h.app.ui.toast;
}

TEST(VisualizerFeed, ShowsOnlyBehindTheLibrarysVisualizerAndNowPlaying) {
    struct Case {
        const char* name;
        LibFace face;
        LibSection section;
        OpenItemKind open;
        bool running;
        bool visible;
    };
    // Only the first two rows show the picture. Each other row changes one condition from those
    // two: the section, an open item, the switch, or the face.
    const Case cases[] = {
        {"visualizer", LibFace::Library, LibSection::Visualizer, OpenItemKind::None, true, true},
        {"now playing", LibFace::Library, LibSection::NowPlaying, OpenItemKind::None, true, true},
        {"albums", LibFace::Library, LibSection::Albums, OpenItemKind::None, true, false},
        {"an album open", LibFace::Library, LibSection::NowPlaying, OpenItemKind::Album, true, false},
        {"switched off", LibFace::Library, LibSection::Visualizer, OpenItemKind::None, false, false},
        {"player face", LibFace::Player, LibSection::Visualizer, OpenItemKind::None, true, false},
    };
    CommandHarness h;
    h.load("viz/tones.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.app.ui.lib.face = c.face;
        h.app.ui.lib.section = c.section;
        h.app.ui.lib.open = {c.open, 1};
        h.app.ui.lib.viz_running = c.running;
        Session& session = *h.app.playback().session;
        // Fills both session buffers before every feed, so each row sees what that one call does
        // with them.
        session.viz_blocks.assign(3, AnalysisFrame{});
        session.viz_samples.assign(100, 0.25f);
        h.app.visualizer().viz_samples.clear();
        h.app.feed_visualizer(h.host, h.now());
        EXPECT_EQ(session.viz_wanted, c.visible);
        // Analysis blocks are emptied whatever the case.
        EXPECT_TRUE(session.viz_blocks.empty());
        // Hidden, the heard samples go; shown, the App draws from a copy.
        EXPECT_EQ(session.viz_samples.size(), c.visible ? 100u : 0u);
        EXPECT_EQ(h.app.visualizer().viz_samples.size(), c.visible ? 100u : 0u);
    }
}

TEST(VisualizerFeed, PlaysTheHeardSoundIntoTheLayer) {
    CommandHarness h;
    h.load("viz/tones.wav");
    show_visualizer(h.app);
    const VizRenderer& viz = h.app.visualizer().viz;
    // The tones reach the renderer as they are heard.
    ASSERT_TRUE(h.frame_until([&] { return viz.frame_count() >= 10 && viz.state().level > 0.0f; }));
    EXPECT_FALSE(h.app.visualizer().viz_samples.empty());

    // The layer is the renderer's picture stretched over the window. A new
    // picture goes straight into the frame; the first frame asked for
    // without one brings the kept layer up to date.
    ASSERT_TRUE(h.frame_until(
        [&] {
            // Asks for a redraw on each of up to 5 frames until the composer's kept layer is no
            // longer stale.
            h.app.ui.redraw = true;
            return !h.app.composer().layer_stale();
        },
        5));
    const Canvas& layer = h.app.composer().layer_canvas();
    Canvas expected;
    expected.resize(layer.width(), layer.height());
    // Draws the expected backdrop by hand from the renderer's own canvas, so the layer must match
    // it pixel for pixel.
    gfx::draw_library_backdrop(expected, gfx::BackdropSection::Visualizer, false, true,
                               {viz.canvas(), uint32_t(viz.width()), uint32_t(viz.height())});
    EXPECT_TRUE(std::ranges::equal(layer.pixels(), expected.pixels()));

    // Away from the visualizer the session stops feeding it.
    h.app.ui.lib.section = LibSection::Albums;
    // The frame count before leaving must stay the same through the next ten frames.
    const uint64_t drawn = viz.frame_count();
    for (int i = 0; i < 10; ++i) h.frame();
    EXPECT_EQ(viz.frame_count(), drawn);
    EXPECT_FALSE(h.app.playback().session->viz_wanted);
}

// Behind Now playing the visualizer's picture is dimmed, dark under every
// theme: a light theme's title must still stand out from it.
TEST(VisualizerFeed, UnderALightThemeNowPlayingsTitleStandsOutOnThePicture) {
    const test::LightTheme light;
    CommandHarness h;
    h.host.width = 1280;
    h.host.height = 720;
    h.load("viz/tones.wav");
    h.app.ui.lib.face = LibFace::Library;
    h.app.ui.lib.section = LibSection::NowPlaying;
    h.app.ui.lib.viz_running = true;
    // Three drawn pictures make sure the visualizer is really behind Now playing before the frame
    // is checked.
    ASSERT_TRUE(h.frame_until([&] { return h.app.visualizer().viz.frame_count() >= 3; }));
    // A frame drawn over the kept layer, which then holds what lies behind.
    ASSERT_TRUE(h.frame_until(
        [&] {
            h.app.ui.redraw = true;
            return !h.app.composer().layer_stale();
        },
        5));
    const LibGeometry& g = h.app.ui.lib.drawn_geometry;
    const lib_ui::NowPlayingLayout l = lib_ui::now_playing_layout(g, h.app.now_playing, 1);
    const float title = l.cover.y + 44 + 44;
    // A band 40 high centred on the title's line, as wide as the text column.
    const Rect area{l.text_x, title - 20, l.text_width, 40};
    // Compares the composed frame with the layer behind it over that band and needs a contrast of
    // at least 3.
    EXPECT_GE(test::strongest_contrast(h.app.composer().frame_canvas(), area, h.app.composer().layer_canvas()), 3.0f);
}

TEST(VisualizerFeed, PacesPicturesByWindowSize) {
    struct Case {
        uint32_t width, height;
        int64_t interval_us;
    };
    // The two 1920-wide windows get different intervals: the taller one waits 45 ms between
    // pictures, the other 30 ms. The tiny 160x90 window uses 30 ms too.
    for (const Case c : {Case{1920, 1080, 30'000}, Case{1920, 1200, 45'000}, Case{160, 90, 30'000}}) {
        SCOPED_TRACE(c.height);
        CommandHarness h;
        show_visualizer(h.app);
        h.host.width = c.width;
        h.host.height = c.height;
        const Visualizer& v = h.app.visualizer();
        const int64_t start = 1'000'000;
        h.app.feed_visualizer(h.host, start);
        // The first feed always draws and sizes the renderer.
        EXPECT_EQ(v.viz_last_render, start);
        EXPECT_NE(v.viz.width(), 0u);
        // One microsecond short of the interval draws nothing; exactly the interval draws again.
        h.app.feed_visualizer(h.host, start + c.interval_us - 1);
        EXPECT_EQ(v.viz_last_render, start);
        h.app.feed_visualizer(h.host, start + c.interval_us);
        EXPECT_EQ(v.viz_last_render, start + c.interval_us);
    }
}

TEST(VisualizerFeed, ANewCanvasSizeIsANewLayerPicture) {
    CommandHarness h;
    show_visualizer(h.app);
    const Visualizer& v = h.app.visualizer();
    h.app.feed_visualizer(h.host, 1'000'000);
    // The first feed makes the canvas, so the generation becomes 1. A second feed at the same
    // window size keeps it at 1. Only the change to 640x360 raises it to 2.
    EXPECT_EQ(v.viz_canvas_generation, 1u);
    h.app.feed_visualizer(h.host, 2'000'000);
    EXPECT_EQ(v.viz_canvas_generation, 1u);
    h.host.width = 640;
    h.host.height = 360;
    h.app.feed_visualizer(h.host, 3'000'000);
    EXPECT_EQ(v.viz_canvas_generation, 2u);
}

TEST(VisualizerFeed, CyclesScenesAfterTheChosenPeriod) {
    CommandHarness h;
    show_visualizer(h.app);
    h.app.app_settings.viz_cycle = true;
    h.app.app_settings.viz_secs = 60;
    h.app.app_settings.viz_random = true;
    const Visualizer& v = h.app.visualizer();
    const int64_t start = 5'000'000;
    // viz_secs is 60, so one period is 60,000,000 µs.
    const int64_t period = 60'000'000;
    h.app.feed_visualizer(h.host, start);
    EXPECT_EQ(v.viz_last_cycle, start);
    h.app.feed_visualizer(h.host, start + period - 1);
    // One microsecond before the period ends, the starting scene 0 is still shown.
    EXPECT_EQ(v.viz.scene(), 0);
    // Random steps 3, 4 and 6 from the generator's first values.
    const uint8_t scenes[] = {3, 7, 3};
    for (int i = 0; i < 3; ++i) {
        const int64_t at = start + (i + 1) * period;
        h.app.feed_visualizer(h.host, at);
        EXPECT_EQ(v.viz.scene(), scenes[i]) << i;
        EXPECT_EQ(v.viz_last_cycle, at);
        EXPECT_EQ(v.viz_last_render, at);  // drawn at once
    }
    // The generator state after three random draws, which pins the sequence down.
    EXPECT_EQ(v.viz_rng, 0x7bb9'8f3au);

    h.app.app_settings.viz_random = false;
    h.app.feed_visualizer(h.host, start + 4 * period);
    // With random off, the scene steps by one, from 3 to 4.
    EXPECT_EQ(v.viz.scene(), 4);

    // Reduced motion and cycling off both hold the scene and restart the period.
    for (const bool calm : {true, false}) {
        h.app.ui.reduce_motion = calm;
        h.app.app_settings.viz_cycle = calm;
        // The first pass has reduced motion on and cycling on; the second has both off. In each
        // pass the feed comes well past the period, yet the scene stays and only the period's
        // start moves.
        const int64_t later = start + (calm ? 10 : 20) * period;
        h.app.feed_visualizer(h.host, later);
        EXPECT_EQ(v.viz.scene(), 4);
        EXPECT_EQ(v.viz_last_cycle, later);
    }
}

TEST(VisualizerFeed, SwitchingCyclingOnRestartsThePeriod) {
    CommandHarness h;
    h.press(cmd::OpenSettings{});
    // Row 1 of the settings dialog turns cycling on, which restarts the period at the current
    // time.
    h.press(cmd::ToggleDialogRow{1});
    EXPECT_TRUE(h.app.app_settings.viz_cycle);
    EXPECT_EQ(h.app.visualizer().viz_last_cycle, h.now());
    // Toggling cycling from the library command also restarts the period.
    run(h, LibraryCommandTag::ToggleSceneCycling);
    EXPECT_EQ(h.app.visualizer().viz_last_cycle, h.now());
}

// Reduced motion keeps the night backdrop, so only the chrome's label can
// tell the frames apart.
TEST(VisualizerFeed, TheChromeNamesTheRenderersSceneAndPalette) {
    test::AppHarness h(true);
    show_visualizer(h.app);
    // Copies the frame's pixels out, so frames drawn later can be compared with it.
    const auto frame_with = [&](uint8_t scene, uint8_t palette) {
        h.app.visualizer().viz.set_scene(scene);
        h.app.visualizer().viz.set_palette(palette);
        h.app.ui.controls_visibility = 1.0f;
        h.app.ui.redraw = true;
        h.frame();
        const auto pixels = h.app.composer().frame_canvas().pixels();
        return std::vector<uint8_t>(pixels.begin(), pixels.end());
    };
    const std::vector<uint8_t> first = frame_with(0, 0);
    EXPECT_NE(frame_with(9, 3), first);
    // Going back to scene 0 and palette 0 gives exactly the first frame again, so the difference
    // comes from the scene and palette alone.
    EXPECT_EQ(frame_with(0, 0), first);
}

TEST(VisualizerCommands, StepTheSceneWithItsName) {
    struct Case {
        uint8_t from;
        int8_t step;
        uint8_t scene;
        const char* name;
    };
    // Scenes wrap over ten. 0 - 1 gives 9 and 9 + 1 gives 0. -128 becomes 2 and 127 becomes 7. A
    // step of 0 keeps scene 5 and still names it.
    const Case cases[] = {
        {0, -1, 9, "Sun Ship 3000"}, {9, 1, 0, "Spectrum"},     {0, -128, 2, "Tunnel"},
        {0, 127, 7, "Disco ball"},   {5, 0, 5, "Bass machine"},
    };
    CommandHarness h;
    Visualizer& v = h.app.visualizer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v.viz.set_scene(c.from);
        v.viz_last_render = 77;
        // The signed step travels as its byte, so -1 is sent as 255.
        EXPECT_EQ(run(h, LibraryCommandTag::StepVisualizerScene, static_cast<uint8_t>(c.step)), c.name);
        EXPECT_EQ(v.viz.scene(), c.scene);
        // A step clears viz_last_render so the next feed draws at once, and it restarts the
        // cycling period.
        EXPECT_EQ(v.viz_last_render, 0);
        EXPECT_EQ(v.viz_last_cycle, h.now());
    }
}

TEST(VisualizerCommands, NextPaletteNamesEachInTurn) {
    CommandHarness h;
    for (const char* name : {"Sunset", "Aurora", "Rainbow", "Moonflax"}) {
        h.app.visualizer().viz_last_render = 77;
        EXPECT_EQ(run(h, LibraryCommandTag::NextVisualizerPalette), name);
        EXPECT_EQ(h.app.visualizer().viz_last_render, 0);
    }
    // Four presses starting from palette 0 come back to 0, so the last name listed belongs to
    // palette 0.
    EXPECT_EQ(h.app.visualizer().viz.palette(), 0);
}

}  // namespace
}  // namespace slx
