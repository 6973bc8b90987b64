/*
 * Tests subtitle layout and drawing by checking measured rectangles and canvas bytes. Plain text
 * is checked through the box sizes and positions from plain_subtitle_layout. Styled cues go
 * through styled_cue_layout, with one SubtitleStacks shared by the cues of a frame. Picture cues
 * are checked with place_region and blend_region on tiny canvases. The drawing tests build the
 * expected pixels by hand, mostly with draw_call_by_call, which replays the layout as separate
 * font and rectangle calls, and require draw_subtitles to give the same bytes whether or not
 * caches.subtitles reports its kept layer used.
 */
#include "ui/player/subtitle_draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "testing/light_theme.hpp"
#include "ui/gfx/background.hpp"
#include "ui/kit/paint_kit_impl.hpp"
#include "ui/player/input_test_impl.hpp"
#include "ui/player/screen_test_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

// Face index passed to measure_text and draw_text here; the byte comparisons below only hold if
// the subtitle code draws its text with this same face.
constexpr uint8_t medium_face = 1;

// One line made of one run with colour 0xFFFFFFFF, whose low byte (the alpha, as draw_call_by_call
// reads it) is 255, so the run is opaque; the third field is the run size. Alignment is the ASS
// numpad code: 2 sits at the bottom, 8 at the top and 5 in the middle.
AssLayout ass_line(const std::string& text, uint8_t alignment) {
    AssLayout a;
    a.lines = {{StyledRun{text, 0xFFFFFFFF, 50}}};
    a.alignment = alignment;
    return a;
}

// The fixture supplies ui and the scale s. The expectations treat the canvas as 1280 × 720 pixels,
// which is 720 / s high in unscaled units.
class Subtitles : public test::UiAtScale {};

TEST_P(Subtitles, PlainLineSitsAboveTheBottomOrTheBar) {
    ui.controls_visibility = 0;
    ui::PlainSubtitles p = ui::plain_subtitle_layout(ui, "Hello there", 600);
    ASSERT_EQ(p.lines.size(), 1u);
    // The font size is 4.2% of the unscaled height, clamped to 15..34. At s = 1 that is 30.24; at
    // s = 2 it is 15.12. Either way the pixel size is 30.24, so the box is 45.36 − 4 = 41.36 px
    // high at s = 1, and its bottom is at 720 − 38 = 682.
    const float S = std::clamp(720 / s * 0.042f, 15.0f, 34.0f);
    EXPECT_FLOAT_EQ(p.size_px, S * s);
    EXPECT_NEAR(p.lines[0].box.height, 1.5f * S * s - 4 * s, 1e-3);
    EXPECT_NEAR(p.lines[0].box.y + p.lines[0].box.height, 720 - 36 * s - 2 * s, 1e-3);
    ui.controls_visibility = 1;
    p = ui::plain_subtitle_layout(ui, "Hello there", 600);
    // With the bar shown, the line rises to 40·s below the bar top but no lower than 24·s above
    // the bottom. At s = 1 that is min(640, 696) − 2 = 638.
    EXPECT_NEAR(p.lines[0].box.y + p.lines[0].box.height, std::min(600 + 40 * s, 720 - 24 * s) - 2 * s, 1e-3);
}

TEST_P(Subtitles, EmptyParagraphGivesNoLineAndWideWordsStandAlone) {
    EXPECT_EQ(ui::plain_subtitle_layout(ui, "one\n\ntwo", 600).lines.size(), 2u);
    const std::string wide(200, 'W');
    const ui::PlainSubtitles p = ui::plain_subtitle_layout(ui, "a " + wide + " b", 600);
    ASSERT_EQ(p.lines.size(), 3u);
    EXPECT_EQ(p.lines[1].text, wide);
    EXPECT_GT(p.lines[1].width, 0.86f * 1280);
}

