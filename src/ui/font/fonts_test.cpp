/*
 * Exercises Fonts with its built-in faces: cache keying by face and quarter-pixel size, the face
 * chosen for each character, when the fallback loader is asked and how its faces are recorded,
 * impossible and oversized sizes, the cache's bounds, and bit-for-bit agreement with FreeType's
 * own unhinted rendering. Loaders are swapped in through set_fallback: a counting stub that serves
 * a test font collection, a stub that returns unparsable bytes, or the system font source under a
 * scoped test configuration.
 */
#include "ui/font/fonts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "host/fonts/system_fonts.hpp"
#include "testing/core_support.hpp"
#include "testing/font_config.hpp"
#include "ui/font/builtin_fonts_impl.hpp"
#include "ui/font/ft_face_impl.hpp"

namespace slx {
namespace {

using Kind = FaceChoice::Kind;

// Answers every character with the CJK test collection's first face and
// counts the calls.
class CountingLoader final : public FontLoader {
public:
    explicit CountingLoader(int* calls, bool answer = true) : calls_(calls), answer_(answer) {}
    std::optional<FallbackFont> load(char32_t) override {
        // Counted before the answer, so refused calls are counted too.
        ++*calls_;
        if (!answer_) return std::nullopt;
        // Index 0 and this short path are what fallback_info later reports for the appended face.
        return FallbackFont{test::read_testdata("fonts/cjk.ttc"), 0, "cjk.ttc"};
    }

private:
    int* calls_;
    bool answer_;
};

bool has_ink(const CachedGlyph& g) {
    for (uint8_t v : g.coverage)
        if (v != 0) return true;
    return false;
}

TEST(Fonts, SizesSharingAQuarterPixelShareOneEntry) {
    Fonts fonts = Fonts::load();
    // Copied, because the next glyph call may invalidate the returned reference.
    const CachedGlyph first = fonts.glyph(0, U'A', 13.1f);
    // 13.1 and 13.2 both key as 52 quarter pixels, so this call is a cache hit.
    const CachedGlyph& second = fonts.glyph(0, U'A', 13.2f);
    EXPECT_EQ(fonts.cache_entries(), 1u);
    EXPECT_EQ(second.coverage, first.coverage);
    EXPECT_EQ(second.advance, first.advance);
    EXPECT_TRUE(first.found);
}

TEST(Fonts, FacesAreSeparateEntries) {
    Fonts fonts = Fonts::load();
    const CachedGlyph regular = fonts.glyph(0, U'A', 20.0f);
    // The same character and size on another face is a separate key.
    const CachedGlyph& bold = fonts.glyph(2, U'A', 20.0f);
    EXPECT_EQ(fonts.cache_entries(), 2u);
    EXPECT_NE(regular.coverage, bold.coverage);
}

TEST(Fonts, FaceChoices) {
    Fonts fonts = Fonts::load();
    struct Case {
        uint8_t face;
        char32_t ch;
        FaceChoice want;
    } cases[] = {
        {0, U'A', {Kind::Requested, 0}},      {4, U'\u2026', {Kind::Requested, 0}}, {0, U'\u0416', {Kind::Fallback, 0}},
        {3, U'\u1EA0', {Kind::Fallback, 0}},  {0, U'\t', {Kind::Requested, 0}},     {0, U'\n', {Kind::Requested, 0}},
        {0, U'\u3000', {Kind::Requested, 0}}, {0, U'\u0085', {Kind::Requested, 0}}, {0, U'\u6F22', {Kind::None, 0}},
        {200, U'A', {Kind::Requested, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fonts.face_for_char(c.face, c.ch), c.want)
            << "face " << int(c.face) << " U+" << std::hex << uint32_t(c.ch);
    EXPECT_EQ(fonts.fallback_info(0).family, "Noto Sans");
    EXPECT_EQ(fonts.fallback_info(0).path, "");
}

TEST(Fonts, CyrillicComesFromNotoSans) {
    Fonts fonts = Fonts::load();
    const CachedGlyph& zhe = fonts.glyph(0, U'\u0416', 24.0f);
    EXPECT_TRUE(zhe.found);
    EXPECT_TRUE(has_ink(zhe));
    // Noto Sans draws it the same at any requested face.
    const CachedGlyph at_face0 = zhe;
    // The copy above is needed because this call may invalidate zhe.
    EXPECT_EQ(fonts.glyph(3, U'\u0416', 24.0f).coverage, at_face0.coverage);
}

TEST(Fonts, UncoveredCharacterBeforeAndAfterALoader) {
    Fonts fonts = Fonts::load();
    const CachedGlyph& before = fonts.glyph(0, U'\u6F22', 20.0f);
    EXPECT_FALSE(before.found);
    EXPECT_TRUE(has_ink(before));     // a box, glyph 0 having no ink
    EXPECT_GT(before.advance, 0.0f);  // glyph 0's advance
    // The not-found glyph is cached like any other.
    EXPECT_EQ(fonts.cache_entries(), 1u);

    int calls = 0;
    fonts.set_fallback(std::make_unique<CountingLoader>(&calls));
    // set_fallback drops that not-found entry, so the next call resolves the character again.
    EXPECT_EQ(fonts.cache_entries(), 0u);
    const CachedGlyph& after = fonts.glyph(0, U'\u6F22', 20.0f);
    EXPECT_TRUE(after.found);
    EXPECT_TRUE(has_ink(after));
    EXPECT_EQ(calls, 1);
    // The built-in fallback stays at index 0 and the loaded face is appended at 1.
    ASSERT_EQ(fonts.fallback_count(), 2u);
    EXPECT_EQ(fonts.fallback_info(1).family, "Noto Sans CJK JP");
    EXPECT_EQ(fonts.fallback_info(1).path, "cjk.ttc");
    // Other characters of the new face and other sizes need no loader.
    EXPECT_TRUE(fonts.glyph(0, U'\u5B57', 20.0f).found);
    EXPECT_TRUE(fonts.glyph(0, U'\u6F22', 31.0f).found);
    EXPECT_EQ(calls, 1);
}

TEST(Fonts, LoaderAskedOncePerCharacterBetweenInstalls) {
    Fonts fonts = Fonts::load();
    int calls = 0;
    fonts.set_fallback(std::make_unique<CountingLoader>(&calls, false));
    // Sizes 10, 11 and 12 are keys 40, 44 and 48, each a cache miss, yet the missing set stops the
    // loader after the first.
    for (float size : {10.0f, 11.0f, 12.0f}) EXPECT_FALSE(fonts.glyph(0, U'\u6F22', size).found);
    EXPECT_EQ(calls, 1);
    // Tabs and line feeds never reach the loader.
    fonts.glyph(0, U'\t', 10.0f);
    fonts.glyph(0, U'\n', 10.0f);
    EXPECT_EQ(calls, 1);
    // A new loader asks again.
    int second = 0;
    // A new loader clears the missing set and the not-found entries.
    fonts.set_fallback(std::make_unique<CountingLoader>(&second));
    EXPECT_TRUE(fonts.glyph(0, U'\u6F22', 10.0f).found);
    EXPECT_EQ(second, 1);
}

TEST(Fonts, SystemFontsSupplyHan) {
    test::ScopedFontConfig config;
    Fonts fonts = Fonts::load();
    // With no preferred families, the test configuration has to resolve U+6F22 to the collection
    // in testdata.
    fonts.set_fallback(std::make_unique<SystemFonts>(std::vector<std::string>{}, std::array<std::string, 3>{}));
    const CachedGlyph& han = fonts.glyph(0, U'\u6F22', 24.0f);
    EXPECT_TRUE(han.found);
    EXPECT_TRUE(has_ink(han));
    ASSERT_EQ(fonts.fallback_count(), 2u);
    EXPECT_EQ(fonts.fallback_info(1).family, "Noto Sans CJK JP");
    EXPECT_EQ(fonts.fallback_info(1).path, test::testdata("fonts/cjk.ttc"));
    EXPECT_EQ(fonts.fallback_info(1).index, 0u);
}

TEST(Fonts, BrokenLoaderDataGoesToMissing) {
    class Garbage final : public FontLoader {
    public:
        // Four bytes fail to parse, so no fallback is added and the character is recorded as
        // missing.
        std::optional<FallbackFont> load(char32_t) override { return FallbackFont{{1, 2, 3, 4}, 0, ""}; }
    };
    Fonts fonts = Fonts::load();
    fonts.set_fallback(std::make_unique<Garbage>());
    EXPECT_FALSE(fonts.glyph(1, U'\u6F22', 10.0f).found);
    EXPECT_EQ(fonts.fallback_count(), 1u);
}

TEST(Fonts, ImpossibleSizesGiveEmptyGlyphs) {
    Fonts fonts = Fonts::load();
    const float inf = std::numeric_limits<float>::infinity();
    // Negative, zero, NaN and both infinities all take the early return before the cache.
    for (float size : {-3.0f, 0.0f, std::nanf(""), inf, -inf}) {
        const CachedGlyph& g = fonts.glyph(0, U'A', size);
        EXPECT_EQ(g.width, 0u) << size;
        EXPECT_EQ(g.advance, 0.0f) << size;
    }
    // Sizes beyond the cap are rasterised at it.
    const CachedGlyph capped = fonts.glyph(0, U'A', 1e9f);
    EXPECT_EQ(capped.coverage, fonts.glyph(0, U'A', Fonts::max_raster_px).coverage);
    EXPECT_GT(capped.width, 0u);
}

TEST(Fonts, FaceNumbersOutOfRangeActAsFaceZero) {
    Fonts fonts = Fonts::load();
    const CachedGlyph zero = fonts.glyph(0, U'g', 15.0f);
    EXPECT_EQ(fonts.glyph(5, U'g', 15.0f).coverage, zero.coverage);
    EXPECT_EQ(fonts.glyph(255, U'g', 15.0f).coverage, zero.coverage);
}

TEST(Fonts, CacheStaysBoundedAndRedrawsEvictedGlyphs) {
    Fonts fonts = Fonts::load();
    const CachedGlyph small = fonts.glyph(0, U'.', 1.0f);
    // Sizes from 1 to 2000 pixels in quarter steps, each a new key; the first repeats the 1.0
    // entry, and sizes above 1024 are rasterised at the cap, giving large bitmaps.
    for (uint32_t q = 4; q <= 8000; ++q) {
        fonts.glyph(0, U'.', float(q) / 4.0f);
        ASSERT_LE(fonts.cache_entries(), Fonts::cache_max_entries);
        ASSERT_LE(fonts.cache_bytes(), Fonts::cache_max_bytes);
    }
    EXPECT_LT(fonts.cache_entries(), 7998u);  // the byte bound made room
    // Whether still cached or evicted and drawn again, the glyph must equal the first one.
    const CachedGlyph again = fonts.glyph(0, U'.', 1.0f);
    EXPECT_EQ(again.coverage, small.coverage);
    EXPECT_EQ(again.advance, small.advance);
}

TEST(Fonts, BitmapsAreFreeTypesOwn) {
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    Fonts fonts = Fonts::load();
    for (uint8_t face = 0; face < 5; ++face) {
        const auto bytes = font::builtin_font(face);
        FT_Face f;
        ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &f), 0);
        for (float size : {9.0f, 13.5f, 40.0f}) {
            // FreeType takes sizes in 26.6 fixed point, 64 units per pixel.
            ASSERT_EQ(FT_Set_Char_Size(f, 0, FT_F26Dot6(size * 64), 0, 0), 0);
            for (char32_t ch : {U'a', U'Q', U'@', U'\u00E9'}) {
                // Unhinted rendering is the reference these glyphs must equal bit for bit.
                ASSERT_EQ(FT_Load_Char(f, ch, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
                const FT_Bitmap& b = f->glyph->bitmap;
                const CachedGlyph& g = fonts.glyph(face, ch, size);
                ASSERT_EQ(g.width, b.width);
                ASSERT_EQ(g.height, b.rows);
                EXPECT_EQ(g.xmin, f->glyph->bitmap_left);
                // FreeType gives the top edge; ymin is the bottom edge, top minus rows.
                EXPECT_EQ(g.ymin, f->glyph->bitmap_top - int(b.rows));
                // Compared row by row because FreeType's pitch may differ from the width, while
                // coverage rows are packed width bytes apart.
                for (uint32_t r = 0; r < b.rows; ++r)
                    ASSERT_EQ(0, std::memcmp(&g.coverage[r * g.width], b.buffer + r * b.pitch, b.width));
            }
        }
        FT_Done_Face(f);
    }
    FT_Done_FreeType(library);
}

}  // namespace
}  // namespace slx
