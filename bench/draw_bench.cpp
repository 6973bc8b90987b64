// The rasteriser at 1920x1080 beside cairo (an RGB24 image surface) drawing
// the same things: full-canvas fills and gradients, cards with outlines and
// shadows, and cached icon masks. cairo has no blur, so beside the shadowed
// cards its plain card fill is only a yardstick.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ui/gfx/cairo_reference_impl.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/icon/icon.hpp"

namespace {

using namespace slx;

constexpr uint32_t width = 1920;
constexpr uint32_t height = 1080;
constexpr double pi = 3.14159265358979;

// Three stops at 0, 0.5 and 1; both renderers get them, cairo through add_stops.
const Gradient3 three_stops{{{{0.0f, {255, 43, 214, 255}}, {0.5f, {157, 78, 255, 255}}, {1.0f, {25, 227, 255, 255}}}}};
const Gradient3 night{{{{0.0f, {0x2A, 0x0F, 0x4A, 255}}, {0.45f, {0x12, 0x0C, 0x1F, 255}}, {1.0f, {7, 6, 13, 255}}}}};

// An RGB24 surface of the benchmark's size.
struct Cairo : test::CairoCanvas {
    Cairo() : test::CairoCanvas(width, height) {}
};

// Copies each stop's position and colour onto a cairo pattern, so both renderers use the same
// stops.
void add_stops(cairo_pattern_t* p, const Gradient3& g) {
    for (const ColorStop& s : g.stops) test::add_stop(p, s.position, s.color);
}

// 200 cards of 280 x 160 spread over the canvas, overlapping a little.
std::vector<Rect> cards() {
    // The cards form 20 columns 82.3 px apart and 10 rows 92.7 px apart. At 280 x 160, neighbours
    // overlap by 197.7 px across and 67.3 px down. The last card ends at (1847.2, 996.55), inside
    // the canvas. The fractional offsets keep card edges off whole pixels.
    std::vector<Rect> out;
    for (int i = 0; i < 200; ++i)
        out.push_back({float(i % 20) * 82.3f + 3.5f, float(i / 20) * 92.7f + 2.25f, 280, 160});
    return out;
}

void BM_Ours_OpaqueFill(benchmark::State& state) {
    Canvas c;
    c.resize(width, height);
    // Each iteration covers the whole canvas.
    for (auto _ : state) c.fill_rect_paint({0, 0, width, height}, Paint::solid({20, 200, 90, 255}), 1.0f);
}
void BM_Cairo_OpaqueFill(benchmark::State& state) {
    Cairo k;
    for (auto _ : state) {
        cairo_set_source_rgb(k.cr(), 20 / 255.0, 200 / 255.0, 90 / 255.0);
        cairo_rectangle(k.cr(), 0, 0, width, height);
        cairo_fill(k.cr());
        // Flushing inside the loop makes cairo finish its pending drawing within the timed part.
        cairo_surface_flush(k.surface());
    }
}

void BM_Ours_HalfAlphaFill(benchmark::State& state) {
    Canvas c;
    c.resize(width, height);
    for (auto _ : state) c.fill_rect_paint({0, 0, width, height}, Paint::solid({20, 200, 90, 128}), 1.0f);
}
void BM_Cairo_HalfAlphaFill(benchmark::State& state) {
    Cairo k;
    for (auto _ : state) {
        // An alpha of 128 / 255 matches the 128 given to ours.
        cairo_set_source_rgba(k.cr(), 20 / 255.0, 200 / 255.0, 90 / 255.0, 128 / 255.0);
        cairo_rectangle(k.cr(), 0, 0, width, height);
        cairo_fill(k.cr());
        cairo_surface_flush(k.surface());
    }
}

void BM_Ours_AngledGradient(benchmark::State& state) {
    Canvas c;
    c.resize(width, height);
    for (auto _ : state) c.fill_rect_paint({0, 0, width, height}, Paint::angled(three_stops, 120), 1.0f);
}
void BM_Cairo_AngledGradient(benchmark::State& state) {
    Cairo k;
    // At 120 degrees, dx = sin 120° ≈ 0.866 and dy = -cos 120° = 0.5.
    const double a = 120 * pi / 180, dx = std::sin(a), dy = -std::cos(a);
    // This is the canvas projected onto the gradient direction: 1920 × 0.866 + 1080 × 0.5 ≈
    // 2202.8. A line from centre - extent/2 to centre + extent/2 therefore puts stops 0 and 1 on
    // the two corners that lie furthest along it.
    const double extent = std::fabs(width * dx) + std::fabs(height * dy);
    cairo_pattern_t* p = cairo_pattern_create_linear(width / 2.0 - dx * extent / 2, height / 2.0 - dy * extent / 2,
                                                     width / 2.0 + dx * extent / 2, height / 2.0 + dy * extent / 2);
    // The pattern is built once outside the timed loop and destroyed after it.
    add_stops(p, three_stops);
    for (auto _ : state) {
        cairo_set_source(k.cr(), p);
        cairo_rectangle(k.cr(), 0, 0, width, height);
        cairo_fill(k.cr());
        cairo_surface_flush(k.surface());
    }
    cairo_pattern_destroy(p);
}

void BM_Ours_NightRadial(benchmark::State& state) {
    Canvas c;
    c.resize(width, height);
    for (auto _ : state) c.fill_radial_gradient({night, 120, 90, 50, -10});
}
void BM_Cairo_NightRadial(benchmark::State& state) {
    Cairo k;
    // Starts as a unit circle at the origin of pattern space; the matrix below stretches it over
    // the canvas.
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    add_stops(p, night);
    // PAD keeps the last stop's colour beyond radius 1.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, 1.0 / (1.2 * width), 1.0 / (0.9 * height));
    // Pattern x = (ux - 960) / 2304 and pattern y = (uy + 108) / 972. The circle therefore becomes
    // an ellipse centred at (960, -108), above the canvas, with radii 2304 and 972.
    cairo_matrix_translate(&m, -0.5 * width, 0.1 * height);
    cairo_pattern_set_matrix(p, &m);
    for (auto _ : state) {
        cairo_set_source(k.cr(), p);
        cairo_paint(k.cr());
        cairo_surface_flush(k.surface());
    }
    cairo_pattern_destroy(p);
}

void BM_Ours_Cards(benchmark::State& state) {
    Canvas c;
    c.resize(width, height);
    const auto rects = cards();
    for (auto _ : state)
        for (const Rect& r : rects) {
            c.fill_rounded_rect(r, Paint::solid({38, 26, 66, 255}), 16, 1.0f);
            c.stroke_rounded_rect(r, 0x14FFFFFFu, 16, 1, 1.0f);
        }
}
void BM_Cairo_Cards(benchmark::State& state) {
    Cairo k;
    const auto rects = cards();
    // The line width is set once, and cairo keeps it across the loop.
    cairo_set_line_width(k.cr(), 1);
    for (auto _ : state) {
        for (const Rect& r : rects) {
            test::rounded_path(k.cr(), r.x, r.y, r.width, r.height, 16);
            cairo_set_source_rgb(k.cr(), 38 / 255.0, 26 / 255.0, 66 / 255.0);
            cairo_fill(k.cr());
            // cairo strokes are centred on the path, so the 1 px outline is traced half a pixel
            // inside the card, with radius 15.5, to stay within the card's edge. Its alpha is 0x14
            // / 255, matching the top byte of ours' stroke colour.
            test::rounded_path(k.cr(), r.x + 0.5, r.y + 0.5, r.width - 1, r.height - 1, 15.5);
            cairo_set_source_rgba(k.cr(), 1, 1, 1, 0x14 / 255.0);
            cairo_stroke(k.cr());
        }
        // One flush per pass over all 200 cards.
        cairo_surface_flush(k.surface());
    }
}

void BM_Ours_ShadowedCards(benchmark::State& state) {
    Canvas c;
    c.resize(width, height);
    const auto rects = cards();
    for (auto _ : state)
        for (const Rect& r : rects) {
            c.drop_shadow(r, 0x8C000000u, 16, 8, 24, 1.0f);
            c.fill_rounded_rect(r, Paint::solid({38, 26, 66, 255}), 16, 1.0f);
            c.stroke_rounded_rect(r, 0x14FFFFFFu, 16, 1, 1.0f);
        }
}
// No blur in cairo: the card fill alone, as a yardstick.
void BM_Cairo_CardFillYardstick(benchmark::State& state) {
    Cairo k;
    const auto rects = cards();
    for (auto _ : state) {
        for (const Rect& r : rects) {
            test::rounded_path(k.cr(), r.x, r.y, r.width, r.height, 16);
            cairo_set_source_rgb(k.cr(), 38 / 255.0, 26 / 255.0, 66 / 255.0);
            cairo_fill(k.cr());
        }
        cairo_surface_flush(k.surface());
    }
}

// 500 icons at 24 px, every mask already cached.
void BM_Ours_Icons(benchmark::State& state) {
    Canvas c;
    c.resize(width, height);
    // The cache outlives the iterations, so masks rasterised once are reused by every later
    // iteration.
    icon::MaskCache cache;
    for (auto _ : state)
        for (int i = 0; i < 500; ++i)
            icon::render(cache, c, Icon(i % icon::icon_count), float(i % 50) * 38 + 20, float(i / 50) * 100 + 20, 24,
                         0xFFFFEFFBu, false, 1.0f);
}
void BM_Cairo_Icons(benchmark::State& state) {
    Cairo k;
    // cairo chooses the A8 row stride, which may be wider than 24 bytes, so the mask rows are
    // copied one at a time below.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, 24);
    std::vector<std::vector<uint8_t>> data;
    std::vector<cairo_surface_t*> masks;
    for (size_t i = 0; i < icon::icon_count; ++i) {
        const auto mask = icon::rasterize(Icon(i), 24, false);
        std::vector<uint8_t> a8(size_t(stride) * 24);
        for (int y = 0; y < 24; ++y) std::copy_n(&mask[size_t(y) * 24], 24, &a8[size_t(y) * stride]);
        data.push_back(std::move(a8));
        // The surface draws from the buffer without copying it, so the buffer must outlive the
        // surface. When data reallocates, the inner vectors are moved, which leaves their storage
        // where it was.
        masks.push_back(cairo_image_surface_create_for_data(data.back().data(), CAIRO_FORMAT_A8, 24, 24, stride));
    }
    for (auto _ : state) {
        cairo_set_source_rgb(k.cr(), 1, 0xEF / 255.0, 0xFB / 255.0);
        for (int i = 0; i < 500; ++i)
            cairo_mask_surface(k.cr(), masks[size_t(i) % masks.size()], (i % 50) * 38 + 8, (i / 50) * 100 + 8);
        cairo_surface_flush(k.surface());
    }
    // The surfaces are destroyed here, before data's buffers are freed at the end of the scope.
    for (cairo_surface_t* m : masks) cairo_surface_destroy(m);
}

// Each of ours is registered next to its cairo counterpart.
BENCHMARK(BM_Ours_OpaqueFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cairo_OpaqueFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_HalfAlphaFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cairo_HalfAlphaFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_AngledGradient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cairo_AngledGradient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_NightRadial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cairo_NightRadial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Cards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cairo_Cards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_ShadowedCards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cairo_CardFillYardstick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Icons)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cairo_Icons)->Unit(benchmark::kMillisecond);

}  // namespace
