// Pictures and text beside cairo doing the same work: a screen of text,
// scaled blits inline and on a 4-worker pool, square and rounded covers;
// and, for information, decoding a large progressive JPEG cover.

#include <benchmark/benchmark.h>
#include <cairo-ft.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/utf8.hpp"
#include "library/art/art.hpp"
#include "par/worker_pool.hpp"
#include "ui/font/builtin_fonts_impl.hpp"
#include "ui/font/fonts.hpp"
#include "ui/gfx/cairo_reference_impl.hpp"
#include "ui/gfx/canvas.hpp"

namespace {

using namespace slx;

// Builds a w × h RGBA picture from a fixed seed, so every run gets the same bytes. Alpha is always
// 255, and each colour byte is x XOR y of the pixel, XOR random noise of 0 to 15, truncated to 8
// bits. For pixel (3, 5) that is 6 XOR noise.
std::vector<uint8_t> picture(uint32_t w, uint32_t h) {
    std::mt19937 rng(3);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = i % 4 == 3 ? 255 : uint8_t((i / 4 % w) ^ (i / 4 / w) ^ (rng() & 15));
    return out;
}

// Copies the RGBA bytes into a cairo ARGB32 surface. Each pixel is packed as a native-endian word
// A<<24 | R<<16 | G<<8 | B, and rows are placed at cairo's stride, which may exceed w × 4. ARGB32
// is premultiplied, which matches these bytes because their alpha is 255.
cairo_surface_t* surface(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
    uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            const uint32_t word = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            std::memcpy(data + size_t(y) * stride + x * 4, &word, 4);
        }
    // Tells cairo its pixel data was written outside cairo, before the surface is first used as a
    // source.
    cairo_surface_mark_dirty(s);
    return s;
}

// The pattern matrix maps user space to the source: translate by −r.x, −r.y, then scale by source
// size over rect size. For the 300-pixel cover rect at 50, 50 from a 640 source, the point (200,
// 200) samples (320, 320), the middle.
void cairo_blit(cairo_t* cr, cairo_surface_t* s, uint32_t sw, uint32_t sh, const Rect& r, double alpha, double radius) {
    cairo_save(cr);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
    // PAD repeats the edge pixels, so bilinear samples at the rect's border don't blend with
    // transparency outside the source.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, double(sw) / r.width, double(sh) / r.height);
    cairo_matrix_translate(&m, -r.x, -r.y);
    cairo_pattern_set_matrix(p, &m);
    if (radius > 0) test::rounded_path(cr, r.x, r.y, r.width, r.height, radius);
    else cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_clip(cr);
    cairo_set_source(cr, p);
    cairo_paint_with_alpha(cr, alpha);
    cairo_pattern_destroy(p);
    // Restoring drops the clip, so the next iteration starts from an unclipped context.
    cairo_restore(cr);
}

// A 160-character line of the repeated pangram, drawn 60 times per frame.
const std::string line = [] {
    std::string s;
    while (s.size() < 160) s += "The quick brown fox jumps over the lazy dog. ";
    return s.substr(0, 160);
}();

void BM_TextScreen_Ours(benchmark::State& state) {
    Fonts fonts = Fonts::load();
    Canvas c;
    c.resize(1920, 1080);
    for (auto _ : state)
        for (int i = 0; i < 60; ++i)
            fonts.draw_text(c, 0, line, 0xFFFFFFFFu, 16.0f, 4.0f, 16.0f + i * 17.5f, 1.0f, 0.0f);
}
BENCHMARK(BM_TextScreen_Ours)->Unit(benchmark::kMillisecond);

// Loads the same built-in font through FreeType, with gray antialiasing and no hinting for either
// the outlines or the metrics.
void BM_TextScreen_Cairo(benchmark::State& state) {
    FT_Library lib;
    FT_Init_FreeType(&lib);
    const auto bytes = font::builtin_font(0);
    FT_Face face;
    FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &face);
    test::CairoCanvas c(1920, 1080);
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
    cairo_set_font_face(c.cr(), cf);
    cairo_set_font_size(c.cr(), 16);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(c.cr(), o);
    cairo_set_source_rgb(c.cr(), 1, 1, 1);
    Fonts fonts = Fonts::load();
    std::vector<std::vector<cairo_glyph_t>> lines(60);
    // Positions every glyph once, outside the timed loop, using this code's own advances rounded
    // to whole pixels. The cairo timing thus covers only rasterising and compositing glyphs, not
    // laying out text.
    for (int i = 0; i < 60; ++i) {
        float pen = 4.0f;
        std::string_view t = line;
        for (size_t pos = 0; pos < t.size();) {
            const char32_t ch = utf8::next(t, pos);
            lines[i].push_back({FT_Get_Char_Index(face, ch), std::round(pen), std::round(16.0f + i * 17.5f)});
            pen += fonts.glyph(0, ch, 16.0f).advance;
        }
    }
    for (auto _ : state) {
        for (const auto& g : lines) cairo_show_glyphs(c.cr(), g.data(), int(g.size()));
        cairo_surface_flush(c.surface());
    }
    cairo_font_options_destroy(o);
    cairo_font_face_destroy(cf);
}
BENCHMARK(BM_TextScreen_Cairo)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t> video = picture(1280, 720);

