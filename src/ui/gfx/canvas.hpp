#pragma once

// The RGBA8 pixel buffer everything is painted into, and its draw calls.
// Pixels are R, G, B, A bytes, rows top to bottom with no padding; every
// pixel is opaque, and every draw call leaves alpha 255 where it writes.
// Coordinates are window pixels; pixel (i, j) is sampled at its centre
// (i + 0.5, j + 0.5). Draw calls clip to the canvas and never fail.

#include <cstdint>
#include <span>
#include <vector>

#include "ui/gfx/paint.hpp"
#include "ui/gfx/rect.hpp"
#include "ui/rgba.hpp"

namespace slx {

// How a scaled picture's colours are taken: as they are, or dimmed to 0.42
// of each colour byte on the way in (alpha 255), by the dim_row kernel.
enum class PictureTone : uint8_t { AsIs, Dimmed };

class Canvas {
public:
    // The clear colour #07060D, opaque, as canvas bytes.
    static constexpr Rgba clear_color{0x07, 0x06, 0x0D, 0xFF};

    // A 1 x 1 canvas holding the clear colour.
    Canvas();

    // Sets the size (each side below 2^31) and clears every pixel to the
    // clear colour, also when the size is unchanged.
    void resize(uint32_t width, uint32_t height);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // Exactly width x height x 4 bytes; callers may change them but not their number.
    std::span<uint8_t> pixels() { return pixels_; }
    std::span<const uint8_t> pixels() const { return pixels_; }
    uint8_t* pixel(uint32_t x, uint32_t y) { return &pixels_[(size_t(y) * width_ + x) * 4]; }
    const uint8_t* pixel(uint32_t x, uint32_t y) const { return &pixels_[(size_t(y) * width_ + x) * 4]; }

    // Anti-aliased rounded rectangle; the radius is multiplied by the live
    // radius scale and kept within half the shorter side.
    void fill_rounded_rect(const Rect& rect, const Paint& paint, float radius, float opacity);

    // The ring of line_width pixels lying inside the rounded rectangle's edge.
    void stroke_rounded_rect(const Rect& rect, uint32_t color, float radius, float line_width, float opacity);

    // The pixels fill_rounded_rect with these arguments replaces outright:
    // for an opaque solid paint at full opacity, the box of pixels at least
    // a pixel inside the edge and clear of the corners; otherwise none.
    // Calls drawn just before that fill may leave them out (`hidden`).
    PixelBox fill_cover(const Rect& rect, const Paint& paint, float radius, float opacity) const;

    // A rectangle with its left and right sides on whole pixels and
    // fractional coverage in its top and bottom rows. Pixels of `hidden`
    // are left untouched.
    void fill_rect_paint(const Rect& rect, const Paint& paint, float opacity, const PixelBox& hidden = {});

    // A soft shadow of the rounded rectangle (radius not scaled) moved down by
    // offset_y, blurred like a Gaussian of deviation blur / 2. Drawn before
    // the shape; it is not cut out under it, but pixels of `hidden` (those
    // the shape will cover, see fill_cover) are left untouched.
    void drop_shadow(const Rect& rect, uint32_t color, float radius, float offset_y, float blur, float opacity,
                     const PixelBox& hidden = {});

    // Overwrites every pixel with the radial gradient, opaque.
    void fill_radial_gradient(const RadialGradient& gradient);

    // Blends a coverage mask (mask_width bytes a row) in one colour with its
    // top-left corner at pixel (x, y). A mask shorter than mask_width x
    // mask_height bytes draws nothing.
    void blend_mask(int32_t x, int32_t y, int32_t mask_width, int32_t mask_height, std::span<const uint8_t> mask,
                    float opacity, uint32_t color);

    // Scales a width x height RGBA picture (rows of width x 4 bytes) into the
    // rectangle with bilinear filtering, replacing the covered pixels; the
    // picture's alpha is ignored. Large blits spread rows over the worker
    // pool. Data shorter than the size needs draws nothing. A dimmed tone
    // gives the bytes of scaling the dimmed picture, without a dimmed copy.
    void draw_image_scaled(const Rect& rect, std::span<const uint8_t> data, uint32_t width, uint32_t height,
                           PictureTone tone = PictureTone::AsIs);

    // The pixels draw_image_scaled with these arguments replaces; empty when
    // it draws nothing.
    PixelBox image_scaled_box(const Rect& rect, std::span<const uint8_t> data, uint32_t width, uint32_t height) const;

    // The same with anti-aliased corners of the radius (times the live
    // radius scale); outside them the previous pixels remain.
    void draw_image_rounded(const Rect& rect, std::span<const uint8_t> data, uint32_t width, uint32_t height,
                            float radius);

    // A side x side picture with premultiplied colours, scaled bilinearly
    // into the rectangle and blended over the canvas at the opacity.
    void draw_square_image(const Rect& rect, std::span<const uint8_t> data, uint32_t side, float opacity);

private:
    std::vector<uint8_t> pixels_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

namespace gfx {

// The rounded fill's edge worker: blends columns [begin, end) of row j with
// per-pixel coverage of the rounded rectangle of corner radius m.
void fill_rows(Canvas& canvas, const PaintSampler& sampler, float m, float opacity, uint32_t j, int64_t begin,
               int64_t end);

}  // namespace gfx
}  // namespace slx
