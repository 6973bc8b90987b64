/*
 * Turns a Paint into colours at pixel positions. PaintSampler::prepare runs once per rectangle and
 * stores a unit direction and the reciprocal of the rectangle's extent along it. Paint::color_at
 * maps each pixel through those values to a parameter for gfx::mix or Gradient3::color_at, so
 * sampling needs a prepared sampler. faded scales only the top (alpha) byte of a draw word.
 */
#include "ui/gfx/paint.hpp"

#include <algorithm>
#include <cmath>

#include "ui/gfx/gradient_impl.hpp"
#include "ui/gfx/pixel_math_impl.hpp"

namespace slx {

namespace gfx {

uint32_t mix(Rgba c0, Rgba c1, float t) {
    // The negated test also sends a NaN t here, and channel clamps each result. For example, t = 2
    // with channels 100 and 200 gives 100 + 200 + 0.5 = 300.5, which becomes 255.
    if (!(t >= 0.0f && t <= 1.0f)) {
        const auto one = [t](uint8_t a, uint8_t b) {
            const float fa = a;
            return channel(fa + t * (float(b) - fa) + 0.5f);
        };
        return Rgba{one(c0.r, c1.r), one(c0.g, c1.g), one(c0.b, c1.b), one(c0.a, c1.a)}.draw_word();
    }
    // With t in 0..1 every value lies between the two channels plus 0.5, so
    // the clamp cannot act and a plain truncation is exact.
    const auto one = [t](uint8_t a, uint8_t b) {
        const float fa = a;
        return uint32_t(fa + t * (float(b) - fa) + 0.5f);
    };
    return one(c0.r, c1.r) | one(c0.g, c1.g) << 8 | one(c0.b, c1.b) << 16 | one(c0.a, c1.a) << 24;
}

uint32_t faded(uint32_t color, float fade) {
    const float alpha = float(color >> 24) * std::clamp(fade, 0.0f, 1.0f) + 0.5f;
    return (color & 0x00FFFFFFu) | uint32_t(channel(alpha)) << 24;
}

}  // namespace gfx

uint32_t Gradient3::color_at(float t) const {
    t = std::clamp(t, 0.0f, 1.0f);
    const auto segment = [t](const ColorStop& a, const ColorStop& b) {
        // The floor on the divisor keeps two stops at one position from dividing by zero. With
        // stops at 0, 0.5 and 1, t = 0.75 falls in the second segment with f = 0.5.
        const float f = std::clamp((t - a.position) / std::max(b.position - a.position, 0.000001f), 0.0f, 1.0f);
        return gfx::mix(a.color, b.color, f);
    };
    if (t <= stops[0].position) return stops[0].color.draw_word();
    if (t <= stops[1].position) return segment(stops[0], stops[1]);
    if (t <= stops[2].position) return segment(stops[1], stops[2]);
    return stops[2].color.draw_word();
}

PaintSampler PaintSampler::prepare(const Paint& paint, const Rect& rect) {
    PaintSampler s{paint, rect, 0.0f, 1.0f, 1.0f};
    switch (paint.kind) {
        case Paint::Kind::Angled:
        case Paint::Kind::AngledFaded: {
            const float a = paint.angle * 3.1415927f / 180.0f;
            const float sin_a = std::sin(a);
            const float cos_a = std::cos(a);
            s.dx = sin_a;
            // Because of the negated cosine, t grows towards smaller y at angle 0 and towards
            // larger x at 90.
            s.dy = -cos_a;
            // This is the rectangle's length along the direction, at least 1. A 100 by 50
            // rectangle at 90 degrees gives 100, so t runs from 0 to 1 across it.
            const float extent = std::max(std::fabs(rect.width * sin_a) + std::fabs(rect.height * cos_a), 1.0f);
            s.inverse_extent = 1.0f / extent;
            break;
        }
        case Paint::Kind::Horizontal:
            s.dx = 1.0f;
            s.dy = 0.0f;
            s.inverse_extent = 1.0f / std::max(rect.width, 1.0f);
            break;
        case Paint::Kind::Solid:
        case Paint::Kind::Vertical: s.inverse_extent = 1.0f / std::max(rect.height, 1.0f); break;
    }
    return s;
}

uint32_t Paint::color_at(const PaintSampler& s, float px, float py) {
    const Paint& p = s.paint;
    const Rect& r = s.rect;
    switch (p.kind) {
        case Kind::Solid: return p.from.draw_word();
        case Kind::Vertical: return gfx::mix(p.from, p.to, std::clamp((py - r.y) * s.inverse_extent, 0.0f, 1.0f));
        case Kind::Horizontal: return gfx::mix(p.from, p.to, std::clamp((px - r.x) * s.inverse_extent, 0.0f, 1.0f));
        case Kind::Angled:
        case Kind::AngledFaded: {
            // Projects the pixel's offset from the rectangle's centre onto the direction, so the
            // centre maps to t = 0.5.
            const float t =
                ((px - (r.x + 0.5f * r.width)) * s.dx + (py - (r.y + 0.5f * r.height)) * s.dy) * s.inverse_extent +
                0.5f;
            const uint32_t c = p.gradient.color_at(t);
            return p.kind == Kind::Angled ? c : gfx::faded(c, p.fade);
        }
    }
    return p.from.draw_word();
}

}  // namespace slx
