/*
 * Tests of PGS decoding built from synthetic segments made by the test::pgs helpers. They check
 * how a display set becomes a region and pixels, how the colour matrix follows the video width,
 * and how runs are cut at row ends. They also cover cropping, undefined palette entries, clears
 * and epoch starts, incomplete objects whose earlier bitmaps stay unchanged, the size limits,
 * cut-short segments, rendering at the end of data, repeated end segments sharing a bitmap,
 * pictures closing only earlier pictures, and PictureCache reuse and eviction.
 */
#include "subs/pgs.hpp"

#include <gtest/gtest.h>

#include "subs/pgs_test_impl.hpp"
#include "subs/picture_cache.hpp"
#include "subs/subs_test_impl.hpp"
#include "subs/track.hpp"

namespace slx {
namespace {

namespace seg = test::pgs;
using Bitmap = std::shared_ptr<const SubtitleBitmap>;

// A palette whose entry i is opaque grey Y=i, and the object 1 of w × h filled with `index`.
std::vector<uint8_t> display(uint16_t video_w, uint16_t w, uint16_t h, uint8_t index, bool epoch = true) {
    // Every pixel uses `index`, which the palette maps to Y 235 with neutral chroma and alpha 255,
    // placed at (10, 20).
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(w, index));
    return seg::join({seg::composition(video_w, 480, epoch, 0, {{1, 10, 20, std::nullopt}}),
                      seg::palette(0, {{index, 235, 128, 128, 255}}), seg::object(1, w, h, seg::rle(rows)),
                      seg::end()});
}

Bitmap bitmap_of(const pgs::Outcome& outcome) {
    const auto* b = std::get_if<Bitmap>(&outcome);
    // Gives null when the outcome is a Clear or NothingNew.
    return b ? *b : nullptr;
}

std::vector<uint8_t> pixels(const BitmapRegion& region) { return subs::expand_region(region); }

TEST(Pgs, DisplaySetBecomesARegion) {
    PgsState state;
    const auto bitmap = bitmap_of(pgs::decode_segments(state, display(720, 4, 2, 7)));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->canvas_width, 720u);
    EXPECT_EQ(bitmap->canvas_height, 480u);
    ASSERT_EQ(bitmap->regions.size(), 1u);
    const BitmapRegion& r = bitmap->regions[0];
    EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height), std::make_tuple(10, 20, 4u, 2u));
    const auto rgba = pixels(r);
    ASSERT_EQ(rgba.size(), 4u * 2 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // Y 235 with neutral chroma expands to opaque white.
        EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + i, rgba.begin() + i + 4),
                  (std::vector<uint8_t>{255, 255, 255, 255}));
    }
}

TEST(Pgs, ColourMatrixFollowsTheVideoWidth) {
    // Y 81, Cr 240, Cb 90: a saturated red. The expected bytes are the float
    // formula by hand: Y' = 65 × 1.164383.
    const auto colour_at = [](uint16_t video_width) {
        PgsState state;
        const auto b = bitmap_of(pgs::decode_segments(
            state, seg::join({seg::composition(video_width, 480, true, 0, {{1, 0, 0, std::nullopt}}),
                              seg::palette(0, {{1, 81, 240, 90, 200}}), seg::object(1, 1, 1, {1}), seg::end()})));
        return pixels(b->regions.at(0));
    };
    // Width 720 is below 1280, so BT.601 applies.
    EXPECT_EQ(colour_at(720), (std::vector<uint8_t>{254, 0, 0, 200}));  // 254.44, -0.48, -0.97
    EXPECT_EQ(colour_at(1920), (std::vector<uint8_t>{255, 24, 0, 200}));
    // These check both sides of the 1280 threshold.
    EXPECT_EQ(colour_at(1279), colour_at(720));
    EXPECT_NE(colour_at(1280), colour_at(720));
    EXPECT_EQ(colour_at(1920), colour_at(1280));
}