// Controls are hidden and the picture fills the window. The first bottom cue ends at the picture's
// bottom edge, and the second ends 2·s above the first one's top because the shared stacks grew.
// Top cues grow downward the same way, and the first top cue is centred on 640.
TEST_P(Subtitles, BottomCuesStackUpAndTopCuesDown) {
    ui.controls_visibility = 0;
    const Rect P{0, 0, 1280, 720};
    ui::SubtitleStacks stacks;
    const auto first = ui::styled_cue_layout(ui, ass_line("first", 2), P, 600, stacks);
    const auto second = ui::styled_cue_layout(ui, ass_line("second", 2), P, 600, stacks);
    ASSERT_TRUE(first && second);
    const ui::StyledLine& a = first->front();
    const ui::StyledLine& b = second->front();
    EXPECT_FLOAT_EQ(a.top + a.height, 720);
    EXPECT_FLOAT_EQ(b.top + b.height, a.top - 2 * s);
    const auto top1 = ui::styled_cue_layout(ui, ass_line("t1", 8), P, 600, stacks);
    const auto top2 = ui::styled_cue_layout(ui, ass_line("t2", 8), P, 600, stacks);
    EXPECT_FLOAT_EQ(top1->front().top, 0);
    EXPECT_FLOAT_EQ(top2->front().top, top1->front().height + 2 * s);
    EXPECT_FLOAT_EQ(top1->front().x + top1->front().width / 2, 640);
}

// The position (320, 90) in a 640 × 360 script scales by 2 into the 1280 × 720 picture, giving
// (640, 180). Alignment 5 centres the line on that point both ways, and a positioned cue leaves
// stacks.bottom at 0.
TEST_P(Subtitles, PositionedAlignmentFiveIsCentredBothWays) {
    AssLayout a = ass_line("centre", 5);
    a.play_res_x = 640;
    a.play_res_y = 360;
    a.pos = {{320, 90}};
    ui::SubtitleStacks stacks;
    const auto lines = ui::styled_cue_layout(ui, a, {0, 0, 1280, 720}, 600, stacks);
    ASSERT_TRUE(lines);
    const ui::StyledLine& l = lines->front();
    EXPECT_FLOAT_EQ(l.x + l.width / 2, 640);
    EXPECT_FLOAT_EQ(l.top + l.height / 2, 180);
    EXPECT_FLOAT_EQ(stacks.bottom, 0);
}

// One run at 50 and one at 1,000,000 both come out 5 px high in a 20 px high picture, so the
// picture bounds a run's size. A picture under a pixel high gives no layout at all.
TEST_P(Subtitles, RunSizeKeepsWithinThePicture) {
    AssLayout a = ass_line("x", 2);
    a.lines[0].push_back({"y", 0xFFFFFFFF, 1'000'000});
    ui::SubtitleStacks stacks;
    auto lines = ui::styled_cue_layout(ui, a, {0, 0, 100, 20}, 600, stacks);
    ASSERT_TRUE(lines);
    for (const ui::StyledPiece& p : lines->front().pieces) EXPECT_FLOAT_EQ(p.size, 5);
    EXPECT_FALSE(ui::styled_cue_layout(ui, a, {0, 0, 100, 0.5f}, 600, stacks));
}

// Each Subtitles test runs once at scale 1 and once at scale 2.
INSTANTIATE_TEST_SUITE_P(Scales, Subtitles, testing::Values(1.0f, 2.0f));

// At a 720 px picture height, a run size of 50 comes to 36 px, the size measured here. The picture
// width (w + 1) / 0.9 makes the 0.9 wrap width exactly one pixel wider than "aaaa bbbb". The break
// comes after the second word, and that word keeps its trailing space.
TEST(SubtitleWrap, PiecesBreakAfterSpacesAtTheWrapWidth) {
    UiState ui(false);
    AssLayout a = ass_line("aaaa bbbb cccc dddd", 1);
    ui::SubtitleStacks stacks;
    const float w = ui.caches.fonts.measure_text(medium_face, "aaaa bbbb", 36);
    const auto lines = ui::styled_cue_layout(ui, a, {0, 0, (w + 1) / 0.9f, 720}, 600, stacks);
    ASSERT_TRUE(lines);
    // a 0.9 wrap width in the picture holds two words at once
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ(lines->front().pieces.size(), 2u);
    EXPECT_EQ(lines->front().pieces[1].text, "bbbb ");
}

