#pragma once

// What subtitle drawing keeps between frames: each showing styled cue laid
// out and placed, the plain text broken into lines, and the blended layer
// of the styled cues, so a frame whose cues did not change only lays that
// layer on the canvas.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "subs/cue.hpp"
#include "ui/gfx/blend_layer.hpp"
#include "ui/player/subtitle_draw.hpp"

namespace slx {

class UiState;

namespace ui {

// One styled cue's lines, kept while its layout, the picture rectangle and
// the scale stay, and placed again every frame; the pieces point into the
// cache's own copy of the cue's layout.
struct PlacedCue {
    AssLayout ass;
    Rect picture;
    float scale = 0;
    std::optional<std::vector<StyledLine>> lines;
    uint64_t serial = 0;    // tells these lines from every other cue's
    bool has_bars = false;  // some piece is underlined or struck out
};

// The plain text's lines, measured.
struct PlainBreak {
    std::string text;
    float size = 0;
    float limit = 0;
    std::vector<PlainLine> lines;  // text and width only
};

class SubtitleCache {
public:
    // The placed cue of every styled (ASS) cue of the list, in order, and
    // nullptr for the others; lines of the last frame that still hold are
    // kept and placed again.
    std::vector<const PlacedCue*> place(UiState& ui, const std::vector<Cue>& cues, const Rect& picture, float bar_top);

    // The plain text broken into lines at the limit, kept while the text,
    // size and limit stay.
    const std::vector<PlainLine>& plain_lines(Fonts& fonts, std::string_view text, float size, float limit);

    // Draws the placed cues through the kept layer, built again when the
    // placements or the canvas size changed. False when the caller must draw
    // them blend by blend: cues with bars, or a layer that would keep too much.
    bool draw_layered(Canvas& canvas, const std::vector<const PlacedCue*>& placed,
                      const gfx::BlendLayer::Drawing& draw_last_first);

    // Diagnostics for tests and benchmarks: whether the last call laid the layer on.
    bool layer_used() const { return layer_used_; }

private:
    std::vector<std::unique_ptr<PlacedCue>> placed_;
    uint64_t next_serial_ = 1;
    PlainBreak plain_;
    // The canvas size, and every cue's serial and line positions, the layer
    // was built for.
    std::vector<uint64_t> layer_key_;
    gfx::BlendLayer layer_;
    bool layer_built_ = false;  // false: the layer for layer_key_ would keep too much
    bool layer_used_ = false;
};

}  // namespace ui
}  // namespace slx