TEST(Pgs, RunsFillTheRowAndStopAtItsEnd) {
    PgsState state;
    // row 0: a run of 10 of index 2 in a 4-wide row, then one pixel of 3 past the end, then the end of line;
    // row 1: a run of 16,383 of index 4.
    const std::vector<uint8_t> rle{0, 0x80 | 10, 2, 3, 0, 0, 0, 0xC0 | 0x3F, 0xFF, 4, 0, 0};
    const auto b = bitmap_of(pgs::decode_segments(
        state, seg::join({seg::composition(720, 480, true, 0, {{1, 0, 0, std::nullopt}}),
                          seg::palette(0, {{2, 16, 128, 128, 10}, {3, 16, 128, 128, 30}, {4, 16, 128, 128, 40}}),
                          seg::object(1, 4, 3, rle), seg::end()})));
    const auto rgba = pixels(b->regions.at(0));
    std::vector<uint8_t> alphas;
    for (size_t i = 3; i < rgba.size(); i += 4) alphas.push_back(rgba[i]);
    // Row 0 shows only 4 of the 10-long run at alpha 10, and the extra index-3 pixel is dropped.
    // Row 1 clips the long run to 4 pixels at alpha 40. Row 2 is never coded, stays at index 0,
    // and since index 0 is undefined its alpha is 0.
    EXPECT_EQ(alphas, (std::vector<uint8_t>{10, 10, 10, 10, 40, 40, 40, 40, 0, 0, 0, 0}));
}

TEST(Pgs, CropAndUndefinedEntries) {
    PgsState state;
    std::vector<std::vector<uint8_t>> rows(40, std::vector<uint8_t>(40, 9));
    rows[10][10] = 5;
    const auto b = bitmap_of(pgs::decode_segments(
        state,
        seg::join({seg::composition(720, 480, true, 0, {{1, 100, 200, std::array<uint16_t, 4>{10, 10, 50, 20}}}),
                   seg::palette(0, {{5, 235, 128, 128, 255}}), seg::object(1, 40, 40, seg::rle(rows)), seg::end()})));
    const BitmapRegion& r = b->regions.at(0);
    // x0 = y0 = 10, w = min(40 - 10, 50) = 30 and h = min(30, 20) = 20, placed at (100 + 10, 200 +
    // 10).
    EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height), std::make_tuple(110, 210, 30u, 20u));
    const auto rgba = pixels(r);
    // rows[10][10] is the first pixel of the crop.
    EXPECT_EQ(rgba[3], 255);  // the one defined entry at the crop's corner
    EXPECT_EQ(rgba[7], 0);    // entry 9 was never defined: transparent
}

TEST(Pgs, CropsOutsideTheObjectGiveNothing) {
    PgsState state;
    // A crop x of 50 on a 40-wide object leaves zero width, so no region is made.
    const auto outcome = pgs::decode_segments(
        state, seg::join({seg::composition(720, 480, true, 0, {{1, 0, 0, std::array<uint16_t, 4>{50, 0, 10, 10}}}),
                          seg::palette(0, {}), seg::object(1, 40, 40, {}), seg::end()}));
    EXPECT_TRUE(std::holds_alternative<pgs::NothingNew>(outcome));
}

TEST(Pgs, ClearUndefinedObjectsAndEpochStart) {
    PgsState state;
    ASSERT_TRUE(bitmap_of(pgs::decode_segments(state, display(720, 2, 2, 1))));
    // An empty composition yields a Clear.
    const auto clear = pgs::decode_segments(state, seg::join({seg::composition(720, 480, false, 0, {}), seg::end()}));
    EXPECT_TRUE(std::holds_alternative<pgs::Clear>(clear));
    // Object 2 was never defined, so there is no region.
    const auto undefined = pgs::decode_segments(
        state, seg::join({seg::composition(720, 480, false, 0, {{2, 0, 0, std::nullopt}}), seg::end()}));
    EXPECT_TRUE(std::holds_alternative<pgs::NothingNew>(undefined));
    // an epoch start forgets object 1 until it is defined again
    const auto forgotten = pgs::decode_segments(
        state, seg::join({seg::composition(720, 480, true, 0, {{1, 0, 0, std::nullopt}}), seg::end()}));
    EXPECT_TRUE(std::holds_alternative<pgs::NothingNew>(forgotten));
    EXPECT_TRUE(state.objects.empty());
    EXPECT_TRUE(state.palettes.empty());
}

