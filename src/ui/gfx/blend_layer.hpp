#pragma once

// The lasting effect of a sequence of coverage blends (glyph rows in one
// colour each) on whatever canvas lies under them, kept so it can be laid
// on the next frame's canvas without blending again. Most covered pixels
// end at one colour whatever lay under them; those are stored as that
// colour. The others keep the blends that reach them, in order, and replay
// them. Either way the bytes equal those of blending row after row.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/gfx/blend.hpp"
#include "ui/gfx/canvas.hpp"

namespace slx::gfx {

// Takes the blends of one drawing.
class BlendSink {
public:
    virtual ~BlendSink() = default;
    // `count` coverage bytes landing on canvas row y from column x, blended
    // in `color` (a draw word) at `opacity`, as blend_mask_block does.
    virtual void mask_row(const uint8_t* coverage, uint32_t x, uint32_t y, size_t count, uint32_t color,
                          float opacity) = 0;
    // False when blends inside columns [x0, x1) of rows [y0, y1) can no
    // longer change anything, so a drawing may leave them out.
    virtual bool reaches(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const;
};

// A sink that blends straight into a canvas, in the order drawn.
class CanvasSink final : public BlendSink {
public:
    explicit CanvasSink(Canvas& canvas) : canvas_(canvas) {}
    void mask_row(const uint8_t* coverage, uint32_t x, uint32_t y, size_t count, uint32_t color,
                  float opacity) override;

private:
    Canvas& canvas_;
};

struct BlendLayerScratch;

class BlendLayer {
public:
    // Calls `draw` once with the sink it must send every blend to, the last
    // blend first: a pixel's earlier blends stop mattering once a later one
    // settles it, and are never looked at.
    using Drawing = std::function<void(BlendSink&)>;

    // Blends kept for replay at most, so a drawing of many faint layers
    // cannot take unbounded memory.
    static constexpr size_t max_blends = size_t(1) << 22;

    BlendLayer();
    BlendLayer(BlendLayer&&) noexcept;
    BlendLayer& operator=(BlendLayer&&) noexcept;
    ~BlendLayer();

    // Replaces the layer with the effect of the drawing on a width x height
    // canvas; false (and an empty layer) when it would keep more than
    // max_blends blends.
    bool build(uint32_t width, uint32_t height, const Drawing& draw_last_first);

    // An empty layer, which applies to no canvas.
    void clear();

    // Lays the effect on a canvas of the size it was built for (others are
    // left alone).
    void apply(Canvas& canvas) const;

    // Pixels written as one colour, pixels whose blends are replayed, and
    // the number of those blends.
    size_t settled_pixels() const { return colors_.size(); }
    size_t replayed_pixels() const { return replayed_pixels_; }
    size_t replayed_blends() const { return replayed_blends_; }

private:
    struct Run {
        size_t at = 0;     // first pixel's index in the canvas
        size_t count = 0;  // pixels
        size_t first = 0;  // its first colour in colors_
    };
    friend struct BlendLayerScratch;

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::vector<Run> runs_;
    std::vector<uint32_t> colors_;
    // The other pixels, replayed side by side in groups of like length.
    std::vector<ReplayGroup> groups_;
    std::vector<ReplayStep> steps_;
    size_t replayed_pixels_ = 0;
    size_t replayed_blends_ = 0;
    // Per-pixel state of a build, kept for the next one at the same size.
    std::unique_ptr<BlendLayerScratch> scratch_;
};

}  // namespace slx::gfx
