/*
 * Lays out and draws subtitles over the player picture. Styled cues are broken into pieces and
 * lines by styled_cue_lines and positioned by place_styled_lines, using alignment, margins or a
 * set position, with bottom and top cues stacking. draw_subtitles draws them either through
 * SubtitleCache's layer, last blend first and without bars, or blend by blend straight onto the
 * canvas together with bitmap cues in list order. Bitmap cues are scaled from their own canvas
 * onto the picture rectangle and area-averaged into the window. Plain text is broken by measured
 * width and centred above the control bar, line by line, in dark boxes.
 */
#include "ui/player/subtitle_draw.hpp"

#include <algorithm>
#include <cmath>

#include "core/arith.hpp"
#include "core/utf8.hpp"
#include "subs/picture_cache.hpp"
#include "ui/gfx/blend_layer.hpp"
#include "ui/kit/paint_kit_impl.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/player/subtitle_cache.hpp"
#include "ui/ui_state.hpp"

namespace slx::ui {

namespace {

constexpr uint32_t box_ink = 0x07060D;
constexpr uint8_t box_alpha = 199;

// The box over a white picture, the lightest it ever shows. It is dark
// under every theme, so its text is made to stand out from this.
constexpr Rgba box_at_lightest() {
    const auto over_white = [](uint32_t ink) {
        // Each channel is composited over 255 with rounding, e.g. red 0x07: (7·199 + 255·56 + 127)
        // / 255 = 15800 / 255, which truncates to 61.
        return uint8_t((ink * box_alpha + 255u * (255u - box_alpha) + 127u) / 255u);
    };
    return {over_white(box_ink >> 16), over_white(box_ink >> 8 & 0xFF), over_white(box_ink & 0xFF), 255};
}

// The pixel index floor(v) or ceil(v), kept within lo..hi.
int64_t clamp_index(double v, int64_t lo, int64_t hi) { return std::clamp(sat_cast<int64_t>(v), lo, hi); }

// The bottom edge of bottom-aligned text while the bar shows above 5 %.
float bar_limited(const UiState& ui, float edge, float bar_top) {
    // With scale 1, bar_top 600 and an edge of 700, the text's bottom edge becomes 640; with the
    // bar at or below 5 % visibility the edge is kept as given.
    return ui.controls_visibility > 0.05f ? std::min(edge, bar_top + 40 * ui.scale) : edge;
}

// Pieces of a run's text, each ending after a space (U+0020) when it has one.
std::vector<std::string_view> cut_after_spaces(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            pieces.push_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

// An ASS cue with no lines does not count, so a list holding only such cues falls through to the
// plain text path.
bool is_styled(const Cue& cue) { return cue.bitmap || (cue.ass && !cue.ass->lines.empty()); }

// Calls f(i) for i from 0 to n - 1, or from n - 1 down to 0.
template <class F>
void for_each_index(size_t n, bool last_first, F f) {
    // With n = 0 the loop never runs, so n - 1 cannot wrap around.
    for (size_t k = 0; k < n; ++k) f(last_first ? n - 1 - k : k);
}

// The pixels a piece's glyphs can touch when drawn at pen x on baseline y,
// with copies up to d away and rows leaning by the slant: generous by a few
// pixels, and by the float error of long pens far away.
struct Reach {
    float left, top, right, bottom;
};

Reach reach_of(const font::InkBox& ink, float x, float y, float d, float slant) {
    // For x 100, y 50, ink left -2, right 30 and d 0, slack is 2 + 0.001·182 = 2.182; with slant
    // 0.2 and ink top -20, bottom 5, lean is 0.2·22 + 1 = 5.4.
    const float slack = 2 + d + 1e-3f * (std::fabs(x) + std::fabs(y) + std::fabs(ink.left) + std::fabs(ink.right));
    const float lean = slant * (std::max(std::fabs(ink.top), std::fabs(ink.bottom)) + 2) + (slant != 0 ? 1 : 0);
    return {x + ink.left - slack - lean, y + ink.top - slack, x + ink.right + slack + lean, y + ink.bottom + slack};
}

// Written so a NaN position counts as reaching, as drawing would place it.
bool on_canvas(const Reach& r, float W, float H) {
    // Every comparison with NaN is false, so a NaN edge leaves the negation true.
    return !(r.right <= 0 || r.left >= W || r.bottom <= 0 || r.top >= H);
}

// Whether the sink still takes blends inside the reach (a NaN one counts
// as the whole canvas).
bool sink_takes(const gfx::BlendSink& sink, const Reach& r) {
    if (std::isnan(r.left) || std::isnan(r.top) || std::isnan(r.right) || std::isnan(r.bottom)) return true;
    // The right and bottom ends go one pixel past the rounded-up edge, so the range asked of the
    // sink covers the last touched pixel.
    return sink.reaches(sat_cast<int64_t>(std::floor(r.left)), sat_cast<int64_t>(std::floor(r.top)),
                        sat_cast<int64_t>(std::ceil(r.right)) + 1, sat_cast<int64_t>(std::ceil(r.bottom)) + 1);
}

// How a styled drawing goes: every blend in order into a canvas, with the
// underline and strike-out bars; or last blend first into a layer, which
// holds no bars, leaving out what the sink no longer takes.
struct StyledDraw {
    Fonts& fonts;
    gfx::BlendSink& sink;
    // Null when drawing into the layer, which is what keeps bars out of it.
    Canvas* bars;
    uint32_t W, H;
    bool last_first;
    // Scratch glyph storage reused by every last-first piece drawn with this struct.
    std::vector<font::PlacedGlyph> placed;
};

void draw_piece(StyledDraw& d, const StyledPiece& p, uint32_t color, float x, float y, float opacity, float slant) {
    const auto row = [&](const uint8_t* coverage, uint32_t i, uint32_t j, size_t count) {
        d.sink.mask_row(coverage, i, j, count, color, opacity);
    };
    if (d.last_first) {
        // In last-first order, rows the sink no longer takes are skipped before they are
        // rasterised.
        const auto keep = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
            return d.sink.reaches(x0, y0, x1, y1);
        };
        font::for_each_glyph_row_last_first(d.fonts, p.face, p.text, p.size, x, y, slant, d.W, d.H, d.placed, keep,
                                            row);
    } else {
        font::for_each_glyph_row(d.fonts, p.face, p.text, p.size, x, y, slant, d.W, d.H, row);
    }
}

// One styled cue's pieces: outline copies, the piece, its bars.
void draw_styled_lines(StyledDraw& d, const std::vector<StyledLine>& lines, subs::Rgba outline) {
    // Colours carry alpha in the low byte; an outline with alpha 0 draws no copies.
    const bool outlined = (outline & 0xFF) != 0;
    const uint32_t outline_color = gfx::with_alpha(outline, 255);
    std::vector<float> pens;
    for_each_index(lines.size(), d.last_first, [&](size_t li) {
        const StyledLine& line = lines[li];
        // The baseline sits 0.8 of the line height below the line's top.
        const float y = line.top + 0.8f * line.height;
        // Pens are gathered before drawing because last-first order walks the pieces backwards,
        // yet each piece's x depends on the widths of those before it.
        pens.clear();
        float x = line.x;
        for (const StyledPiece& p : line.pieces) {
            pens.push_back(x);
            x += p.width;
        }
        for_each_index(line.pieces.size(), d.last_first, [&](size_t k) {
            const StyledPiece& p = line.pieces[k];
            const float px = pens[k];
            const uint32_t color = gfx::with_alpha(p.run->colour, 255);
            const float alpha = float(p.run->colour & 0xFF) / 255.0f;
            const float slant = p.run->italic ? 0.2f : 0.0f;
            const bool outline_drawn = outlined && alpha > 0;
            // Outline copies sit dd away in eight directions, e.g. size 40 gives 2.2 pixels, and
            // never less than one pixel.
            const float dd = std::max(0.055f * p.size, 1.0f);
            const Reach reach = reach_of(p.ink, px, y, outline_drawn ? dd : 0, slant);
            // A piece with no ink, off the canvas, or outside what the sink still takes is not
            // drawn, but its bars below are still filled.
            const bool drawn = !p.ink.empty && on_canvas(reach, float(d.W), float(d.H)) && sink_takes(d.sink, reach);
            if (drawn) {
                const float offsets[8][2] = {{-dd, 0},   {dd, 0},   {0, -dd},  {0, dd},
                                             {-dd, -dd}, {dd, -dd}, {-dd, dd}, {dd, dd}};
                const auto outline_copies = [&] {
                    if (!outline_drawn) return;
                    for_each_index(8, d.last_first, [&](size_t o) {
                        draw_piece(d, p, outline_color, px + offsets[o][0], y + offsets[o][1], 0.9f * alpha, slant);
                    });
                };
                // Drawn forward, the eight copies go under the piece; drawn last first, the piece
                // comes before its copies, keeping the same stacking.
                if (!d.last_first) outline_copies();
                draw_piece(d, p, color, px, y, alpha, slant);
                if (d.last_first) outline_copies();
            }
            if (d.bars) {
                // Bars are 6 % of the size thick, at least one pixel; the underline sits 0.12·size
                // below the baseline and the strike-out 0.3·size above it.
                const float t = std::max(0.06f * p.size, 1.0f);
                const Paint paint = Paint::solid(Rgba::from_draw_word(color));
                if (p.run->underline) d.bars->fill_rounded_rect({px, y + 0.12f * p.size, p.width, t}, paint, 0, alpha);
                if (p.run->strikeout) d.bars->fill_rounded_rect({px, y - 0.3f * p.size, p.width, t}, paint, 0, alpha);
            }
        });
    });
}

void draw_picture_cue(UiState& ui, Canvas& c, const SubtitleBitmap& bitmap, const Rect& picture) {
    for (const BitmapRegion& region : bitmap.regions) {
        const auto place = place_region(region, bitmap, picture, c.width(), c.height());
        // Regions that place nothing, or whose pixels the picture cache cannot give, are left out
        // without stopping the others.
        if (!place) continue;
        const auto rgba = ui.caches.picture_cache.rgba(region);
        if (!rgba) continue;
        blend_region(c, *place, *rgba, region.width, region.height);
    }
}

}  // namespace

bool has_subtitles(const NowPlaying& np) {
    if (np.cue_text && !np.cue_text->empty()) return true;
    return std::any_of(np.cues.begin(), np.cues.end(), is_styled);
}

// Fits the picture inside the viewport, keeping its aspect ratio, and centres it. A 1920 × 800
// video in 1280 × 720 gives k = 2/3, size 1280 × 533, and y = floor(93.3 + 0.5) = 94. With no
// video or a zero dimension, the whole viewport is used.
Rect picture_rect(const UiState& ui, const NowPlaying& np) {
    const double wv = ui.viewport_width;
    const double hv = ui.viewport_height;
    const double w = np.picture_size.width;
    const double h = np.picture_size.height;
    if (!np.has_video || w == 0 || h == 0) return {0, 0, float(wv), float(hv)};
    const double k = std::min(wv / w, hv / h);
    return {float(std::floor((wv - w * k) / 2 + 0.5)), float(std::floor((hv - h * k) / 2 + 0.5)),
            float(std::floor(w * k)), float(std::floor(h * k))};
}

// Each '\n' starts a new paragraph, and words join with single spaces while the sum of advances
// stays within limit. A word wider than the limit stays alone on its line uncut. Empty text or an
// empty paragraph adds no line.
std::vector<PlainLine> break_plain_lines(Fonts& fonts, std::string_view text, float size, float limit) {
    // Widths grow glyph by glyph in the order measure_text adds them, so a
    // candidate line's width is its measured width without measuring it again.
    const auto add_advances = [&](float width, std::string_view s) {
        for (size_t pos = 0; pos < s.size();)
            width = width + fonts.glyph(kit::medium, utf8::next(s, pos), size).advance;
        return width;
    };
    std::vector<PlainLine> lines;
    const auto finish = [&](std::string& line, float width) {
        PlainLine pl;
        pl.ink = font::ink_box(fonts, kit::medium, line, size);
        pl.width = width;
        pl.text = std::move(line);
        lines.push_back(std::move(pl));
    };
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line;
        float line_width = 0;
        for (std::string_view word : split_words(text.substr(start, end - start))) {
            if (line.empty()) {
                line = std::string(word);
                line_width = add_advances(0.0f, word);
                continue;
            }
            // The width of the line with a space and the next word appended, built from the line's
            // running width.
            const float width = add_advances(add_advances(line_width, " "), word);
            if (width <= limit) {
                line += ' ';
                line += word;
                line_width = width;
            } else {
                finish(line, line_width);
                line = std::string(word);
                line_width = add_advances(0.0f, word);
            }
        }
        if (!line.empty()) finish(line, line_width);
        // After the last paragraph start passes text.size() and the loop ends; a trailing '\n'
        // runs it once more on an empty paragraph, which adds nothing.
        start = end + 1;
    }
    return lines;
}

