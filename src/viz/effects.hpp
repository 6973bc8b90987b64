#pragma once

// The scenes' additive drawing primitives. Colours are 24-bit numbers with red
// in the low byte; light adds up and each channel saturates at 255 (only the
// backdrop overwrites). Any coordinates, NaN and infinities included, are
// safe: work is clipped to the canvas before it starts.

#include <cstdint>

#include "viz/state_impl.hpp"

namespace slx::viz::effects {

// The dark radial backdrop over every pixel, brighter with strength.
void backdrop(VizState& viz, float strength);
// A disc of weight strength x (1 - d/r)^2.
void soft_disc(VizState& viz, uint32_t colour, float cx, float cy, float radius, float strength);
// A disc of weight strength x (1 - d^2/r^2)^2.
void glow(VizState& viz, uint32_t colour, float cx, float cy, float radius, float strength);
// A line whose points spread `spread` rows up and down with falling weight.
void line(VizState& viz, uint32_t colour, uint32_t spread, float x0, float y0, float x1, float y1, float strength);
// strength x colour over columns x0..x1 and rows y0..y1, upper bounds excluded.
void add_rect(VizState& viz, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, float strength);
// The full colour along a circle, `thickness` rows deep.
void ring(VizState& viz, uint32_t colour, float cx, float cy, float radius, float thickness);
// A full-height vertical beam fading to its sides.
void beam(VizState& viz, uint32_t colour, float x, float width, float strength);
// A loudspeaker cone, its rings pumping with `pump` and `drive`.
void speaker(VizState& viz, uint32_t colour, float cx, float cy, float radius, float pump, float brightness,
             float drive);

// Pulls every pixel toward the backdrop copy by keep/256 of its distance,
// toward black when the copy does not match the canvas; alpha untouched.
void fade(VizState& viz, int keep);

// A colour with each channel times k, clamped and truncated.
uint32_t scaled(uint32_t colour, float k);

// A coordinate as a pixel index: truncated toward zero, saturating to the
// signed 32-bit range, NaN giving 0.
int64_t pixel_of(float v);
// Sets one RGBA pixel to k x colour, each channel clamped, alpha 255.
void put_scaled(uint8_t* pixel, const Rgb& colour, float k);
// Adds w x colour to one RGBA pixel, each channel clamped; alpha untouched.
void add_weighted(uint8_t* pixel, float w, uint32_t colour);
// Adds w x colour to the pixel when (x, y) lies on the canvas.
void add_at(VizState& viz, int64_t x, int64_t y, float w, uint32_t colour);

}  // namespace slx::viz::effects
