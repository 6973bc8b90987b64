/*
 * Tests the cover cache and the cover painter against a fresh Library. Each test puts thumbnails
 * into lib.thumbs, then reads them back through lib_ui::cover_thumb or reads painted pixels with
 * at(). Together they cover the placeholder gradient chosen by the seed, fill versus letterbox,
 * the refusal of key 0 and of short thumbnails, the request for missing ones, the 160-entry rule
 * on a generation change, and the 48 MiB byte bound.
 */
#include "ui/library/cover_thumbs.hpp"

#include "library/library.hpp"
#include "ui/library/paint_test_impl.hpp"

namespace slx {
namespace {

using test::near;
using test::over_backing;

// Three bytes per pixel, so rgb ends with w*h*3 bytes; the size_t cast keeps w*h from overflowing
// int for large sides.
Thumb solid_thumb(uint16_t w, uint16_t h, uint8_t r, uint8_t g, uint8_t b) {
    Thumb t{{}, w, h};
    for (size_t i = 0; i < size_t{w} * h; ++i) t.rgb.insert(t.rgb.end(), {r, g, b});
    return t;
}

struct Covers : test::PaintFixture {
    Library lib;
};

// Seed 3 is expected to give the same colour pair as seed 0.
TEST_F(Covers, PlaceholderPairFollowsTheSeed) {
    using K = ColorKey;
    const std::pair<K, K> pairs[] = {{K::violet_600, K::magenta_700},
                                     {K::cyan_600, K::violet_600},
                                     {K::magenta_700, K::ink_600},
                                     {K::violet_600, K::magenta_700}};
    for (uint32_t seed = 0; seed < 4; ++seed) {
        // Each seed paints on a cleared canvas, so one seed's gradient cannot show through the
        // next.
        clear(400, 400);
        // Key 0 never has a thumbnail, so this always paints the placeholder, with radius 0 and
        // full opacity.
        lib_ui::draw_cover(ui, canvas, lib, {0, 0, 200, 200}, 0, seed, 0, 1);
        // Top and bottom rows away from the outline show the gradient's two ends.
        EXPECT_TRUE(near(at(100, 2), over_backing(ui::kit::rgba_at(pairs[seed].first, 0.55f)), 4)) << seed;
        EXPECT_TRUE(near(at(100, 197), over_backing(ui::kit::rgba_at(pairs[seed].second, 0.55f)), 4)) << seed;
    }
    EXPECT_TRUE(lib.thumbs.wanted().empty()) << "key 0 asks for nothing";
}

// Key 1 is 300×299, only one row short of square, yet it is expected to fill the whole cover; key
// 2 at 300×200 keeps its shape inside the 150-pixel square.
TEST_F(Covers, SquareThumbFillsAndOblongIsLetterboxed) {
    lib.thumbs.insert(1, solid_thumb(300, 299, 0x20, 0x80, 0xFF));
    lib.thumbs.insert(2, solid_thumb(300, 200, 0x20, 0x80, 0xFF));
    const Rgba blue{0x20, 0x80, 0xFF, 0xFF};
    lib_ui::draw_cover(ui, canvas, lib, {0, 0, 150, 150}, 1, 0, 0, 1);
    EXPECT_TRUE(near(at(75, 3), blue, 2));
    EXPECT_TRUE(near(at(75, 146), blue, 2));
    // The second cover sits at x=200, clear of the first, so each is checked on its own pixels.
    lib_ui::draw_cover(ui, canvas, lib, {200, 0, 150, 150}, 2, 0, 0, 1);
    // At 150 wide the 300×200 picture is 100 high, so the square keeps 50 rows of ink_800 around
    // it; y=10 falls in the band above and y=75 in the picture.
    EXPECT_TRUE(near(at(275, 10), ui::kit::rgba_at(ColorKey::ink_800), 2)) << "band above the picture";
    EXPECT_TRUE(near(at(275, 75), blue, 2));
}

TEST_F(Covers, MissingOrShortThumbIsRequestedOrRefused) {
    // An unknown key returns nothing but is added to the library's wanted set.
    const auto thumb = lib_ui::cover_thumb(ui, lib, 9);
    EXPECT_FALSE(thumb);
    EXPECT_TRUE(lib.thumbs.wanted().contains(9));
    // A 144×1 picture needs 432 bytes; cutting it to 100 makes it too short for its size, so it is
    // refused.
    Thumb short_one = solid_thumb(144, 1, 1, 2, 3);
    short_one.rgb.resize(100);
    lib.thumbs.insert(10, short_one);
    EXPECT_FALSE(lib_ui::cover_thumb(ui, lib, 10));
    // The smallest picture is accepted and then drawn enlarged into a 40×40 rounded cover; the
    // draw must simply complete.
    lib.thumbs.insert(11, solid_thumb(1, 1, 1, 2, 3));
    ASSERT_TRUE(lib_ui::cover_thumb(ui, lib, 11));
    lib_ui::draw_cover(ui, canvas, lib, {0, 0, 40, 40}, 11, 0, 4, 1);
}

TEST_F(Covers, GenerationChangeEmptiesOnlyAFullCache) {
    // 160 equals kept_across_changes: a cache holding exactly that many survives the change, while
    // one more empties it.
    for (const size_t held : {160, 161}) {
        // A fresh state and store per case, so the entry counts start from zero.
        UiState fresh{false};
        Library store;
        for (uint64_t k = 1; k <= held; ++k) store.thumbs.insert(k, solid_thumb(2, 2, 9, 9, 9));
        for (uint64_t k = 1; k <= held; ++k) ASSERT_TRUE(lib_ui::cover_thumb(fresh, store, k));
        ASSERT_EQ(fresh.caches.covers.entries(), held);
        // Adding any thumbnail changes the library's thumbnails; the next lookup notices the
        // change.
        store.thumbs.insert(1000, solid_thumb(2, 2, 1, 1, 1));
        ASSERT_TRUE(lib_ui::cover_thumb(fresh, store, 1));
        // In the 161 case everything is dropped, then key 1 is decoded again, leaving one entry.
        EXPECT_EQ(fresh.caches.covers.entries(), held == 160 ? 160u : 1u) << held;
    }
}

// Each decoded picture is 1440*1440*4 = 8,294,400 bytes; six make 49,766,400, under 48 MiB
// (50,331,648), and seven make 58,060,800, over it.
TEST_F(Covers, ByteBoundDropsTheLeastRecentlyDrawn) {
    // Seven 1440 × 1440 pictures (about 8 MiB decoded each) go past 48 MiB.
    const uint16_t side = 1440;
    for (uint64_t k = 1; k <= 7; ++k) lib.thumbs.insert(k, solid_thumb(side, side, 5, 5, 5));
    for (uint64_t k = 1; k <= 5; ++k) ASSERT_TRUE(lib_ui::cover_thumb(ui, lib, k));
    // Looking key 1 up again makes it the most recent, so key 2 becomes the one to go.
    const auto first = lib_ui::cover_thumb(ui, lib, 1);  // key 1 is now the most recent; 2 the oldest
    ASSERT_TRUE(lib_ui::cover_thumb(ui, lib, 6));
    ASSERT_TRUE(lib_ui::cover_thumb(ui, lib, 7));
    EXPECT_LE(ui.caches.covers.bytes(), CoverCache::max_bytes);
    EXPECT_EQ(ui.caches.covers.entries(), 6u);
    // The shared pointer taken earlier keeps its pixels whole whatever the cache drops.
    EXPECT_EQ(first->pixels.size(), size_t{side} * side * 4) << "a picture in use stays valid";
    // Key 2 went first: asking for it again decodes it anew and drops the next oldest.
    const uint64_t before = ui.caches.covers.bytes();
    ASSERT_TRUE(lib_ui::cover_thumb(ui, lib, 2));
    // Decoding key 2 again adds 8,294,400 bytes and pushes out the next oldest picture of the same
    // size, so the total is unchanged.
    EXPECT_EQ(ui.caches.covers.bytes(), before);
}

}  // namespace
}  // namespace slx