namespace {

// Places line i of n plain lines (its width known) of the given size.
void place_plain_line(const UiState& ui, PlainLine& line, size_t i, size_t n, float size_px, float bar_top) {
    // The block of n lines, each 1.5·size high, ends just above the bar when it shows, else 36s
    // above the window bottom, and never lower than 24s above the bottom. With H 720, s 1, the bar
    // hidden, n 2 and size 30, it starts at 684 - 90 = 594, with centres at 616.5 and 661.5.
    const float s = ui.scale;
    const float W = float(ui.viewport_width);
    const float H = float(ui.viewport_height);
    const float L = 1.5f * size_px;
    const float b = ui.controls_visibility > 0.05f ? bar_top + 40 * s : H - 36 * s;
    const float top = std::min(b, H - 24 * s) - float(n) * L;
    line.centre_y = top + (float(i) + 0.5f) * L;
    line.x = W / 2 - line.width / 2;
    line.box = {line.x - 12 * s, line.centre_y - L / 2 + 2 * s, line.width + 24 * s, L - 4 * s};
}

float plain_size(const UiState& ui) {
    // 4.2 % of the logical height, kept within 15..34 logical pixels; a 720-high window at scale 1
    // gives 30.24.
    return std::clamp(float(ui.viewport_height) / ui.scale * 0.042f, 15.0f, 34.0f) * ui.scale;
}

const std::vector<PlainLine>& plain_lines(UiState& ui, std::string_view text, float size_px) {
    // Lines wrap at 86 % of the viewport width.
    return ui.caches.subtitles.plain_lines(ui.caches.fonts, text, size_px, 0.86f * float(ui.viewport_width));
}

}  // namespace

