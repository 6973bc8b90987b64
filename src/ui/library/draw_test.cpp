/*
 * Paints whole library frames through lib_ui::draw and checks pixels at chosen points along with
 * the state left in ui.lib. The Frame fixture holds a two-track library, a NowPlaying, watch
 * progress and job progress, and its draw() clears the canvas to the requested size before each
 * frame. The tests cover the rail, the bar's empty cover slot at several sizes, the animation
 * flag, the compact scrim, the start face, the message's clearance from the visualizer controls,
 * text contrast under a light theme, identical pixels whether or not the visualizer is behind, and
 * extreme input that must simply draw.
 */
#include "ui/library/draw.hpp"

#include <cmath>
#include <limits>

#include "testing/library_tracks.hpp"
#include "testing/light_theme.hpp"
#include "ui/gfx/background.hpp"
#include "ui/library/geometry.hpp"
#include "ui/library/now_playing_view.hpp"
#include "ui/library/paint_test_impl.hpp"
#include "ui/now_playing.hpp"

namespace slx {
namespace {

using test::near;
using ui::kit::rgba_at;

struct Frame : test::PaintFixture {
    // Two tracks on different albums, so the Albums section lists two rows.
    Library lib = test::library_with({
        {.id = 1, .path = "a/1.flac", .title = "One", .artist = "Artist A", .album = "Alpha", .duration = 3'000'000},
        {.id = 2, .path = "b/2.mp3", .title = "Two", .artist = "Artist B", .album = "Bravo", .duration = 3'000'000},
    });
    NowPlaying np;
    std::map<uint32_t, float> progress;
    std::optional<LibJobProgress> job;

