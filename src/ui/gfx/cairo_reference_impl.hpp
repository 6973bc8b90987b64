#pragma once

// cairo as the tests' independent reference: a surface of the same size as
// a canvas, with the canvas's pixels, and PNG fixtures read through it. Only
// test programs and benchmarks include this header.

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ui/gfx/canvas.hpp"

namespace slx::test {

// An RGB24 image surface and its context.
class CairoCanvas {
public:
    CairoCanvas(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)), cr_(cairo_create(surface_)) {}
    ~CairoCanvas() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    cairo_t* cr() { return cr_; }
    cairo_surface_t* surface() { return surface_; }

    // Copies the canvas's pixels in (same size).
    void load(const Canvas& canvas) {
        cairo_surface_flush(surface_);
        for (uint32_t y = 0; y < canvas.height(); ++y)
            for (uint32_t x = 0; x < canvas.width(); ++x) {
                const uint8_t* p = canvas.pixel(x, y);
                word(x, y) = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        cairo_surface_mark_dirty(surface_);
    }

    // Red, green or blue (0, 1, 2) of a pixel.
    uint8_t channel(uint32_t x, uint32_t y, int c) {
        cairo_surface_flush(surface_);
        return uint8_t(word(x, y) >> (16 - 8 * c));
    }

private:
    uint32_t& word(uint32_t x, uint32_t y) {
        uint8_t* row = cairo_image_surface_get_data(surface_) + size_t(y) * cairo_image_surface_get_stride(surface_);
        return reinterpret_cast<uint32_t*>(row)[x];
    }

    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// The largest difference of any colour channel over columns [x0, x1) and
// rows [y0, y1), or over the whole canvas.
inline int max_difference(const Canvas& ours, CairoCanvas& ref, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    int worst = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) {
                const int d = int(ours.pixel(x, y)[c]) - int(ref.channel(x, y, c));
                worst = d > worst ? d : (-d > worst ? -d : worst);
            }
    return worst;
}

inline int max_difference(const Canvas& ours, CairoCanvas& ref) {
    return max_difference(ours, ref, 0, 0, ours.width(), ours.height());
}

// A rounded rectangle path with four arcs of radius m.
inline void rounded_path(cairo_t* cr, double x, double y, double w, double h, double m) {
    constexpr double pi = 3.14159265358979;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - m, y + m, m, -pi / 2, 0);
    cairo_arc(cr, x + w - m, y + h - m, m, 0, pi / 2);
    cairo_arc(cr, x + m, y + h - m, m, pi / 2, pi);
    cairo_arc(cr, x + m, y + m, m, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

inline void add_stop(cairo_pattern_t* p, float position, Rgba c) {
    cairo_pattern_add_color_stop_rgba(p, position, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

struct AlphaPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> alpha;
};

// The alpha channel of a PNG file; empty when it cannot be read.
inline AlphaPicture read_png_alpha(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    AlphaPicture out;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        out.width = cairo_image_surface_get_width(s);
        out.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const uint8_t* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                uint32_t w;
                std::memcpy(&w, data + size_t(y) * stride + size_t(x) * 4, 4);
                out.alpha.push_back(uint8_t(w >> 24));
            }
    }
    cairo_surface_destroy(s);
    return out;
}

}  // namespace slx::test