// In 1000 × 1000, a 1920 × 1080 picture fits the width with scale 1000/1920. That gives a height
// of 562.5 and a top of 218.75, which come out as 562 and 219. Without video the rect is the whole
// window.
TEST(PictureRect, FittedAndCentred) {
    UiState ui(false);
    NowPlaying np;
    np.has_video = true;
    np.picture_size = {1920, 1080};
    const auto same = [](const Rect& r, Rect e) {
        return r.x == e.x && r.y == e.y && r.width == e.width && r.height == e.height;
    };
    ui.set_viewport(1280, 720, 1);
    EXPECT_TRUE(same(ui::picture_rect(ui, np), {0, 0, 1280, 720}));
    ui.set_viewport(1000, 1000, 1);
    EXPECT_TRUE(same(ui::picture_rect(ui, np), {0, 219, 1000, 562}));
    np.has_video = false;
    EXPECT_TRUE(same(ui::picture_rect(ui, np), {0, 0, 1000, 1000}));
}

// A canvas of one known colour, and a placement of a region at the origin.
Canvas filled(uint32_t w, uint32_t h) {
    // The tests read a freshly resized canvas as #07060D with alpha 255, so its red byte is 7.
    Canvas c;
    c.resize(w, h);
    return c;
}

ui::RegionPlacement at_origin(uint32_t w, uint32_t h, double scale) {
    ui::RegionPlacement p;
    p.sx = p.sy = scale;
    p.x1 = uint32_t(std::ceil(w * scale));
    p.y1 = uint32_t(std::ceil(h * scale));
    return p;
}

TEST(PictureCue, HalvingIsTheAlphaWeightedMeanOfEachBox) {
    const std::vector<uint8_t> rgba = {
        200, 0, 0, 255, 100, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 255, 0, 40, 0, 255, 0, 0, 90, 255, 0, 0, 0, 0,
    };
    Canvas c = filled(2, 1);
    // Halving 4 × 2 into 2 × 1 makes each destination pixel the reduction of one 2 × 2 source box.
    ui::blend_region(c, at_origin(4, 2, 0.5), rgba, 4, 2);
    // Left box: all opaque, colour (300/4, 80/4, 0) = (75, 20, 0).
    EXPECT_EQ(c.pixel(0, 0)[0], 75);
    EXPECT_EQ(c.pixel(0, 0)[1], 20);
    EXPECT_EQ(c.pixel(0, 0)[2], 0);
    // Right box: one opaque pixel of four, coverage 0.25 over #07060D.
    const double cov = 0.25;
    EXPECT_EQ(c.pixel(1, 0)[0], uint8_t(7 + (0 - 7) * cov + 0.5));
    EXPECT_EQ(c.pixel(1, 0)[2], uint8_t(13 + (90 - 13) * cov + 0.5));
    // The destination stays opaque whatever the coverage.
    EXPECT_EQ(c.pixel(1, 0)[3], 255);
}

TEST(PictureCue, CoverageRules) {
    struct Case {
        uint8_t alpha_a, alpha_b;
        bool changes;
        uint8_t red;
    };
    // Two source pixels into one: coverage (a + b) / 510.
    const Case cases[] = {
        {0, 0, false, 7},                                    // transparent: left alone
        {1, 0, false, 7},                                    // 0.00196: left alone
        {255, 0, true, uint8_t(7 + (200 - 7) * 0.5 + 0.5)},  // 0.5
        {255, 255, true, 200},                               // opaque: written
    };
    // Each case halves a 1 × 2 pair of the same colour and differs only in the two alphas.
    for (const Case& k : cases) {
        const std::vector<uint8_t> rgba = {200, 100, 50, k.alpha_a, 200, 100, 50, k.alpha_b};
        Canvas c = filled(1, 1);
        ui::blend_region(c, at_origin(2, 1, 0.5), rgba, 2, 1);
        EXPECT_EQ(c.pixel(0, 0)[0], k.red) << int(k.alpha_a) << "," << int(k.alpha_b);
    }
}

