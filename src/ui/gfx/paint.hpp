#pragma once

// Fills of shapes: one colour or one of four gradients, and the gradients'
// own records. Colours inside are Rgba bytes; sampled colours come back as
// draw words.

#include <array>
#include <cstdint>

#include "ui/gfx/rect.hpp"
#include "ui/rgba.hpp"

namespace slx {

struct ColorStop {
    float position = 0.0f;
    Rgba color;
};

// Three stops in ascending order of position.
struct Gradient3 {
    std::array<ColorStop, 3> stops;

    // The colour at t (clamped to 0..1); a t on a stop takes the lower segment.
    uint32_t color_at(float t) const;
};

// A gradient over ellipses around a centre, all four values in percent of
// the canvas (radius_x and centre_x of its width, the others of its height).
struct RadialGradient {
    Gradient3 gradient;
    float radius_x = 100.0f;
    float radius_y = 100.0f;
    float centre_x = 50.0f;
    float centre_y = 50.0f;
};

struct PaintSampler;

struct Paint {
    enum class Kind : uint8_t { Solid = 0, Vertical = 1, Horizontal = 2, Angled = 3, AngledFaded = 4 };

    Kind kind = Kind::Solid;
    Rgba from;           // Solid's colour; the top or left colour of the two-colour gradients
    Rgba to;             // the bottom or right colour
    Gradient3 gradient;  // Angled and AngledFaded
    float angle = 0.0f;  // degrees; 0 runs bottom to top, 90 left to right
    float fade = 1.0f;   // AngledFaded's alpha factor, clamped to 0..1

    static Paint solid(Rgba c) { return {Kind::Solid, c, c, {}, 0.0f, 1.0f}; }
    static Paint vertical(Rgba top, Rgba bottom) { return {Kind::Vertical, top, bottom, {}, 0.0f, 1.0f}; }
    static Paint horizontal(Rgba left, Rgba right) { return {Kind::Horizontal, left, right, {}, 0.0f, 1.0f}; }
    static Paint angled(const Gradient3& g, float degrees) { return {Kind::Angled, {}, {}, g, degrees, 1.0f}; }
    static Paint angled_faded(const Gradient3& g, float degrees, float fade) {
        return {Kind::AngledFaded, {}, {}, g, degrees, fade};
    }

    // True when the colour depends on the row only.
    bool row_constant() const { return kind == Kind::Solid || kind == Kind::Vertical; }

    // The colour of a prepared paint at (x, y), a draw word.
    static uint32_t color_at(const PaintSampler& sampler, float x, float y);
};

// A paint prepared for one rectangle: one sine and cosine per draw call.
struct PaintSampler {
    Paint paint;
    Rect rect;
    float dx = 0.0f;
    float dy = 1.0f;
    float inverse_extent = 1.0f;

    static PaintSampler prepare(const Paint& paint, const Rect& rect);
    uint32_t color_at(float x, float y) const { return Paint::color_at(*this, x, y); }
};

namespace gfx {

// Mixes two colours at t, channel by channel, alpha included.
uint32_t mix(Rgba c0, Rgba c1, float t);

}  // namespace gfx
}  // namespace slx