void BM_ScaledBlit_Inline(benchmark::State& state) {
    Canvas c;
    c.resize(1920, 1080);
    for (auto _ : state) c.draw_image_scaled({0, 0, 1920, 1080}, video, 1280, 720);
}
BENCHMARK(BM_ScaledBlit_Inline)->Unit(benchmark::kMillisecond);

// The pool is static, so it is built once and survives repeated runs of this benchmark. Real time
// is used because work on the pool's threads does not count in the main thread's CPU time.
void BM_ScaledBlit_Pool4(benchmark::State& state) {
    static par::WorkerPool pool(4);
    par::install_pool(pool);
    Canvas c;
    c.resize(1920, 1080);
    for (auto _ : state) c.draw_image_scaled({0, 0, 1920, 1080}, video, 1280, 720);
}
BENCHMARK(BM_ScaledBlit_Pool4)->Unit(benchmark::kMillisecond)->UseRealTime();

// cairo painting a picture into a rectangle of a canvas, again and again.
void run_cairo_blit(benchmark::State& state, const std::vector<uint8_t>& rgba, uint32_t side_w, uint32_t side_h,
                    uint32_t canvas_w, uint32_t canvas_h, const Rect& r, double alpha, double radius) {
    // The cairo source surface is built once, before timing. Each iteration flushes the canvas so
    // its drawing is finished before the next one starts.
    test::CairoCanvas c{int(canvas_w), int(canvas_h)};
    cairo_surface_t* s = surface(rgba, side_w, side_h);
    for (auto _ : state) {
        cairo_blit(c.cr(), s, side_w, side_h, r, alpha, radius);
        cairo_surface_flush(c.surface());
    }
    cairo_surface_destroy(s);
}

void BM_ScaledBlit_Cairo(benchmark::State& state) {
    run_cairo_blit(state, video, 1280, 720, 1920, 1080, {0, 0, 1920, 1080}, 1.0, 0);
}
BENCHMARK(BM_ScaledBlit_Cairo)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t> cover = picture(640, 640);

// The 0.8 alpha here matches the 0.8 passed in the cairo square case.
void BM_SquareCover_Ours(benchmark::State& state) {
    Canvas c;
    c.resize(400, 400);
    for (auto _ : state) c.draw_square_image({50, 50, 300, 300}, cover, 640, 0.8f);
}
BENCHMARK(BM_SquareCover_Ours)->Unit(benchmark::kMillisecond);

void BM_SquareCover_Cairo(benchmark::State& state) {
    run_cairo_blit(state, cover, 640, 640, 400, 400, {50, 50, 300, 300}, 0.8, 0);
}
BENCHMARK(BM_SquareCover_Cairo)->Unit(benchmark::kMillisecond);

void BM_RoundedCover_Ours(benchmark::State& state) {
    Canvas c;
    c.resize(400, 400);
    // The 16-pixel corner radius matches the cairo rounded case's radius.
    for (auto _ : state) c.draw_image_rounded({50, 50, 300, 300}, cover, 640, 640, 16.0f);
}
BENCHMARK(BM_RoundedCover_Ours)->Unit(benchmark::kMillisecond);

void BM_RoundedCover_Cairo(benchmark::State& state) {
    run_cairo_blit(state, cover, 640, 640, 400, 400, {50, 50, 300, 300}, 1.0, 16);
}
BENCHMARK(BM_RoundedCover_Cairo)->Unit(benchmark::kMillisecond);

// A 3000 x 3000 progressive JPEG made once by cjpeg from a generated picture.
void BM_DecodeProgressiveJpeg3000(benchmark::State& state) {
    // The JPEG is kept in the temporary folder and made only when it is missing, so later runs
    // reuse it.
    const std::string dir = std::filesystem::temp_directory_path() / "slx-bench-cover";
    std::filesystem::create_directories(dir);
    const std::string ppm = dir + "/big.ppm", jpg = dir + "/big.jpg";
    if (!std::filesystem::exists(jpg)) {
        const auto big = picture(3000, 3000);
        FILE* f = std::fopen(ppm.c_str(), "wb");
        // Writes a binary PPM header (width, height, maximum value 255). The loop below writes the
        // first three bytes of each four-byte pixel, dropping alpha.
        std::fprintf(f, "P6\n3000 3000\n255\n");
        for (size_t i = 0; i < big.size(); i += 4) std::fwrite(&big[i], 1, 3, f);
        std::fclose(f);
        // Runs cjpeg through the shell; a non-zero exit skips the benchmark.
        if (std::system(("cjpeg -progressive -quality 85 " + ppm + " > " + jpg).c_str()) != 0) {
            state.SkipWithError("cjpeg (libjpeg-turbo-progs) is needed");
            return;
        }
    }
    // The whole file is read once, so only the decode is timed.
    std::ifstream in(jpg, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    for (auto _ : state) benchmark::DoNotOptimize(art::decode_picture(bytes, 640));
}
BENCHMARK(BM_DecodeProgressiveJpeg3000)->Unit(benchmark::kMillisecond);

}  // namespace