PlainSubtitles plain_subtitle_layout(UiState& ui, std::string_view text, float bar_top) {
    PlainSubtitles out;
    out.size_px = plain_size(ui);
    out.lines = plain_lines(ui, text, out.size_px);
    for (size_t i = 0; i < out.lines.size(); ++i)
        place_plain_line(ui, out.lines[i], i, out.lines.size(), out.size_px, bar_top);
    return out;
}

// Returns nullopt for a picture under one pixel high or without positive width, NaN included.
// Margins scale from the script's play_res_x to the picture width. The wrap width is 90 % of the
// picture with a set position, otherwise the width between the margins but no less than 30 %. Each
// piece keeps a pointer to its run, so ass must outlive the returned lines.
std::optional<std::vector<StyledLine>> styled_cue_lines(UiState& ui, const AssLayout& ass, const Rect& P) {
    if (!(P.height >= 1.0f) || !(P.width > 0.0f)) return std::nullopt;
    const float s = ui.scale;
    const double rx = std::max<double>(ass.play_res_x, 1);
    const float mL = float(std::max(ass.margin_l, 0) * double(P.width) / rx);
    const float mR = float(std::max(ass.margin_r, 0) * double(P.width) / rx);
    const float wrap = ass.pos ? 0.9f * P.width : std::max(P.width - mL - mR, 0.3f * P.width);

    std::vector<StyledLine> lines;
    for (const std::vector<StyledRun>& cue_line : ass.lines) {
        lines.emplace_back();
        // An empty cue line still takes 20s of height as a blank line.
        if (cue_line.empty()) lines.back().height = 20 * s;
        for (const StyledRun& run : cue_line) {
            const double wanted = double(run.size_per_mille) * 0.001 * double(P.height);
            // In a picture under 40s high the upper bound wins.
            const float size = float(std::min(std::max(wanted, 10.0 * s), 0.25 * double(P.height)));
            const uint8_t face = run.bold ? kit::bold : kit::medium;
            const float space = ui.caches.fonts.measure_text(face, " ", size);
            for (std::string_view piece : cut_after_spaces(run.text)) {
                const float w = ui.caches.fonts.measure_text(face, piece, size);
                const float e = piece.back() == ' ' ? space : 0;
                // The width of a trailing space is left out of the test, so that space may hang
                // past the wrap width. The first piece of a line never wraps, so an overlong word
                // stays whole.
                if (!lines.back().pieces.empty() && lines.back().width + w - e > wrap) lines.emplace_back();
                StyledLine& l = lines.back();
                l.pieces.push_back(
                    {std::string(piece), &run, size, w, face, font::ink_box(ui.caches.fonts, face, piece, size)});
                l.width += w;
                l.height = std::max(l.height, 1.25f * size);
            }
        }
    }
    return lines;
}