TEST(Pgs, NothingBeforeTheFirstComposition) {
    PgsState state;
    // No composition has been seen yet. The second packet is only 2 bytes long, too short for a
    // segment header.
    EXPECT_TRUE(std::holds_alternative<pgs::NothingNew>(pgs::decode_segments(state, seg::end())));
    EXPECT_TRUE(std::holds_alternative<pgs::NothingNew>(pgs::decode_segments(state, std::vector<uint8_t>{0x80, 0})));
}

TEST(Pgs, IncompleteObjectsRenderWhatArrived) {
    PgsState state;
    const std::vector<std::vector<uint8_t>> rows(4, std::vector<uint8_t>(2, 1));
    const auto code = seg::rle(rows);
    // The head is sent as a first fragment not marked last, so the object stays incomplete until
    // the tail arrives.
    const std::vector<uint8_t> head(code.begin(), code.begin() + 8), tail(code.begin() + 8, code.end());
    const auto first = bitmap_of(pgs::decode_segments(
        state, seg::join({seg::composition(720, 480, true, 0, {{1, 0, 0, std::nullopt}}),
                          seg::palette(0, {{1, 235, 128, 128, 255}}), seg::object(1, 2, 4, head, false), seg::end()})));
    ASSERT_TRUE(first);
    const auto before = pixels(first->regions[0]);
    // Pixel 4 is row 2, column 0, and + 3 selects its alpha.
    EXPECT_EQ(before[4 * 4 + 3], 0);  // rows not yet coded stay at index 0
    const auto second = bitmap_of(pgs::decode_segments(state, seg::join({seg::fragment(1, tail, true), seg::end()})));
    ASSERT_TRUE(second);
    EXPECT_EQ(pixels(second->regions[0])[4 * 4 + 3], 255);
    // The tail fragment copied the bytes through unshare, because the first region still shared
    // them.
    EXPECT_EQ(pixels(first->regions[0]), before);  // the earlier cue's picture is unchanged
    // a fragment for an unknown or complete object is ignored
    pgs::decode_segments(state, seg::fragment(9, {1, 2}, true));
    // Object 1 is now complete, so this fragment is refused and its size stays at the full code
    // length.
    pgs::decode_segments(state, seg::fragment(1, {1, 2}, true));
    EXPECT_EQ(state.objects.at(1).data->size(), code.size());
}