// Source bytes are i·9, with every fourth byte an opaque alpha. The buffer is 3 × 2 × 4 = 24
// bytes.
TEST(PictureCue, OneToOneCopiesAndShortDataDrawsNothing) {
    std::vector<uint8_t> rgba(3 * 2 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 255 : uint8_t(i * 9);
    Canvas c = filled(3, 2);
    // At scale 1 with opaque pixels, each destination pixel takes its source bytes exactly.
    ui::blend_region(c, at_origin(3, 2, 1), rgba, 3, 2);
    for (size_t i = 0; i < rgba.size(); ++i) EXPECT_EQ(c.pixels()[i], rgba[i]);
    Canvas d = filled(3, 2);
    // 23 bytes is one short of 3 × 2 × 4, so the canvas keeps its red byte of 7.
    rgba.pop_back();
    ui::blend_region(d, at_origin(3, 2, 1), rgba, 3, 2);
    EXPECT_EQ(d.pixel(0, 0)[0], 7);
}

TEST(PictureCue, PlacementOfHostileRegions) {
    SubtitleBitmap bitmap;
    bitmap.canvas_width = 1920;
    bitmap.canvas_height = 1080;
    BitmapRegion region;
    region.width = 1200;
    region.height = 120;
    region.x = 360;
    region.y = 900;
    // The 1920 × 1080 bitmap canvas maps onto 1280 × 720 at two thirds. x 360..1560 becomes
    // 240..1040, and y 900..1020 becomes 600..680.
    auto p = ui::place_region(region, bitmap, {0, 0, 1280, 720}, 1280, 720);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x0, 240u);
    EXPECT_EQ(p->x1, 1040u);
    EXPECT_EQ(p->y0, 600u);
    EXPECT_EQ(p->y1, 680u);
    // Region positions at the ends of the int32 range give no placement.
    for (int32_t v : {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min() + 1}) {
        region.x = v;
        EXPECT_FALSE(ui::place_region(region, bitmap, {0, 0, 1280, 720}, 1280, 720));
    }
    region.x = 0;
    bitmap.canvas_width = 0;  // counts as 1
    // With canvas width 1, region width 1200 scales far past the 16384 px canvas, and the covered
    // columns stop at its edge.
    p = ui::place_region(region, bitmap, {0, 0, 16384, 16384}, 16384, 16384);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x1, 16384u);
    region.width = 0;
    // A zero-width region places nothing.
    EXPECT_FALSE(ui::place_region(region, bitmap, {0, 0, 1280, 720}, 1280, 720));
    region.width = 1;
    bitmap.canvas_width = 65535;
    EXPECT_FALSE(ui::place_region(region, bitmap, {0, 0, 1280, 720}, 1280, 720));  // under a pixel once scaled
}

// Run colours carry their alpha in the low byte. A zero-alpha outline must add no outline copies,
// so the frame equals one plain draw_text at the layout's baseline (top + 0.8 × height).
TEST(StyledCue, TransparentOutlineDrawsOneCopyAndZeroOpacityNothing) {
    UiState ui(false);
    ui.set_viewport(400, 200, 1);
    ui.controls_visibility = 0;
    NowPlaying np = test::snapshot(PlaybackState::Playing);
    Cue cue;
    cue.ass = ass_line("Ab", 7);
    cue.ass->outline_colour = 0xFF000000;  // alpha 0
    cue.ass->lines[0][0].colour = 0xFF0000FF;
    np.cues = {cue};
    Canvas drawn = filled(400, 200);
    ui::draw_subtitles(ui, drawn, np, ui.controls(np));

    ui::SubtitleStacks stacks;
    const auto lines = ui::styled_cue_layout(ui, *cue.ass, {0, 0, 400, 200}, 0, stacks);
    const ui::StyledLine& l = lines->front();
    Canvas once = filled(400, 200);
    ui.caches.fonts.draw_text(once, medium_face, "Ab", 0xFF0000FF, l.pieces[0].size, l.x, l.top + 0.8f * l.height, 1,
                              0);
    EXPECT_TRUE(std::equal(drawn.pixels().begin(), drawn.pixels().end(), once.pixels().begin()));

    // The inverse case: a fully transparent run with an opaque outline draws nothing, neither the
    // text nor its outline.
    np.cues[0].ass->lines[0][0].colour = 0xFF000000;
    np.cues[0].ass->outline_colour = 0x000000FF;
    Canvas none = filled(400, 200);
    ui::draw_subtitles(ui, none, np, ui.controls(np));
    EXPECT_TRUE(std::equal(none.pixels().begin(), none.pixels().end(), filled(400, 200).pixels().begin()));
}