void place_styled_lines(const UiState& ui, const AssLayout& ass, const Rect& P, float bar_top, SubtitleStacks& stacks,
                        std::vector<StyledLine>& lines) {
    const float s = ui.scale;
    const double rx = std::max<double>(ass.play_res_x, 1);
    const double ry = std::max<double>(ass.play_res_y, 1);
    const float mL = float(std::max(ass.margin_l, 0) * double(P.width) / rx);
    const float mR = float(std::max(ass.margin_r, 0) * double(P.width) / rx);
    const float mV = float(std::max(ass.margin_v, 0) * double(P.height) / ry);
    // Alignment works like a keypad: 0 counts as 1 and values above 9 as 9. row 0 is bottom, 1
    // middle, 2 top; column 0 left, 1 centre, 2 right. Alignment 8 gives a = 7, row 2, column 1,
    // which means top centre.
    const int a = ass.alignment == 0 ? 0 : std::min<int>(ass.alignment, 9) - 1;
    const int row = a / 3;
    const int column = a % 3;
    float h = 0;
    for (const StyledLine& l : lines) h += l.height;

    float anchor = 0;
    float top = 0;
    if (ass.pos) {
        // The set position is scaled into the picture and clamped to its edges. The row chooses
        // whether the block ends at it, is centred on it or starts at it.
        anchor = P.x + P.width * float(std::clamp(double(ass.pos->first) / rx, 0.0, 1.0));
        const float ay = P.y + P.height * float(std::clamp(double(ass.pos->second) / ry, 0.0, 1.0));
        top = row == 0 ? ay - h : (row == 1 ? ay - h / 2 : ay);
    } else {
        anchor = column == 0 ? P.x + mL : (column == 1 ? P.x + P.width / 2 + (mL - mR) / 2 : P.x + P.width - mR);
        if (row == 1) {
            top = P.y + (P.height - h) / 2;
        } else if (row == 0) {
            const float edge = bar_limited(ui, P.y + P.height - mV, bar_top);
            // Bottom cues stack upward: each one raises the next by its height plus 2s, so later
            // cues in the list sit above earlier ones.
            top = edge - h - stacks.bottom;
            stacks.bottom += h + 2 * s;
        } else {
            // Top cues stack downward the same way; middle cues are centred and do not stack.
            top = P.y + mV + stacks.top;
            stacks.top += h + 2 * s;
        }
    }
    // The block never starts above the canvas top, but it may run past the bottom.
    top = std::max(top, 0.0f);
    for (StyledLine& l : lines) {
        l.top = top;
        l.x = column == 0 ? anchor : (column == 1 ? anchor - l.width / 2 : anchor - l.width);
        top += l.height;
    }
}

