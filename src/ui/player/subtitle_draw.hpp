#pragma once

// Subtitles over the picture: plain text on dark boxes near the bottom,
// styled (ASS) cues placed in the picture by alignment, margins and
// position, and picture (PGS) cues resampled into the picture rectangle.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "subs/cue.hpp"
#include "ui/font/glyph_walk.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/now_playing.hpp"
#include "ui/player/controls.hpp"

namespace slx {

class UiState;

namespace ui {

// Where the background layer shows the picture: fitted and centred in the
// viewport, or the whole window without a picture.
Rect picture_rect(const UiState& ui, const NowPlaying& np);

struct PlainLine {
    std::string text;
    float width = 0;
    font::InkBox ink;  // around its start and baseline
    Rect box;
    float x = 0;
    float centre_y = 0;
};

struct PlainSubtitles {
    float size_px = 0;
    std::vector<PlainLine> lines;
};

// The text's lines, greedily filled with whole words up to the width limit,
// with their widths and ink; nothing placed yet.
std::vector<PlainLine> break_plain_lines(Fonts& fonts, std::string_view text, float size, float limit);

// The plain text's lines placed above the bottom or the bar.
PlainSubtitles plain_subtitle_layout(UiState& ui, std::string_view text, float bar_top);

struct StyledPiece {
    std::string text;
    const StyledRun* run = nullptr;
    float size = 0;
    float width = 0;
    uint8_t face = 0;
    font::InkBox ink;  // around the piece's start and baseline
};

struct StyledLine {
    std::vector<StyledPiece> pieces;
    float width = 0;
    float height = 0;
    float top = 0;
    float x = 0;  // where the first piece starts
};

// The running heights of bottom- and top-aligned cues in one frame.
struct SubtitleStacks {
    float bottom = 0;
    float top = 0;
};

// The lines of one styled cue, placed; none when the picture is under a pixel high.
std::optional<std::vector<StyledLine>> styled_cue_layout(UiState& ui, const AssLayout& ass, const Rect& picture,
                                                         float bar_top, SubtitleStacks& stacks);

// Its two steps: the lines broken and measured, then placed in the picture
// above the stacks (which grow), so lines kept between frames can be placed again.
std::optional<std::vector<StyledLine>> styled_cue_lines(UiState& ui, const AssLayout& ass, const Rect& picture);
void place_styled_lines(const UiState& ui, const AssLayout& ass, const Rect& picture, float bar_top,
                        SubtitleStacks& stacks, std::vector<StyledLine>& lines);

// A picture region's destination in the canvas and the pixels it covers.
struct RegionPlacement {
    Rect dest;
    double left = 0, top = 0, sx = 1, sy = 1;  // the destination's corner and scale, exactly
    uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;   // covered columns [x0, x1) and rows [y0, y1)
};

std::optional<RegionPlacement> place_region(const BitmapRegion& region, const SubtitleBitmap& bitmap,
                                            const Rect& picture, uint32_t canvas_width, uint32_t canvas_height);

// Resamples the region's straight-alpha RGBA (width × height) into its
// covered pixels; data shorter than the size draws nothing.
void blend_region(Canvas& canvas, const RegionPlacement& place, std::span<const uint8_t> rgba, uint32_t width,
                  uint32_t height);

// Every showing cue, styled and picture cues winning over the plain text.
void draw_subtitles(UiState& ui, Canvas& canvas, const NowPlaying& np, const ControlsLayout& layout);

// Whether the frame has anything to draw as subtitles.
bool has_subtitles(const NowPlaying& np);

}  // namespace ui
}  // namespace slx
