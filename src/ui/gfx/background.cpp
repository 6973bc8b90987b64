/*
 * Paints the background layer. It draws the video picture scaled to fit and centred with
 * page-coloured bars, or a visualizer picture stretched over the library, or the night gradient
 * when neither applies.
 */
#include "ui/gfx/background.hpp"

#include <cmath>
#include <cstring>

#include "ui/gfx/kernels.hpp"
#include "ui/theming/palette.hpp"

namespace slx::gfx {
namespace {

// Whether the bytes hold a whole width x height picture (in 64 bits: a
// 65536 x 65536 claim must not wrap to a small size).
bool complete(const PictureView& p) { return p.width != 0 && p.height != 0 && p.rgba.size() / 4 / p.width >= p.height; }

Rgba color(ColorKey key) { return Rgba::from_palette_word(theme::palette_word(key)); }

// Every pixel outside the box in the colour, opaque.
void fill_outside(Canvas& layer, Rgba fill, const PixelBox& box) {
    const size_t width = layer.width();
    // One opaque row of the fill colour is built once and copied into every span below.
    std::vector<uint8_t> row(width * 4);
    for (size_t i = 0; i < row.size(); i += 4) {
        row[i] = fill.r;
        row[i + 1] = fill.g;
        row[i + 2] = fill.b;
        row[i + 3] = 255;
    }
    const auto fill_span = [&](uint32_t y, size_t begin, size_t end) {
        if (end > begin) std::memcpy(layer.pixel(uint32_t(begin), y), row.data(), (end - begin) * 4);
    };
    for (uint32_t y = 0; y < layer.height(); ++y) {
        // Rows outside [y0, y1), or every row when the box is empty, are filled whole; the other
        // rows are filled only left of x0 and from x1 on.
        if (box.empty() || y < box.y0 || y >= box.y1) {
            fill_span(y, 0, width);
            continue;
        }
        fill_span(y, 0, size_t(box.x0));
        fill_span(y, size_t(box.x1), width);
    }
}

}  // namespace

void draw_night_backdrop(Canvas& layer) {
    RadialGradient night;
    night.gradient.stops = {
        {{0.0f, color(ColorKey::night0)}, {0.45f, color(ColorKey::night1)}, {1.0f, color(ColorKey::night2)}}};
    night.radius_x = 120.0f;
    night.radius_y = 90.0f;
    night.centre_x = 50.0f;
    night.centre_y = -10.0f;
    layer.fill_radial_gradient(night);
}

Rect fit_rect(float vw, float vh, float pw, float ph) {
    // A picture with no size fills the viewport.
    if (pw == 0.0f || ph == 0.0f) return {0.0f, 0.0f, vw, vh};
    // Takes the uniform scale that fits both sides, centred and rounded half up: a 1920x1080
    // viewport and a 720x720 picture give s 1.5, a 1080x1080 rect at x floor(420.5) = 420, y 0.
    const float s = std::fmin(vw / pw, vh / ph);
    return {std::floor((vw - s * pw) * 0.5f + 0.5f), std::floor((vh - s * ph) * 0.5f + 0.5f), std::floor(s * pw),
            std::floor(s * ph)};
}

void draw_video_layer(Canvas& layer, uint32_t viewport_width, uint32_t viewport_height, uint8_t playback_state,
                      const PictureView& picture) {
    // No pixels, or playback state 0, shows the night backdrop instead of bars.
    if (picture.rgba.empty() || playback_state == 0) {
        draw_night_backdrop(layer);
        return;
    }
    PixelBox covered;
    Rect r;
    if (picture.width != 0 && picture.height != 0) {
        r = fit_rect(float(viewport_width), float(viewport_height), float(picture.width), float(picture.height));
        covered = layer.image_scaled_box(r, picture.rgba, picture.width, picture.height);
    }
    // Only the bars: the picture replaces the pixels under it.
    fill_outside(layer, color(ColorKey::bg_page), covered);
    if (!covered.empty()) layer.draw_image_scaled(r, picture.rgba, picture.width, picture.height);
}

bool library_backdrop_shows_visualizer(BackdropSection section, bool item_open, bool motion,
                                       const PictureView& visualizer) {
    // The visualizer replaces the night backdrop only outside Other sections, with no item open,
    // motion on, and bytes for the whole picture.
    return section != BackdropSection::Other && !item_open && motion && complete(visualizer);
}

void draw_library_backdrop(Canvas& layer, BackdropSection section, bool item_open, bool motion,
                           const PictureView& visualizer) {
    if (!library_backdrop_shows_visualizer(section, item_open, motion, visualizer)) {
        draw_night_backdrop(layer);
        return;
    }
    // Now playing dims the picture as the scale reads it.
    const PictureTone tone = section == BackdropSection::NowPlaying ? PictureTone::Dimmed : PictureTone::AsIs;
    // The rect is the whole layer, so the visualizer is stretched to it whatever its aspect.
    layer.draw_image_scaled({0.0f, 0.0f, float(layer.width()), float(layer.height())}, visualizer.rgba,
                            visualizer.width, visualizer.height, tone);
}

}  // namespace slx::gfx