// The styled run is fully transparent. Since the canvas stays untouched, the plain "plain" text
// must not have been drawn either.
TEST(StyledCue, StyledCuesWinOverPlainText) {
    UiState ui(false);
    ui.set_viewport(400, 200, 1);
    NowPlaying np = test::snapshot(PlaybackState::Playing);
    np.cue_text = "plain";
    Cue cue;
    cue.ass = ass_line("styled", 7);
    cue.ass->lines[0][0].colour = 0xFFFFFF00;  // invisible
    np.cues = {cue};
    Canvas c = filled(400, 200);
    ui::draw_subtitles(ui, c, np, ui.controls(np));
    EXPECT_TRUE(std::equal(c.pixels().begin(), c.pixels().end(), filled(400, 200).pixels().begin()));
}

// Cues of every styling that the kept layer draws: outlined and not, italic
// and bold, half transparent, stacked, positioned, and a long one that runs
// far past the canvas.
std::vector<Cue> mixed_cues() {
    // Twelve cues cycle alignments 1..9 and four colours: opaque white, another opaque colour,
    // alpha 0x80 and alpha 0. They also vary italic, bold and outline. Each gets a second run at
    // size 80 and a second line at size 30, and cues 4 and 9 are positioned.
    std::vector<Cue> cues;
    const uint32_t colours[] = {0xFFFFFFFF, 0xFFE040FF, 0x40C0FF80, 0xFFFFFF00};
    for (int i = 0; i < 12; ++i) {
        Cue cue;
        AssLayout a = ass_line("Cue number " + std::to_string(i) + " says something", uint8_t(1 + i % 9));
        a.lines[0][0].colour = colours[i % 4];
        a.lines[0][0].italic = i % 3 == 0;
        a.lines[0][0].bold = i % 2;
        a.lines[0].push_back({" and more", 0x20FF20FF, 80, 0, uint8_t(i % 2), 0, 0});
        a.lines.push_back({{"second line", 0xFFFFFFFF, 30}});
        a.outline_colour = i % 4 == 1 ? 0x00000000 : 0x000000FF;
        if (i % 5 == 4) a.pos = {{100 + 20 * i, 40 * i}};
        cue.ass = a;
        cues.push_back(cue);
    }
    Cue long_cue;
    std::string words;
    while (words.size() < 4000) words += "overflowing words ";
    // Over 4000 characters at size 120 wrap into more lines than the canvas holds.
    long_cue.ass = ass_line(words, 2);
    long_cue.ass->lines[0][0].size_per_mille = 120;
    cues.push_back(long_cue);
    return cues;
}

// The canvas under the subtitles: the picture, different every frame.
Canvas picture(uint32_t w, uint32_t h, uint32_t seed) {
    Canvas c = filled(w, h);
    // A linear congruential sequence seeded by the frame fills the colour bytes with alpha 255.
    // Each frame therefore shows a different picture under the same cues.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < c.pixels().size(); ++i) {
        x = x * 1664525u + 1013904223u;
        c.pixels()[i] = i % 4 == 3 ? 255 : uint8_t(x >> 24);
    }
    return c;
}