TEST(Pgs, Limits) {
    PgsState state;
    std::vector<uint8_t> data;
    // 65 palettes and 65 objects are sent, and the 65th of each is refused.
    for (int i = 0; i < 65; ++i) {
        const auto p = seg::palette(static_cast<uint8_t>(i), {});
        const auto o = seg::object(static_cast<uint16_t>(i), 1, 1, {1});
        data.insert(data.end(), p.begin(), p.end());
        data.insert(data.end(), o.begin(), o.end());
    }
    pgs::decode_segments(state, data);
    EXPECT_EQ(state.palettes.size(), 64u);
    EXPECT_EQ(state.objects.size(), 64u);
    // The three cases are a zero side, a width over 4096, and 4,194,304 pixels exceeded. Each
    // erases object 3.
    for (const auto& [w, h] : std::vector<std::pair<uint16_t, uint16_t>>{{0, 0}, {4097, 1}, {4096, 1025}}) {
        pgs::decode_segments(state, seg::object(3, w, h, {}));
        EXPECT_FALSE(state.objects.contains(3)) << w << "x" << h;
    }
    // Exactly 4096 × 1024 = 4,194,304 pixels is allowed.
    pgs::decode_segments(state, seg::object(3, 4096, 1024, {}));
    EXPECT_TRUE(state.objects.contains(3));

    // fragments grow an object to 4 MiB and no further
    pgs::decode_segments(state, seg::object(3, 4096, 1024, {}, false));
    const std::vector<uint8_t> chunk(65'000, 1);
    for (int i = 0; i < 70; ++i) pgs::decode_segments(state, seg::fragment(3, chunk, false));
    EXPECT_LE(state.objects.at(3).data->size(), pgs::max_object_data);
    // Growth stops within one chunk of the limit.
    EXPECT_GT(state.objects.at(3).data->size(), pgs::max_object_data - chunk.size());

    std::vector<seg::Placement> many;
    for (uint16_t i = 0; i < 255; ++i) many.push_back({i, 0, 0, std::nullopt});
    // 255 placements arrive but only max_composition_objects (8) are read.
    pgs::decode_segments(state, seg::composition(720, 480, false, 0, many));
    EXPECT_EQ(state.composition.size(), 8u);
}

TEST(Pgs, CutShortSegmentsAndCompositionObjects) {
    PgsState state;
    auto c = seg::composition(720, 480, false, 0, {{1, 0, 0, std::nullopt}, {2, 5, 5, std::nullopt}});
    // The payload is clamped to what remains, reading the second entry fails, and the first is
    // kept. The composition still counts as seen.
    c.resize(c.size() - 3);  // the second object is cut short, its segment size promises more
    pgs::decode_segments(state, c);
    EXPECT_EQ(state.composition.size(), 1u);
    EXPECT_TRUE(state.pending);
}

TEST(Pgs, PacketWithoutEndSegmentRendersAtTheEndOfData) {
    PgsState state;
    auto data = display(720, 2, 2, 1);
    // The end segment is 3 bytes. Without it the walk ends exactly at the data's end, so a render
    // still happens.
    data.resize(data.size() - 3);  // drop the end segment
    EXPECT_TRUE(bitmap_of(pgs::decode_segments(state, data)));
}

TEST(Pgs, RepeatedEndSegmentsShareOneBitmap) {
    auto track = test::track_of(SubtitleCodec::Pgs, PgsState{});
    Packet p;
    p.data = display(720, 100, 20, 1);
    subs::decode_packet(track, p);
    const size_t state_bytes = std::get<PgsState>(track.decoder_state).objects.at(1).data->size();
    // Each end segment finds nothing changed and returns the stored bitmap. The new start differs
    // from the previous cue's, so each one is appended and ends the previous picture.
    for (int i = 1; i <= 1000; ++i) {
        p.data = seg::end();
        p.pts = i * 1000;
        subs::decode_packet(track, p);
    }
    ASSERT_EQ(track.cues.size(), 1001u);
    for (const Cue& cue : track.cues) EXPECT_EQ(cue.bitmap, track.cues[0].bitmap);
    EXPECT_EQ(track.cues[0].end_us, 1000);  // closed by the next display
    EXPECT_EQ(track.cues.back().end_us, 1'000'000 + subs::pgs_default_duration_us);
    EXPECT_EQ(std::get<PgsState>(track.decoder_state).objects.at(1).data->size(), state_bytes);
}

TEST(DecodePacket, PicturesCloseOnlyEarlierPictures) {
    auto track = test::track_of(SubtitleCodec::Pgs, PgsState{});
    // A text cue without a bitmap, which close_pictures never shortens.
    track.cues.push_back(Cue{"text", std::nullopt, 0, 9'000'000, nullptr});
    Packet p;
    p.data = display(720, 2, 2, 1);
    subs::decode_packet(track, p);
    p.pts = 5'000'000;
    p.data = display(720, 2, 2, 2);
    subs::decode_packet(track, p);
    p.data = seg::join({seg::composition(720, 480, false, 0, {}), seg::end()});
    // lower_bound stops at the picture starting at 5 s, so only pictures before it are trimmed.
    subs::decode_packet(track, p);  // a clear at the same time leaves the picture that starts then
    ASSERT_EQ(track.cues.size(), 3u);
    EXPECT_EQ(track.cues[0].end_us, 9'000'000);  // text never changes
    EXPECT_EQ(track.cues[1].end_us, 5'000'000);
    EXPECT_EQ(track.cues[2].end_us, 5'000'000 + subs::pgs_default_duration_us);
}

TEST(PictureCache, ExpandsOnceWhileCached) {
    PgsState state;
    const auto a = bitmap_of(pgs::decode_segments(state, display(720, 8, 8, 1)));
    const auto b = bitmap_of(pgs::decode_segments(state, display(720, 8, 8, 2)));
    // Requesting b evicts a, so asking for a again expands it a second time, three expansions in
    // all.
    subs::PictureCache cache(1);
    const auto first = cache.rgba(a->regions[0]);
    EXPECT_EQ(cache.rgba(a->regions[0]), first);
    EXPECT_EQ(cache.expansions(), 1u);
    EXPECT_EQ(*first, pixels(a->regions[0]));
    cache.rgba(b->regions[0]);  // evicts a
    cache.rgba(a->regions[0]);
    EXPECT_EQ(cache.expansions(), 3u);
}

}  // namespace
}  // namespace slx
