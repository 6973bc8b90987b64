// Text against cairo drawing the same faces through its FreeType backend
// with the same rasteriser settings (grey anti-aliasing, no hinting, no
// hinted metrics), one cairo_show_glyphs call per glyph at the pen position
// this code rounds to: cairo merges the masks of one call's glyphs, which
// differs where glyphs overlap.

#include <cairo-ft.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/utf8.hpp"
#include "ui/font/builtin_fonts_impl.hpp"
#include "ui/font/fonts.hpp"
#include "ui/gfx/cairo_reference_impl.hpp"
#include "ui/gfx/canvas.hpp"

namespace slx {
namespace {

// A background that changes in both directions.
Canvas background(uint32_t w, uint32_t h) {
    Canvas c;
    c.resize(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = c.pixel(x, y);
            p[0] = uint8_t(x * 7 + y * 3);
            p[1] = uint8_t(200 - y * 2);
            p[2] = uint8_t((x * 13) ^ y);
        }
    return c;
}

class CairoFace {
public:
    explicit CairoFace(size_t file) : ft_(new FreeTypeFace) {
        FT_Init_FreeType(&ft_->library);
        const auto bytes = font::builtin_font(file);
        FT_New_Memory_Face(ft_->library, bytes.data(), FT_Long(bytes.size()), 0, &ft_->face);
        cairo_face_ = cairo_ft_font_face_create_for_ft_face(ft_->face, 0);
        // cairo keeps the face's scaled fonts cached past our last reference
        // and tells a new face at a reused address from the old one only by
        // that address: the FreeType face must live until cairo lets it go.
        static const cairo_user_data_key_t key{};
        cairo_font_face_set_user_data(cairo_face_, &key, ft_, [](void* p) { delete static_cast<FreeTypeFace*>(p); });
    }
    ~CairoFace() { cairo_font_face_destroy(cairo_face_); }
    cairo_font_face_t* get() { return cairo_face_; }
    unsigned long index(char32_t ch) { return FT_Get_Char_Index(ft_->face, ch); }

private:
    struct FreeTypeFace {
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        ~FreeTypeFace() {
            FT_Done_Face(face);
            FT_Done_FreeType(library);
        }
    };
    FreeTypeFace* ft_;  // owned by cairo_face_
    cairo_font_face_t* cairo_face_ = nullptr;
};

TEST(TextCairo, EveryFaceWithinTwo) {
    struct FaceCase {
        uint8_t face;  // the face asked for
        size_t file;   // the file that draws the text
        const char* text;
    } faces[] = {
        {0, 0, "Ag@Wj{\u00e9\u2026"}, {1, 1, "Ag@Wj{\u00e9\u2026"}, {2, 2, "Ag@Wj{\u00e9\u2026"},
        {3, 3, "Ag@Wj{\u00e9\u2026"}, {4, 4, "Ag@Wj{\u00e9\u2026"}, {0, 5, "\u0416\u0434\u042f\u03bb\u03a9\u1ea0"},
    };
    const Rgba ink{250, 236, 40, 255};
    Fonts fonts = Fonts::load();
    int worst = 0;
    for (const FaceCase& fc : faces) {
        CairoFace cairo_face(fc.file);
        for (int size = 9; size <= 40; ++size)
            for (auto [x, y] : {std::pair{10.5f, 40.5f}, {3.25f, 30.75f}})
                for (float spacing : {0.0f, 1.6f}) {
                    Canvas ours = background(260, 56);
                    test::CairoCanvas ref(260, 56);
                    ref.load(ours);
                    fonts.draw_text(ours, fc.face, fc.text, ink.draw_word(), float(size), x, y, 1.0f, spacing);

                    cairo_t* cr = ref.cr();
                    cairo_set_font_face(cr, cairo_face.get());
                    cairo_set_font_size(cr, size);
                    cairo_font_options_t* options = cairo_font_options_create();
                    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
                    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
                    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
                    cairo_set_font_options(cr, options);
                    cairo_font_options_destroy(options);
                    cairo_set_source_rgb(cr, ink.r / 255.0, ink.g / 255.0, ink.b / 255.0);
                    const double baseline = std::round(y);
                    float pen = x;
                    std::string_view text = fc.text;
                    for (size_t pos = 0; pos < text.size();) {
                        const char32_t ch = utf8::next(text, pos);
                        cairo_glyph_t g{cairo_face.index(ch), std::round(pen), baseline};
                        cairo_show_glyphs(cr, &g, 1);
                        pen = pen + (fonts.glyph(fc.face, ch, float(size)).advance + spacing);
                    }
                    const int diff = test::max_difference(ours, ref);
                    worst = std::max(worst, diff);
                    EXPECT_LE(diff, 2) << "file " << fc.file << " size " << size << " at " << x << "," << y;
                }
    }
    RecordProperty("worst", worst);
}

}  // namespace
}  // namespace slx