// The styled cues drawn as the layout says, call by call: for each piece
// eight outline copies, the piece, its underline and strike-out.
void draw_call_by_call(UiState& ui, Canvas& c, const NowPlaying& np) {
    // The cues share one stacks in list order, as draw_subtitles must for the bytes to match.
    ui::SubtitleStacks stacks;
    for (const Cue& cue : np.cues) {
        const auto lines =
            ui::styled_cue_layout(ui, *cue.ass, ui::picture_rect(ui, np), ui.controls(np).bar_top, stacks);
        if (!lines) continue;
        // The outline colour is forced opaque, and its strength comes only from the opacity
        // argument.
        const uint32_t outline = gfx::with_alpha(cue.ass->outline_colour, 255);
        for (const ui::StyledLine& line : *lines) {
            const float y = line.top + 0.8f * line.height;
            float x = line.x;
            for (const ui::StyledPiece& p : line.pieces) {
                const uint32_t color = gfx::with_alpha(p.run->colour, 255);
                const float alpha = float(p.run->colour & 0xFF) / 255.0f;
                const auto text = [&](uint32_t col, float px, float py, float opacity) {
                    if (p.run->italic) {
                        ui.caches.fonts.draw_text_slanted(c, p.face, p.text, col, p.size, px, py, opacity, 0.2f);
                    } else {
                        ui.caches.fonts.draw_text(c, p.face, p.text, col, p.size, px, py, opacity, 0);
                    }
                };
                // Outline copies are drawn only when the outline's alpha byte is non-zero and the
                // run is visible. They are offset by d = max(0.055 × size, 1): for a 36 px piece,
                // d = 1.98.
                if ((cue.ass->outline_colour & 0xFF) != 0 && alpha > 0) {
                    const float d = std::max(0.055f * p.size, 1.0f);
                    const float offsets[8][2] = {{-d, 0}, {d, 0}, {0, -d}, {0, d}, {-d, -d}, {d, -d}, {-d, d}, {d, d}};
                    for (const auto& o : offsets) text(outline, x + o[0], y + o[1], 0.9f * alpha);
                }
                text(color, x, y, alpha);
                // The underline sits 0.12 × size below the baseline and the strike-out 0.3 × size
                // above it. Both are max(0.06 × size, 1) thick and as wide as the piece.
                const float t = std::max(0.06f * p.size, 1.0f);
                const Paint paint = Paint::solid(Rgba::from_draw_word(color));
                if (p.run->underline) c.fill_rounded_rect({x, y + 0.12f * p.size, p.width, t}, paint, 0, alpha);
                if (p.run->strikeout) c.fill_rounded_rect({x, y - 0.3f * p.size, p.width, t}, paint, 0, alpha);
                x += p.width;
            }
        }
    }
}

// Scale 1 with the controls hidden, so the bar never shifts the cues.
UiState window(uint32_t w, uint32_t h) {
    UiState ui(false);
    ui.set_viewport(w, h, 1);
    ui.controls_visibility = 0;
    return ui;
}

// Three frames over different pictures must match the call-by-call bytes, with the kept layer in
// use each time.
TEST(StyledCue, TheKeptLayerDrawsTheBytesOfDrawingCallByCall) {
    NowPlaying np = test::snapshot(PlaybackState::Playing);
    np.cues = mixed_cues();
    UiState kept = window(480, 270);
    UiState reference = window(480, 270);
    for (uint32_t frame = 0; frame < 3; ++frame) {
        Canvas expected = picture(480, 270, frame);
        draw_call_by_call(reference, expected, np);
        Canvas laid = picture(480, 270, frame);
        ui::draw_subtitles(kept, laid, np, kept.controls(np));
        EXPECT_TRUE(kept.caches.subtitles.layer_used());
        EXPECT_TRUE(std::ranges::equal(expected.pixels(), laid.pixels())) << frame;
    }
    // Another cue list, and a window of another size, get a new layer.
    np.cues.pop_back();
    // After one cue is removed, and then at a width of 500, the output must still match, so a
    // stale layer would fail here.
    for (const uint32_t width : {480u, 500u}) {
        kept.set_viewport(width, 270, 1);
        reference.set_viewport(width, 270, 1);
        Canvas expected = picture(width, 270, 9);
        draw_call_by_call(reference, expected, np);
        Canvas laid = picture(width, 270, 9);
        ui::draw_subtitles(kept, laid, np, kept.controls(np));
        EXPECT_TRUE(std::ranges::equal(expected.pixels(), laid.pixels())) << width;
    }
}