// Lays out and places in one call, with nothing cached.
std::optional<std::vector<StyledLine>> styled_cue_layout(UiState& ui, const AssLayout& ass, const Rect& P,
                                                         float bar_top, SubtitleStacks& stacks) {
    auto lines = styled_cue_lines(ui, ass, P);
    if (lines) place_styled_lines(ui, ass, P, bar_top, stacks, *lines);
    return lines;
}

std::optional<RegionPlacement> place_region(const BitmapRegion& region, const SubtitleBitmap& bitmap,
                                            const Rect& picture, uint32_t canvas_width, uint32_t canvas_height) {
    // The bitmap's own canvas maps onto the picture, with a zero canvas size counted as 1. A 1920
    // × 1080 bitmap on a 1280 × 720 picture gives sx = sy = 2/3, so a region at x 300, 600 wide,
    // lands at 200 and is 400 wide. Regions under a pixel, non-finite ones, or ones that fall
    // entirely outside the canvas give nullopt.
    if (region.width == 0 || region.height == 0) return std::nullopt;
    RegionPlacement p;
    p.sx = double(picture.width) / double(std::max<uint32_t>(bitmap.canvas_width, 1));
    p.sy = double(picture.height) / double(std::max<uint32_t>(bitmap.canvas_height, 1));
    const double w = double(region.width) * p.sx;
    const double h = double(region.height) * p.sy;
    if (!(w >= 1) || !(h >= 1)) return std::nullopt;
    p.left = double(picture.x) + double(region.x) * p.sx;
    p.top = double(picture.y) + double(region.y) * p.sy;
    if (!std::isfinite(p.left) || !std::isfinite(p.top) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    p.dest = {float(p.left), float(p.top), float(w), float(h)};
    p.x0 = uint32_t(clamp_index(std::floor(p.left), 0, canvas_width));
    p.x1 = uint32_t(clamp_index(std::ceil(p.left + w), 0, canvas_width));
    p.y0 = uint32_t(clamp_index(std::floor(p.top), 0, canvas_height));
    p.y1 = uint32_t(clamp_index(std::ceil(p.top + h), 0, canvas_height));
    if (p.x0 >= p.x1 || p.y0 >= p.y1) return std::nullopt;
    return p;
}

void blend_region(Canvas& canvas, const RegionPlacement& place, std::span<const uint8_t> rgba, uint32_t width,
                  uint32_t height) {
    // A buffer shorter than width × height × 4 bytes draws nothing.
    if (width == 0 || height == 0 || rgba.size() < size_t(width) * height * 4) return;
    const uint32_t x1 = std::min(place.x1, canvas.width());
    const uint32_t y1 = std::min(place.y1, canvas.height());
    if (place.x0 >= x1 || place.y0 >= y1) return;
    // The source span of each covered column and row.
    const auto spans = [](uint32_t from, uint32_t to, double origin, double scale, uint32_t size) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        out.reserve(to - from);
        for (uint32_t i = from; i < to; ++i) {
            const int64_t a = clamp_index(std::floor((double(i) - origin) / scale), 0, int64_t(size) - 1);
            const int64_t b = clamp_index(std::ceil((double(i) + 1 - origin) / scale), a + 1, size);
            out.emplace_back(uint32_t(a), uint32_t(b));
        }
        return out;
    };
    const auto cols = spans(place.x0, x1, place.left, place.sx, width);
    const auto rows = spans(place.y0, y1, place.top, place.sy, height);
    for (uint32_t j = place.y0; j < y1; ++j) {
        const auto [r0, r1] = rows[j - place.y0];
        for (uint32_t i = place.x0; i < x1; ++i) {
            const auto [c0, c1] = cols[i - place.x0];
            uint64_t sa = 0, sr = 0, sg = 0, sb = 0;
            for (uint32_t y = r0; y < r1; ++y) {
                const uint8_t* src = &rgba[(size_t(y) * width + c0) * 4];
                for (uint32_t x = c0; x < c1; ++x, src += 4) {
                    const uint64_t al = src[3];
                    sa += al;
                    // Colour sums are weighted by alpha, so transparent source pixels do not
                    // darken the average.
                    sr += src[0] * al;
                    sg += src[1] * al;
                    sb += src[2] * al;
                }
            }
            if (sa == 0) continue;
            // Coverage is the mean alpha of the span. Below 0.2 % the pixel is left alone, at 99.8
            // % or more it is overwritten, and in between it is blended with rounding. The pixel
            // ends opaque in every case it is touched.
            const double coverage = double(sa) / (double(uint64_t(r1 - r0) * (c1 - c0)) * 255.0);
            if (coverage <= 0.002) continue;
            const uint8_t color[3] = {uint8_t(sr / sa), uint8_t(sg / sa), uint8_t(sb / sa)};
            uint8_t* dst = canvas.pixel(i, j);
            for (int k = 0; k < 3; ++k) {
                if (coverage >= 0.998) {
                    dst[k] = color[k];
                } else {
                    const double v = double(dst[k]) + (double(color[k]) - double(dst[k])) * coverage + 0.5;
                    dst[k] = uint8_t(std::clamp(v, 0.0, 255.0));
                }
            }
            dst[3] = 255;
        }
    }
}