    // A new context per frame, carrying the fixture's current job progress.
    void draw(uint32_t w, uint32_t h) {
        clear(w, h);
        LibDrawContext ctx(lib, progress);
        ctx.job_progress = job;
        lib_ui::draw(ui, canvas, np, ctx);
    }
};

TEST_F(Frame, AlbumsFaceAt1080p) {
    ui.lib.face = LibFace::Library;
    ui.lib.section = LibSection::Albums;
    draw(1920, 1080);
    // At 1920×1080 and s=1 the wide rail's rows are 42 high at a 44 pitch from y=126, so Albums
    // spans y=214..256 and y=218 falls inside it.
    EXPECT_TRUE(near(at(190, 218), rgba_at(ColorKey::ink_700), 1)) << "the active Albums entry";
    // The bar starts at 1080-96 = 984, and the cover slot spans x 20..84 and y 1000..1064; with
    // nothing loaded the slot stays ink_800.
    EXPECT_TRUE(near(at(26, 1006), rgba_at(ColorKey::ink_800), 1)) << "the bar's empty cover slot";
    // One visible row per album.
    EXPECT_EQ(ui.lib.visible_rows.size(), 2u);
    // With no tag form open, the snapshot serializes as "null".
    EXPECT_EQ(ui.lib.tag_form_snapshot, "null");
    EXPECT_FALSE(ui.lib.list_animating);
    // 1920 is not under 860, so the rail is the wide 236.
    EXPECT_FLOAT_EQ(ui.lib.drawn_geometry.rail.width, 236);
}

TEST_F(Frame, EmptySlotAtEachWindowSize) {
    ui.lib.face = LibFace::Library;
    struct Case {
        uint32_t w, h;
        float x, y;
    };
    // At 1280×720 the slot spans x 20..84 and y 640..704. At 599×500 the layout is compact, with
    // the bar at 348 and the slot spanning x 16..64 and y 388..436.
    for (const Case& c : {Case{1280, 720, 26, 646}, Case{599, 500, 22, 400}}) {
        draw(c.w, c.h);
        EXPECT_TRUE(near(at(c.x, c.y), rgba_at(ColorKey::ink_800), 1)) << c.w;
    }
}

// Track 2 is playing in the Tracks section, so its row animates.
TEST_F(Frame, PlayingTrackAnimatesItsRow) {
    ui.lib.face = LibFace::Library;
    ui.lib.section = LibSection::Tracks;
    np.state = PlaybackState::Playing;
    np.library_id = 2;
    np.duration = 3'000'000;
    draw(1280, 720);
    EXPECT_TRUE(ui.lib.list_animating);
}

TEST_F(Frame, CompactRailOverlayCoversTheWholeWindow) {
    ui.lib.face = LibFace::Library;
    ui.lib.rail_overlay_open = true;
    // 599 wide is compact, so the open overlay gives the rail a width and brings the full-window
    // scrim.
    draw(599, 500);
    ASSERT_GT(ui.lib.drawn_geometry.rail.width, 0);
    // The bar's empty cover slot lies under the scrim now.
    EXPECT_FALSE(near(at(22, 400), rgba_at(ColorKey::ink_800), 1));
    // The Visualizer layout gives no rail and draws no scrim, even with rail_overlay_open still
    // set.
    ui.lib.section = LibSection::Visualizer;
    draw(599, 500);
    // Between the top shade and the bottom one, where only a scrim would paint.
    EXPECT_TRUE(near(at(3, 150), test::backing, 0)) << "no scrim over the visualizer";
}

// The Player face with start_face set is expected to expose exactly two panel buttons.
TEST_F(Frame, StartFaceOffersToOpenAVideo) {
    ui.lib.face = LibFace::Player;
    ui.lib.start_face = true;
    draw(1920, 1080);
    ASSERT_EQ(ui.lib.panel_buttons.size(), 2u);
    EXPECT_EQ(ui.lib.panel_buttons[0].label, "Open a video");
}

TEST_F(Frame, TheMessageKeepsClearOfTheVisualizersControls) {
    // Each size is set at scale 1, so the pill's padding is in plain pixels.
    for (const auto& [w, h] : {std::pair{1280u, 720u}, {800u, 500u}, {1920u, 1080u}, {640u, 480u}}) {
        ui.set_viewport(w, h, 1);
        ui.lib.section = LibSection::Visualizer;
        // The layout is computed directly, with something loaded and no job.
        const LibGeometry g = lib_ui::geometry(ui, {0, true, false}, lib);
        ASSERT_FALSE(g.viz_controls.empty());
        const Rect& first = g.viz_controls.front().rect;
        const Rect& last = g.viz_controls.back().rect;
        // The pill reaches 14 beyond the first and last controls sideways and 8 above and below
        // them, matching the margin toast_anchor allows for.
        const Rect pill{first.x - 14, first.y - 8, last.x + last.width - first.x + 28, first.height + 16};
        // A one-line and a two-line message; both must end above the pill.
        for (const char* message : {"Now playing 03 - Midnight Sun",
                                    "Now playing a title long enough to take two "
                                    "lines of the message at every window size"}) {
            const Rect box = ui::toast_layout(ui, message, lib_ui::toast_anchor(g)).box;
            EXPECT_FALSE(overlaps(box, pill)) << w << "x" << h << " " << message;
        }
    }
}

// Now playing with a title, artist, album and one entry up next.
struct NowPlayingFrame : Frame {
    NowPlayingFrame() {
        ui.lib.face = LibFace::Library;
        ui.lib.section = LibSection::NowPlaying;
        np.title = "Midnight Sun";
        np.artist = "Artist A";
        np.album = "Alpha";
        std::vector<QueueRow> rows{{"One", "Artist A", false, 0, 3'000'000, 0, 1, true},
                                   {"Two", "Artist B", false, 0, 3'000'000, 0, 2, false}};
        // Two queue rows; up_next holds only 2, so the layout shows one up-next row.
        np.queue_rows = SharedQueueRows(std::make_shared<const std::vector<QueueRow>>(std::move(rows)));
        np.up_next = {2};
    }
};

// The dimmed visualizer behind Now playing stays dark under every theme:
// under a light one the text drawn right on it must still stand out.
TEST_F(NowPlayingFrame, TextStandsOutOnTheDimmedVisualizerUnderALightTheme) {
    // The light theme stays in force for the whole test.
    const test::LightTheme light;
    // A ground a little brighter than the visualizer's ever is.
    std::vector<uint8_t> picture;
    // A 4×4 RGBA picture of one colour.
    for (int i = 0; i < 16; ++i) picture.insert(picture.end(), {0x23, 0x1A, 0x3E, 0xFF});
    // Paints the backdrop with the picture, copies the canvas as it stands before the library
    // face, then draws the face and returns the copy, so contrast is measured between the text and
    // what lay under it.
    const auto draw_over_visualizer = [&](PlaybackState state) {
        np.state = state;
        clear(1280, 720);
        gfx::draw_library_backdrop(canvas, gfx::BackdropSection::NowPlaying, false, true, {picture, 4, 4});
        Canvas behind = canvas;
        LibDrawContext ctx(lib, progress);
        ctx.visualizer_behind = true;
        lib_ui::draw(ui, canvas, np, ctx);
        return behind;
    };
    struct Case {
        const char* what;
        Rect area;
    };

    const Canvas playing = draw_over_visualizer(PlaybackState::Playing);
    const LibGeometry& g = ui.lib.drawn_geometry;
    const lib_ui::NowPlayingLayout l = lib_ui::now_playing_layout(g, np, 1);
    ASSERT_EQ(l.up_next.size(), 1u);
    // These offsets follow the Now playing text: the state label 44 below the cover's top, the
    // title 44 further, and the artist 50 after the title.
    const float label = l.cover.y + 44;
    const float title = label + 44;
    const float artist = title + 46 + 4;
    const Rect& row = l.up_next[0];
    const float row_centre = row.y + row.height / 2;
    const Case loaded[] = {
        {"state label", {l.text_x, label - 6, 120, 12}},
        {"title", {l.text_x, title - 20, l.text_width, 40}},
        {"artist", {l.text_x, artist - 10, l.text_width, 20}},
        {"album", {l.text_x, artist + 32 - 8, l.text_width, 16}},
        {"up next label", {l.text_x, row.y - 18 - 6, 100, 12}},
        {"up next title", {row.x + 54, row_centre - 14, row.width - 150, 14}},
        {"up next artist", {row.x + 54, row_centre + 4, row.width - 150, 12}},
    };
    // Each text area must reach a contrast of at least 3.0 against the ground that lay under it.
    for (const Case& c : loaded) EXPECT_GE(test::strongest_contrast(canvas, c.area, playing), 3.0f) << c.what;

    const Canvas idle = draw_over_visualizer(PlaybackState::Idle);
    // With nothing playing, the invitation is centred 40 above the middle of the content area.
    const float cy = g.content.y + g.content.height / 2 - 40;
    const Case invitation[] = {
        {"nothing is playing", {g.content.x, cy + 74 - 12, g.content.width, 24}},
        {"pick an album", {g.content.x, cy + 102 - 7, g.content.width, 14}},
    };
    for (const Case& c : invitation) EXPECT_GE(test::strongest_contrast(canvas, c.area, idle), 3.0f) << c.what;
}

// The built-in theme's text already stands out there: the same pixels
// whether the visualizer or the night gradient lies behind.
TEST_F(NowPlayingFrame, KeepsTheBuiltInColoursOverTheVisualizer) {
    np.state = PlaybackState::Playing;
    ui.lib.title_overlay = true;
    ui.controls_visibility = 1;
    // Copies the finished pixels so that two frames can be compared byte for byte.
    const auto drawn = [&](bool visualizer_behind) {
        clear(1280, 720);
        LibDrawContext ctx(lib, progress);
        ctx.visualizer_behind = visualizer_behind;
        lib_ui::draw(ui, canvas, np, ctx);
        return std::vector<uint8_t>(canvas.pixels().begin(), canvas.pixels().end());
    };
    for (const LibSection section : {LibSection::NowPlaying, LibSection::Visualizer}) {
        ui.lib.section = section;
        // With the built-in theme the frames must match in both sections, whether or not the
        // visualizer lies behind.
        EXPECT_EQ(drawn(true), drawn(false)) << int(section);
    }
}

// There are no expectations here: every section must draw to the end with 100,000-character and
// malformed UTF-8 strings, extreme or negative durations, 10,000 folders, NaN progress and volume,
// 100,000 queue rows and the smallest position.
TEST_F(Frame, HostileInputDrawsClipped) {
    const std::string huge(100'000, 'T');
    Library hostile = test::library_with({
        {.id = 1,
         .path = "\xff\xfe/x.mp3",
         .title = huge + "\xc3",
         .artist = huge,
         .album = huge,
         .duration = std::numeric_limits<int64_t>::max()},
        {.id = 2, .path = "a/0.mp3", .title = "", .duration = -5},
        {.id = 3, .path = "a/zero.mp3", .duration = 0},
    });
    for (int i = 0; i < 10'000; ++i)
        hostile.roots.push_back({"dir:/f" + std::to_string(i), "/f/" + huge.substr(0, 50), i % 2 == 0});
    VideoEntry video;
    video.id = 9;
    video.path = "v.webm";
    video.title = huge;
    video.duration = -1;
    video.width = video.height = 1;
    hostile.videos.push_back(video);
    // Track 1's art is set to 5, whose thumbnail is 1×1 with exactly three bytes.
    hostile.thumbs.insert(hostile.tracks[0].art = 5, Thumb{{1, 2, 3}, 1, 1});
    Playlist p{4, huge, {}};
    p.items.push_back({"\xff/gone", huge, std::nan(""), std::nullopt});
    p.items.push_back({"/x", std::nullopt, 1e300, std::nullopt});
    hostile.playlists.push_back(p);
    std::map<uint32_t, float> watched{{9, std::nanf("")}, {1, 7}};
    // Every row carries the same values apart from entry_id, which takes its index.
    std::vector<QueueRow> rows(100'000, QueueRow{"q", "", true, 1, -7, 0, 0, false});
    for (uint32_t i = 0; i < rows.size(); ++i) rows[i].entry_id = i;
    np.up_next = {0, 1, 2, 3, 4};
    np.queue_rows = SharedQueueRows(std::make_shared<const std::vector<QueueRow>>(std::move(rows)));
    np.state = PlaybackState::Playing;
    np.volume = std::nanf("");
    np.position = std::numeric_limits<int64_t>::min();
    np.duration = 0;
    np.title = huge;
    ui.lib.face = LibFace::Library;
    struct Job {
        uint64_t done, total;
    };
    // One job reports done above total and the other a total of zero.
    for (const Job j : {Job{12, 10}, Job{3, 0}}) {
        for (uint8_t sec = 0; sec <= uint8_t(LibSection::About); ++sec) {
            ui.lib.section = LibSection(sec);
            ui.lib.selection = 0;
            ui.lib.hover = {HitKind::Row, 0, 0, 0};
            clear(1920, 1080);
            LibDrawContext ctx(hostile, watched);
            ctx.job_progress = LibJobProgress{LibJobProgress::Kind::Scanning, j.done, j.total};
            // Scene 200 and palette 9 lie outside the ranges of 0..9 and 0..3.
            ctx.visualizer = {200, 9};
            lib_ui::draw(ui, canvas, np, ctx);
        }
    }
    np.volume = 2;
    ui.lib.section = LibSection::Playlists;
    // Last, an opened playlist whose items hold NaN and huge numbers, drawn at 640×480.
    ui.lib.open = {OpenItemKind::Playlist, 4};
    clear(640, 480);
    lib_ui::draw(ui, canvas, np, LibDrawContext(hostile, watched));
}

}  // namespace
}  // namespace slx
