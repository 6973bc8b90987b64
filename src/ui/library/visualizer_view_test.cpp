/*
 * Checks `visualizer_label`'s text, including its fallback for out-of-range indices. The rest
 * probes pixels of the chrome drawn at 1280x720 through `lib_ui::draw` in the Visualizer section.
 * These tests cover which parts fade with `controls_visibility`, removal of the stopped card once
 * running, contrast of the title block over a picture under a light theme, and drawing with
 * out-of-range settings. The `Chrome` fixture clears the canvas and resets the face, section,
 * running flag and visibility on each draw, so a test can draw twice and compare pixels.
 */
#include "ui/library/visualizer_view.hpp"

#include "testing/library_tracks.hpp"
#include "testing/light_theme.hpp"
#include "ui/gfx/background.hpp"
#include "ui/library/draw.hpp"
#include "ui/library/paint_test_impl.hpp"
#include "ui/now_playing.hpp"

namespace slx {
namespace {

using test::near;
using ui::kit::rgba_at;

// The rows cover in-range pairs, a palette past the table, and scene 200 with palette 4, both of
// which fall back to the first entries.
TEST(VisualizerLabel, SceneAndPaletteInCapitals) {
    const struct {
        VisualizerSettings settings;
        const char* label;
    } rows[] = {
        {{0, 0}, "SPECTRUM · MOONFLAX"},   {{9, 3}, "SUN SHIP 3000 · RAINBOW"},
        {{5, 2}, "BASS MACHINE · AURORA"}, {{0, 9}, "SPECTRUM · MOONFLAX"},  // a palette past the table names the first
        {{200, 4}, "SPECTRUM · MOONFLAX"},
    };
    for (const auto& row : rows) EXPECT_EQ(lib_ui::visualizer_label(row.settings), row.label);
}

struct Chrome : test::PaintFixture {
    Library lib = test::library_with({{.id = 1, .path = "a/1.flac", .title = "One", .duration = 3'000'000}});
    NowPlaying np;
    std::map<uint32_t, float> progress;

    // Clearing first keeps pixels from the previous draw from surviving into the next.
    void draw(float opacity, bool running) {
        clear(1280, 720);
        ui.lib.face = LibFace::Library;
        ui.lib.section = LibSection::Visualizer;
        ui.lib.viz_running = running;
        ui.controls_visibility = opacity;
        LibDrawContext ctx(lib, progress);
        lib_ui::draw(ui, canvas, np, ctx);
    }
};

// With the controls faded out only the bottom shade and the stopped card remain.
TEST_F(Chrome, FadedOutLeavesTheBottomShadeAndTheStoppedCard) {
    np.state = PlaybackState::Playing;
    np.title = "One";
    const Rgba card = rgba_at(ColorKey::ink_800);
    const struct {
        const char* what;
        float x, y;
        bool shown_faded;
    } probes[] = {
        {"top shade", 640, 2, false},         {"back chip", 36, 28, false},     {"control pill", 425, 574, false},
        {"bar's cover slot", 26, 646, false}, {"bottom shade", 100, 610, true}, {"stopped card", 420, 300, true},
    };
    // The opaque draw records each probe first. Every probe must differ from the backing there;
    // after fading, those marked `shown_faded` must be exactly unchanged and the rest must change.
    draw(1, false);
    std::vector<Rgba> shown;
    for (const auto& p : probes) shown.push_back(at(p.x, p.y));
    draw(0, false);
    for (size_t i = 0; i < std::size(probes); ++i) {
        SCOPED_TRACE(probes[i].what);
        const Rgba faded = at(probes[i].x, probes[i].y);
        EXPECT_FALSE(near(shown[i], test::backing, 0));
        if (probes[i].shown_faded) {
            EXPECT_TRUE(near(faded, shown[i], 0));
        } else {
            EXPECT_FALSE(near(faded, shown[i], 0));
        }
    }
    // With opacity 0 the top shade leaves the backing untouched.
    EXPECT_TRUE(near(at(640, 2), test::backing, 0));
    // A tolerance of 6 allows for the card's 0.94 alpha over the backing.
    EXPECT_TRUE(near(at(420, 300), card, 6));
}

TEST_F(Chrome, TheCardGoesOnceStarted) {
    draw(1, true);
    // Once running, the point inside the card shows bare backing, so nothing else covers it at
    // full opacity either.
    EXPECT_TRUE(near(at(420, 300), test::backing, 0));
}

// The visualizer's picture stays dark under every theme: under a light one
// the title block drawn on it must still stand out.
TEST_F(Chrome, TheTitleBlockStandsOutOnThePictureUnderALightTheme) {
    const test::LightTheme light;
    np.state = PlaybackState::Playing;
    np.title = "Midnight Sun";
    np.artist = "Artist A";
    np.position = 61'000'000;
    ui.lib.face = LibFace::Library;
    ui.lib.section = LibSection::Visualizer;
    ui.lib.viz_running = true;
    ui.lib.title_overlay = true;
    ui.controls_visibility = 1;
    clear(1280, 720);
    // A ground a little brighter than the visualizer's ever is.
    std::vector<uint8_t> picture;
    // A 4x4 picture of one colour, 4 bytes per pixel, is handed over as {data, 4, 4}.
    for (int i = 0; i < 16; ++i) picture.insert(picture.end(), {0x23, 0x1A, 0x3E, 0xFF});
    gfx::draw_library_backdrop(canvas, gfx::BackdropSection::Visualizer, false, true, {picture, 4, 4});
    // Copied before the chrome is drawn, so contrast is measured against the bare ground.
    const Canvas behind = canvas;
    LibDrawContext ctx(lib, progress);
    ctx.visualizer_behind = true;
    lib_ui::draw(ui, canvas, np, ctx);
    // Left of the control pill.
    const float y = 720 - 202;
    const struct {
        const char* what;
        Rect area;
    } cases[] = {
        {"title", {40, y - 17, 360, 34}},
        {"artist", {40, y + 34 - 10, 360, 20}},
        {"time", {40, y + 62 - 7, 360, 14}},
    };
    // Each line must reach a contrast of at least 3.0 against the ground.
    for (const auto& c : cases) EXPECT_GE(test::strongest_contrast(canvas, c.area, behind), 3.0f) << c.what;
}

// Scenes and palettes past their tables still paint.
TEST_F(Chrome, OutOfRangeSettingsDraw) {
    clear(1280, 720);
    ui.lib.face = LibFace::Library;
    ui.lib.section = LibSection::Visualizer;
    ui.controls_visibility = 1;
    LibDrawContext ctx(lib, progress);
    // Scene 200 and palette 9 are both past their tables.
    ctx.visualizer = {200, 9};
    lib_ui::draw(ui, canvas, np, ctx);
    // A painted back chip shows the draw ran through the out-of-range label.
    EXPECT_FALSE(near(at(36, 28), test::backing, 0));
}

}  // namespace
}  // namespace slx
