#include "h264/picture/engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace slx::h264 {
namespace {

EngineMessage gap(std::vector<int32_t> ids, std::optional<int32_t> source, size_t w, size_t h) {
    return EngineMessage{EngineMessage::FillFrameNumGap{std::move(ids), source, w, h}};
}

EngineMessage output(int32_t id, size_t left, size_t top, size_t width, size_t height) {
    EngineMessage::Output o;
    o.id = id;
    o.crop_left = left;
    o.crop_top = top;
    o.width = width;
    o.height = height;
    return EngineMessage{o};
}

// Overwrites the luma samples of a stored picture.
void fill_luma(const PictureBuffer& b, uint8_t value) {
    std::ranges::fill(const_cast<PictureBuffer&>(b).planes[0], value);
}

TEST(Engine, GapPicturesAreGreyOrCopies) {
    PictureEngine e;
    std::deque<OutputPicture> out;
    e.handle(gap({1}, std::nullopt, 2, 2), out);
    ASSERT_EQ(e.store().size(), 1u);
    for (const auto& plane : e.store()[0].planes)
        for (uint8_t s : plane) ASSERT_EQ(s, 128);
    // A copy of a source of the same size; a source of another size gives grey.
    const_cast<PictureBuffer&>(e.store()[0]).planes[0][5] = 7;
    e.handle(gap({2, 3}, 1, 2, 2), out);
    ASSERT_EQ(e.store().size(), 3u);
    EXPECT_EQ(e.store()[2].planes[0][5], 7);
    e.handle(gap({4}, 1, 3, 2), out);
    EXPECT_EQ(e.store()[3].planes[0][5], 128);
}

TEST(Engine, OutputCropsAndClips) {
    PictureEngine e;
    std::deque<OutputPicture> out;
    e.handle(gap({1}, std::nullopt, 120, 68), out);
    e.handle(output(1, 0, 0, 1920, 1080), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].planes[0].size(), 1920u * 1080);
    EXPECT_EQ(out[0].planes[1].size(), 960u * 540);
    EXPECT_EQ(out[0].strides[1], 960u);
    // Odd sizes take the larger chroma half; strides are the picture's.
    e.handle(output(1, 2, 2, 99, 59), out);
    EXPECT_EQ(out[1].strides[1], 960u);
    EXPECT_EQ(out[1].planes[2].size(), 960u * 30);
    // A window past the picture is clipped to it; an unknown id gives nothing.
    e.handle(output(1, 1900, 0, 1920, 1080), out);
    EXPECT_EQ(out[2].width, 20u);
    e.handle(output(9, 0, 0, 16, 16), out);
    EXPECT_EQ(out.size(), 3u);
}