// Many opaque cues over one another: the earliest are hidden under the
// later ones and left out of the layer, which still gives the same bytes.
TEST(StyledCue, CuesHiddenUnderLaterOnesAreLeftOut) {
    NowPlaying np = test::snapshot(PlaybackState::Playing);
    for (int i = 0; i < 24; ++i) {
        Cue cue;
        std::string words;
        while (words.size() < 1500) words += "MW" + std::to_string(i) + " ";
        cue.ass = ass_line(words, 7);
        cue.ass->lines[0][0].size_per_mille = 60;
        cue.ass->lines[0][0].bold = 1;
        np.cues.push_back(cue);
    }
    UiState kept = window(320, 180);
    UiState reference = window(320, 180);
    Canvas expected = picture(320, 180, 4);
    draw_call_by_call(reference, expected, np);
    Canvas laid = picture(320, 180, 4);
    ui::draw_subtitles(kept, laid, np, kept.controls(np));
    EXPECT_TRUE(kept.caches.subtitles.layer_used());
    EXPECT_TRUE(std::ranges::equal(expected.pixels(), laid.pixels()));
}

// Underline, strike-out and italic in the first cue send the frame down the direct path, so the
// kept layer stays unused on both frames while the bytes still match.
TEST(StyledCue, UnderlinedCuesAreDrawnCallByCall) {
    NowPlaying np = test::snapshot(PlaybackState::Playing);
    Cue cue;
    cue.ass = ass_line("under and through", 2);
    cue.ass->lines[0][0].underline = 1;
    cue.ass->lines[0][0].italic = 1;
    cue.ass->lines[0].push_back({" struck", 0xFFFFFFFF, 50, 0, 0, 0, 1});
    np.cues = {cue, mixed_cues()[3]};
    UiState ui = window(400, 200);
    UiState reference = window(400, 200);
    Canvas expected = picture(400, 200, 1);
    draw_call_by_call(reference, expected, np);
    for (int frame = 0; frame < 2; ++frame) {
        Canvas c = picture(400, 200, 1);
        ui::draw_subtitles(ui, c, np, ui.controls(np));
        EXPECT_FALSE(ui.caches.subtitles.layer_used());
        EXPECT_TRUE(std::ranges::equal(expected.pixels(), c.pixels()));
    }
}

// Many long plain cues at once: only the lines that reach the window are
// drawn, and the text is broken as before.
TEST(Subtitles, ManyLongPlainCuesKeepTheirBreaks) {
    UiState ui(false);
    ui.set_viewport(640, 360, 1);
    std::string text;
    // 64 paragraphs of about 4096 characters each, far more lines than the 360 px window shows.
    for (int i = 0; i < 64; ++i) {
        if (i) text += '\n';
        while (text.size() < size_t(i + 1) * 4096) text += "word" + std::to_string(i) + " ";
    }
    NowPlaying np = test::snapshot(PlaybackState::Playing);
    np.cue_text = text;
    const float bar_top = ui.controls(np).bar_top;
    const ui::PlainSubtitles p = ui::plain_subtitle_layout(ui, text, bar_top);
    ASSERT_GT(p.lines.size(), 64u);
    for (const ui::PlainLine& l : p.lines) {
        // Every line fits within 0.86 of the width, and its stored width is exactly its measured
        // width at size_px.
        EXPECT_LE(l.width, 0.86f * 640);
        EXPECT_FLOAT_EQ(l.width, ui.caches.fonts.measure_text(medium_face, l.text, p.size_px));
    }
    // Every line drawn, those far above the window included, gives the same bytes.
    Canvas every = picture(640, 360, 2);
    for (const ui::PlainLine& l : p.lines) {
        // The dark box is #07060D at alpha 199 with radius 8, and the text baseline comes from the
        // line's centre_y.
        every.fill_rounded_rect(l.box, Paint::solid(ui::kit::fixed(0x07060D, 199)), 8, 1);
        ui.caches.fonts.draw_text(every, medium_face, l.text, ui::kit::at(ColorKey::text_strong), p.size_px, l.x,
                                  ui::kit::baseline(l.centre_y, p.size_px), 1, 0);
    }
    Canvas c = picture(640, 360, 2);
    ui::draw_subtitles(ui, c, np, ui.controls(np));
    EXPECT_TRUE(std::ranges::equal(every.pixels(), c.pixels()));
}

