/*
 * Tests the stored thumbnail format, picture-to-thumbnail conversion, and ThumbCache's byte
 * accounting, eviction, loading and deletion queue. Most tests use uniform thumbnails of w × h × 3
 * bytes.
 */
#include "library/thumbs/thumb_cache.hpp"

#include <gtest/gtest.h>

#include "core/byte_append.hpp"
#include "library/art/art.hpp"
#include "library/library.hpp"
#include "testing/core_support.hpp"

namespace slx {
namespace {

Thumb thumb_of(uint16_t w, uint16_t h, uint8_t fill = 7) {
    return Thumb{std::vector<uint8_t>(size_t{w} * h * 3, fill), w, h};
}

// Builds a raw item with any magic, version and size, padding the pixel area with 9s, so
// read_thumb can be fed malformed input.
std::vector<uint8_t> item(std::string_view magic, uint8_t version, uint16_t w, uint16_t h, size_t pixel_bytes) {
    std::vector<uint8_t> out(magic.begin(), magic.end());
    out.push_back(version);
    append_le(out, w, 2);
    append_le(out, h, 2);
    out.resize(out.size() + pixel_bytes, 9);
    return out;
}

TEST(ThumbItem, Keys) {
    EXPECT_EQ(thumbs::item_key(2), "library/art/0000000000000002");
    EXPECT_EQ(thumbs::item_key(0xcbf29ce484222325ull), "library/art/cbf29ce484222325");
}

TEST(ThumbItem, ReadThumb) {
    const struct {
        std::vector<uint8_t> bytes;
        bool good;
    } cases[] = {
        {item("SLXT", 1, 2, 1, 6).size() > 8 ? std::vector<uint8_t>(8, 0) : std::vector<uint8_t>{}, false},
        {item("SLXT", 2, 2, 1, 6), false},
        {item("SLXX", 1, 2, 1, 6), false},
        {item("SLXT", 1, 0, 1, 6), false},
        {item("SLXT", 1, 2, 0, 6), false},
        {item("SLXT", 1, 144, 144, 143 * 144 * 3), false},
        {item("SLXT", 1, 144, 144, 144 * 144 * 3), true},
        {item("SLXT", 1, 2, 1, 6 + 5), true},
        {item("SLXT", 1, 65535, 65535, 10), false},
    };
    // In order: 8 bytes, short of a header, since the 15-byte item always exceeds 8; version 2;
    // wrong magic; zero width; zero height; 143 of 144 rows; exact 144 × 144; 5 bytes past the
    // pixels (accepted); and 65535² with only 10 bytes.
    for (const auto& c : cases) EXPECT_EQ(thumbs::read_thumb(c.bytes).has_value(), c.good) << c.bytes.size();
    const Thumb t = thumb_of(3, 2, 1);
    EXPECT_EQ(thumbs::read_thumb(thumbs::write_thumb(t)), t);
    // 9 header bytes plus 3 × 2 × 3 = 18 pixel bytes.
    EXPECT_EQ(thumbs::write_thumb(t).size(), 9u + 18u);
}

TEST(ThumbItem, EveryPrefixOfAnItemIsRefused) {
    const auto bytes = thumbs::write_thumb(thumb_of(4, 3));
    // Short prefixes fail the header check, longer ones the pixel take.
    for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(thumbs::read_thumb(std::span(bytes).first(n))) << n;
}

TEST(ThumbItem, ToRgbaAddsOpaqueAlpha) {
    const Thumb t{{1, 2, 3, 4, 5, 6}, 2, 1};
    EXPECT_EQ(thumbs::to_rgba(t), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
}

TEST(ThumbFromPicture, A500JpegBecomes144Square) {
    const auto jpeg = test::read_testdata("pictures/cover500.jpg");
    if (jpeg.empty()) GTEST_SKIP() << "no 500 x 500 fixture";
    const auto thumb = art::thumb_from_picture(jpeg);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width, 144);
    EXPECT_EQ(thumb->height, 144);
    // 144 × 144 × 3 = 62208.
    EXPECT_EQ(thumb->rgb.size(), 62208u);
    EXPECT_FALSE(art::thumb_from_picture(std::vector<uint8_t>{0xff}));
}

TEST(ThumbCache, InsertReplacesAndKeepsBytesExact) {
    ThumbCache cache;
    cache.insert(1, thumb_of(10, 10));
    cache.insert(1, thumb_of(4, 4));
    // 4 × 4 × 3 = 48: the 300 bytes of the replaced thumbnail are gone, and insert alone marks
    // nothing unsaved.
    EXPECT_EQ(cache.bytes(), 48u);
    EXPECT_FALSE(cache.has_unsaved());
    cache.request(5);
    cache.insert(5, thumb_of(1, 1));
    EXPECT_TRUE(cache.wanted().empty());
}

TEST(ThumbCache, TrimKeepsTheOnlyEntryAndDropsTheOlderSavedOne) {
    const uint16_t side = 2400;  // 17.28 MB each: two exceed the budget
    ThumbCache one;
    one.insert(1, thumb_of(side, 2 * side));
    // A single 34.56 MB entry stays even though it exceeds the budget on its own.
    one.trim();
    EXPECT_TRUE(one.holds(1));

    ThumbCache two;
    two.insert(1, thumb_of(side, side));
    two.insert(2, thumb_of(side, side));
    two.trim();
    EXPECT_FALSE(two.holds(1));
    EXPECT_TRUE(two.holds(2));
    EXPECT_TRUE(two.was_evicted(1));
    EXPECT_EQ(two.evictions(), 1u);

    ThumbCache unsaved;
    unsaved.insert(1, thumb_of(side, side));
    unsaved.mark_unsaved(1);
    unsaved.insert(2, thumb_of(side, side));
    unsaved.trim();
    EXPECT_TRUE(unsaved.holds(1) && unsaved.holds(2));  // over budget until the save

    // The entry just looked at survives, the other goes.
    ThumbCache used;
    used.insert(1, thumb_of(side, side));
    used.insert(2, thumb_of(side, side / 2));
    ASSERT_NE(used.get(1), nullptr);
    used.insert(3, thumb_of(side, side / 2));
    ASSERT_NE(used.get(1), nullptr);
    // The stamps are 1, 2, then 3 for get(1), 4 for key 3 and 5 for get(1). Trim drops key 2, the
    // oldest, leaving 25.92 MB under budget.
    used.trim();
    EXPECT_TRUE(used.holds(1));
    EXPECT_FALSE(used.holds(2));
}

TEST(ThumbCache, TakeUnsavedCopiesHeldKeysInOrder) {
    ThumbCache cache;
    cache.insert(9, thumb_of(1, 1, 9));
    cache.insert(3, thumb_of(1, 1, 3));
    cache.mark_unsaved(9);
    cache.mark_unsaved(3);
    cache.mark_unsaved(4);  // not held: skipped
    const auto taken = cache.take_unsaved();
    ASSERT_EQ(taken.size(), 2u);
    // Keys come out ascending, not in the order they were marked.
    EXPECT_EQ(taken[0].first, 3u);
    EXPECT_EQ(taken[1].first, 9u);
    EXPECT_FALSE(cache.has_unsaved());
}

TEST(ThumbCache, KeysToLoad) {
    Library lib;
    lib.roots.push_back({"dir:/m", "/m"});
    for (uint32_t i = 1; i <= 600; ++i) {
        Track t;
        t.id = i;
        t.art = 1000 + i;
        lib.tracks.push_back(t);
    }
    // 600 keys are in use, but with an empty cache only 33554432 / 65536 = 512 are asked for.
    EXPECT_EQ(lib.thumbs.keys_to_load(lib).size(), 512u);
    lib.thumbs.request(7);
    const auto keys = lib.thumbs.keys_to_load(lib);
    EXPECT_EQ(keys.size(), 513u);
    // The wanted 7 sorts first, ahead of the first in-use key.
    EXPECT_EQ(keys.front(), 7u);
    EXPECT_EQ(keys[1], 1001u);
    // Held keys are not asked for again; with memory full only the wanted ones.
    lib.thumbs.insert(1001, thumb_of(2400, 2400));
    lib.thumbs.insert(1002, thumb_of(2400, 2400));
    lib.thumbs.request(9);
    // Two 17.28 MB entries leave no room, so only the wanted keys 7 and 9 remain.
    EXPECT_EQ(lib.thumbs.keys_to_load(lib), (std::vector<uint64_t>{7, 9}));
}

TEST(ThumbCache, ForgetDeletesAndAComingBackCoverStays) {
    ThumbCache cache;
    cache.insert(1, thumb_of(2, 2));
    cache.mark_unsaved(1);
    cache.forget(1);
    cache.forget(2);
    EXPECT_EQ(cache.bytes(), 0u);
    EXPECT_FALSE(cache.has_unsaved());
    // Key 2 is queued even though it was never held.
    EXPECT_EQ(cache.deleted(), (std::vector<uint64_t>{1, 2}));
    cache.insert(2, thumb_of(1, 1));
    // Inserting 2 again takes it off the queue, so only 1 is removed.
    EXPECT_EQ(cache.take_deleted(), std::vector<uint64_t>{1});
}

}  // namespace
}  // namespace slx