void draw_subtitles(UiState& ui, Canvas& c, const NowPlaying& np, const ControlsLayout& layout) {
    const float s = ui.scale;
    // The styled path takes the frame whenever any cue is styled, and plain text is then not
    // drawn.
    if (std::any_of(np.cues.begin(), np.cues.end(), is_styled)) {
        const Rect P = picture_rect(ui, np);
        const std::vector<const PlacedCue*> placed = ui.caches.subtitles.place(ui, np.cues, P, layout.bar_top);
        const bool pictures = std::any_of(np.cues.begin(), np.cues.end(), [](const Cue& q) { return q.bitmap; });
        // The layer is used only with no bitmap cue in the frame. Its drawing walks the cues last
        // first with no bar canvas; if draw_layered declines, the same cues are drawn directly.
        if (!pictures && ui.caches.subtitles.draw_layered(c, placed, [&](gfx::BlendSink& sink) {
                StyledDraw d{ui.caches.fonts, sink, nullptr, c.width(), c.height(), true, {}};
                for_each_index(placed.size(), true, [&](size_t i) {
                    if (placed[i] && placed[i]->lines)
                        draw_styled_lines(d, *placed[i]->lines, placed[i]->ass.outline_colour);
                });
            }))
            return;
        gfx::CanvasSink sink(c);
        StyledDraw d{ui.caches.fonts, sink, &c, c.width(), c.height(), false, {}};
        // placed lines up with np.cues index for index, so bitmap and styled cues are drawn in
        // list order and later cues land on top.
        for (size_t i = 0; i < np.cues.size(); ++i) {
            if (np.cues[i].bitmap) {
                draw_picture_cue(ui, c, *np.cues[i].bitmap, P);
            } else if (placed[i] && placed[i]->lines) {
                draw_styled_lines(d, *placed[i]->lines, placed[i]->ass.outline_colour);
            }
        }
        return;
    }
    if (!np.cue_text) return;
    // Only the lines that reach the window are placed and drawn.
    const float size_px = plain_size(ui);
    const std::vector<PlainLine>& lines = plain_lines(ui, *np.cue_text, size_px);
    const float W = float(c.width());
    const float H = float(c.height());
    // The text colour is picked for contrast against the box as it looks over white.
    const uint32_t ink = kit::on_dark(ColorKey::text_strong, box_at_lightest());
    // The placement goes into a scratch line, because the cached lines are shared and const.
    PlainLine l;
    for (size_t i = 0; i < lines.size(); ++i) {
        l.width = lines[i].width;
        l.ink = lines[i].ink;
        place_plain_line(ui, l, i, lines.size(), size_px, layout.bar_top);
        const float baseline = kit::baseline(l.centre_y, size_px);
        // The box's fill reaches a pixel past its edges.
        const Rect& b = l.box;
        // A line is skipped only when its box, widened by two pixels, is off the window and its
        // glyph ink reaches no pixel either.
        const bool box_shows = !(b.x + b.width + 2 <= 0 || b.x - 2 >= W || b.y + b.height + 2 <= 0 || b.y - 2 >= H);
        if (!box_shows && (l.ink.empty || !on_canvas(reach_of(l.ink, l.x, baseline, 0, 0), W, H))) continue;
        c.fill_rounded_rect(l.box, Paint::solid(kit::fixed(box_ink, box_alpha)), 8 * s, 1);
        ui.caches.fonts.draw_text(c, kit::medium, lines[i].text, ink, size_px, l.x, baseline, 1, 0);
    }
}

}  // namespace slx::ui