// The box stays dark under every theme; a light theme's dark text must not
// vanish on it, whatever the picture under the box.
TEST(Subtitles, PlainLinesStandOutOnTheirBoxUnderALightTheme) {
    const test::LightTheme light;
    // Under the box: the night backdrop (no picture), or a white or black picture.
    const std::optional<Rgba> pictures[] = {std::nullopt, Rgba{255, 255, 255, 255}, Rgba{0, 0, 0, 255}};
    UiState ui = window(640, 360);
    NowPlaying np = test::snapshot(PlaybackState::Playing);
    np.cue_text = "Hello there";
    const ui::PlainSubtitles p = ui::plain_subtitle_layout(ui, *np.cue_text, ui.controls(np).bar_top);
    ASSERT_EQ(p.lines.size(), 1u);
    const Rect& box = p.lines[0].box;
    for (const std::optional<Rgba>& picture : pictures) {
        Canvas canvas = filled(640, 360);
        if (picture) {
            canvas.fill_rect_paint({0, 0, 640, 360}, Paint::solid(*picture), 1);
        } else {
            gfx::draw_night_backdrop(canvas);
        }
        ui::draw_subtitles(ui, canvas, np, ui.controls(np));
        // The box alone shows between its left edge and the text.
        const Rgba ground = test::canvas_pixel(canvas, uint32_t(box.x + 6), uint32_t(box.y + box.height / 2));
        const Rect text{p.lines[0].x, box.y, p.lines[0].width, box.height};
        EXPECT_GE(test::strongest_contrast(canvas, text, ground), 3.0f) << (picture ? int(picture->r) : -1);
    }
}

TEST(SubtitleFuzz, HostileCuesDrawClippedOrNothing) {
    UiState ui(false);
    NowPlaying np = test::snapshot(PlaybackState::Playing);
    np.has_video = true;
    const int32_t big = std::numeric_limits<int32_t>::max();
    for (int i = 0; i < 64; ++i) {
        Cue cue;
        // Alignments 0 and 255 fall outside the numpad codes. The second run has size 0 or
        // 1,000,000, the second line is empty, and play resolutions, margins and positions sit at
        // extreme values.
        AssLayout a = ass_line(std::string(4096, char('a' + i % 26)), uint8_t(i % 2 ? 0 : 255));
        a.lines[0].push_back({"small ", 0xFFFFFF80, i % 2 ? 0 : 1'000'000, 1, 1, 1, 1});
        a.lines.push_back({});
        a.play_res_x = i % 2 ? 1 : 133'333;
        a.play_res_y = i % 3 ? 1 : 133'333;
        a.margin_l = i % 2 ? big : -big;
        a.margin_v = big;
        if (i % 4 == 0) a.pos = {{big, -big - 1}};
        a.outline_colour = 0x000000FF;
        cue.ass = a;
        np.cues.push_back(cue);
    }
    // Viewports of 1 × 1 and 640 × 360 are crossed with pictures of 0 × 0 and 1 × 65535. Nothing
    // is asserted: each draw only has to return.
    for (auto [vw, vh] : {std::pair{1u, 1u}, std::pair{640u, 360u}}) {
        for (auto [pw, ph] : {std::pair{0u, 0u}, std::pair{1u, 65535u}}) {
            ui.set_viewport(vw, vh, 1);
            np.picture_size = {pw, ph};
            Canvas c = filled(vw, vh);
            ui::draw_subtitles(ui, c, np, ui.controls(np));
        }
    }
}

}  // namespace
}  // namespace slx