// Output shares the window of the stored samples, whole rows from any crop
// offset inside the picture's block; the block is recycled only when both
// the store and the frame have let go, whether the picture stays stored
// after its output or not.
TEST(Engine, OutputSharesTheSamplesUntilBothLetGo) {
    struct Window {
        size_t left, top, width, height;
    };
    const Window windows[] = {
        {0, 0, 48, 32},  // no crop
        {0, 0, 48, 26},  // the bottom only
        {4, 2, 40, 28},  // every side
        {2, 6, 45, 21},  // odd sizes
        {47, 31, 1, 1},  // the last sample: its rows reach past the Cr plane
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(testing::Message() << w.left << "," << w.top << " " << w.width << "x" << w.height);
        PictureEngine e;
        std::deque<OutputPicture> out;
        e.handle(gap({1, 2}, std::nullopt, 3, 2), out);
        for (const PictureBuffer& b : e.store())
            for (auto& plane : const_cast<PictureBuffer&>(b).planes)
                for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 7 + i / 48 + b.id);
        const PictureBuffer stored[2] = {e.store()[0], e.store()[1]};
        EngineMessage kept = output(1, w.left, w.top, w.width, w.height);
        EngineMessage last = output(2, w.left, w.top, w.width, w.height);
        std::get<EngineMessage::Output>(last.kind).last_use = true;
        e.handle(std::move(kept), out);
        e.handle(std::move(last), out);
        ASSERT_EQ(out.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            const OutputPicture& o = out[k];
            const PictureBuffer& b = stored[k];
            for (size_t p = 0; p < 3; ++p) {
                const size_t x = p ? w.left / 2 : w.left, y = p ? w.top / 2 : w.top;
                const size_t cols = p ? w.width - w.width / 2 : w.width, rows = p ? w.height - w.height / 2 : w.height;
                ASSERT_EQ(o.strides[p], b.strides[p]);
                ASSERT_EQ(o.planes[p].size(), rows * b.strides[p]);
                // Every byte of the window lies in the block (the sanitizers check the read).
                EXPECT_GE(o.planes[p].back() + 1, 1);
                for (size_t r = 0; r < rows; ++r)
                    for (size_t c = 0; c < cols; ++c)
                        ASSERT_EQ(o.planes[p][r * o.strides[p] + c], b.planes[p][(y + r) * b.strides[p] + x + c])
                            << "picture " << b.id << " plane " << p << " at " << c << "," << r;
            }
        }
        // The last use left the store; the Remove that follows finds nothing.
        ASSERT_EQ(e.store().size(), 1u);
        EXPECT_EQ(e.store()[0].id, 1);
        e.handle(EngineMessage{EngineMessage::Remove{2}}, out);
        e.handle(EngineMessage{EngineMessage::Remove{1}}, out);
        EXPECT_EQ(e.store().size(), 0u);
        EXPECT_EQ(e.pool_size(), 0u);  // both blocks are still shown
        out.pop_front();
        EXPECT_EQ(e.pool_size(), 0u);  // the copy held by this test shows picture 1 too
        for (const PictureBuffer& b : stored) const_cast<PictureBuffer&>(b).samples.reset();
        EXPECT_EQ(e.pool_size(), 1u);
        out.clear();
        EXPECT_EQ(e.pool_size(), 2u);
    }
}

TEST(Engine, RemoveRecyclesIntoAPoolOfFour) {
    PictureEngine e;
    std::deque<OutputPicture> out;
    e.handle(gap({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, std::nullopt, 1, 1), out);
    for (int32_t id = 1; id <= 5; ++id) e.handle(EngineMessage{EngineMessage::Remove{id}}, out);
    EXPECT_EQ(e.pool_size(), 4u);
    EXPECT_EQ(e.store().size(), 5u);
    e.handle(EngineMessage{EngineMessage::Remove{42}}, out);
    EXPECT_EQ(e.store().size(), 5u);
    e.handle(EngineMessage{EngineMessage::Clear{}}, out);
    EXPECT_EQ(e.store().size(), 0u);
    EXPECT_EQ(e.pool_size(), 4u);
    // Another size empties the pool on the way and starts grey.
    PictureBuffer b = e.alloc_picture(2, 1);
    EXPECT_EQ(e.pool_size(), 0u);
    EXPECT_EQ(b.planes[0].size(), 512u);
}

// A slice result of w x h macroblocks whose first `decoded` are grey intra
// macroblocks of one slice (Intra_16x16 DC without coefficients).
std::shared_ptr<ResultSlot> result(size_t w, size_t h, size_t decoded, int32_t id, std::optional<int32_t> conceal) {
    SliceResultPtr r = std::make_shared<SliceBufferPool>()->slice_result(w, h);
    for (size_t a = 0; a < decoded; ++a) {
        r->mb_info[a].slice_number = 1;
        r->mb_info[a].flags = MbIntra | MbIntra16x16;
        r->mb_info[a].intra16x16_pred_mode = 2;
    }
    r->slices.push_back(SliceEntry{});
    r->slices[0].disable_deblocking_filter_idc = 1;
    r->motion = std::make_shared<MotionField>(inter_mb::new_motion_field(w, h));
    r->width_mbs = w;
    r->height_mbs = h;
    r->picture_id = id;
    r->concealment_ref = conceal;
    auto slot = std::make_shared<ResultSlot>();
    slot->result = std::move(r);
    return slot;
}

TEST(Engine, DecodePictureConcealsFromTheReferenceOfTheSameSize) {
    PictureEngine e;
    std::deque<OutputPicture> out;
    e.handle(gap({1}, std::nullopt, 2, 1), out);
    fill_luma(e.store()[0], 9);
    e.handle(EngineMessage{EngineMessage::DecodePicture{result(2, 1, 1, 2, 1)}}, out);
    ASSERT_EQ(e.store().size(), 2u);
    const PictureBuffer& p = e.store()[1];
    EXPECT_EQ(p.id, 2);
    EXPECT_EQ(p.planes[0][0], 128);  // decoded grey
    EXPECT_EQ(p.planes[0][16], 9);   // concealed from picture 1
    // A reference of another size is not read: grey.
    e.handle(EngineMessage{EngineMessage::DecodePicture{result(1, 2, 1, 3, 1)}}, out);
    EXPECT_EQ(e.store()[2].planes[0][16 * 16], 128);
    // A cancelled result stores nothing.
    auto cancelled = result(2, 1, 2, 4, std::nullopt);
    cancelled->result->cancelled = true;
    e.handle(EngineMessage{EngineMessage::DecodePicture{cancelled}}, out);
    EXPECT_EQ(e.store().size(), 3u);
}

// A 1x1 picture whose one macroblock copies list 0 position 0 (vector 0),
// which names picture `ref`.
std::shared_ptr<ResultSlot> skipped_picture(int32_t id, int32_t ref) {
    auto slot = result(1, 1, 0, id, std::nullopt);
    SliceResult& r = *slot->result;
    r.mb_info[0].slice_number = 1;
    r.mb_info[0].flags = MbSkipped;
    auto motion = std::make_shared<MotionField>(inter_mb::new_motion_field(1, 1));
    std::fill(motion->ref_idx[0].begin(), motion->ref_idx[0].end(), int8_t{0});
    r.motion = motion;
    r.slices[0].ref_lists.l0.push_back({0, 0, ref, false});
    return slot;
}

TEST(Engine, MissingReferencesResolveToAStoredPictureOfTheSizeOrGrey) {
    PictureEngine e;
    std::deque<OutputPicture> out;
    // An empty store: grey.
    e.handle(EngineMessage{EngineMessage::DecodePicture{skipped_picture(1, 99)}}, out);
    EXPECT_EQ(e.store().back().planes[0][0], 128);
    // Only a picture of another size: grey.
    e.handle(gap({2}, std::nullopt, 2, 1), out);
    fill_luma(e.store().back(), 9);
    e.handle(EngineMessage{EngineMessage::DecodePicture{skipped_picture(3, 2)}}, out);
    EXPECT_EQ(e.store().back().planes[0][0], 128);
    // A picture of the size that is not the one named: the first of the size.
    fill_luma(e.store()[0], 40);
    e.handle(EngineMessage{EngineMessage::DecodePicture{skipped_picture(4, 99)}}, out);
    EXPECT_EQ(e.store().back().planes[0][0], 40);
    // The named picture.
    fill_luma(e.store().back(), 60);
    e.handle(EngineMessage{EngineMessage::DecodePicture{skipped_picture(5, 4)}}, out);
    EXPECT_EQ(e.store().back().planes[0][255], 60);
}

TEST(Engine, BandRows) {
    const struct {
        size_t width_mbs, height_mbs, workers, rows;
    } cases[] = {
        {120, 68, 2, 17},                   // 1920x1080: 4 bands
        {120, 68, 8, 5},                    // 14 bands, the last of 3 rows
        {120, 68, 1, 68},                   // one worker: never banded
        {120, 68, 0, 68}, {40, 23, 8, 23},  // 640x360 (920 macroblocks): never banded
        {32, 32, 2, 8},                     // 1,024 macroblocks: the smallest banded picture
        {256, 4, 8, 2},                     // at least 2 rows
    };
    for (const auto& c : cases)
        EXPECT_EQ(band_rows(c.width_mbs, c.height_mbs, c.workers), c.rows)
            << c.width_mbs << "x" << c.height_mbs << " with " << c.workers;
}

}  // namespace
}  // namespace slx::h264
