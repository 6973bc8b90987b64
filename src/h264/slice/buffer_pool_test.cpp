#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "h264/slice/buffer_pool.hpp"
#include "h264/slice/slice_job.hpp"

namespace slx::h264 {
namespace {

bool is_fresh(const MbInfo& m) {
    return m.slice_number == 0 && m.flags == 0 && m.coded_mask == 0 && m.coeff_offset == 0 && m.qp == 0 && m.cbp == 0 &&
           m.intra_modes[5] == -1 && m.total_coeff[3] == 0 && m.mvd_l1[7][1] == 0;
}

// A result handed back with everything of a decoded picture set comes out
// again as a new one of the size asked for, in the same storage.
TEST(SliceBufferPool, RecycledResultShowsNothingOfItsLastPicture) {
    auto pool = std::make_shared<SliceBufferPool>();
    SliceResultPtr r = pool->slice_result(4, 2);
    const MbInfo* storage = r->mb_info.data();
    for (MbInfo& m : r->mb_info) {
        m.slice_number = 3;
        m.flags = MbIntra;
        m.coded_mask = 0xff;
        m.coeff_offset = 77;
        m.qp = 30;
        m.cbp = 15;
        m.intra_modes[5] = 2;
        m.total_coeff[3] = 9;
        m.mvd_l1[7][1] = 4;
    }
    r->slices.resize(2);
    r->coefficients.assign(500, 7);
    r->pcm.assign(384, 1);
    r->concealment_ref = 5;
    r->width_mbs = r->height_mbs = 4;
    r->picture_id = 12;
    r->cancelled = true;
    r = nullptr;
    ASSERT_EQ(pool->spare_results(), 1u);

    r = pool->slice_result(3, 2);
    EXPECT_EQ(r->mb_info.data(), storage);
    ASSERT_EQ(r->mb_info.size(), 6u);
    EXPECT_TRUE(std::all_of(r->mb_info.begin(), r->mb_info.end(), is_fresh));
    EXPECT_TRUE(r->slices.empty());
    EXPECT_TRUE(r->coefficients.empty());
    EXPECT_TRUE(r->pcm.empty());
    EXPECT_FALSE(r->concealment_ref);
    EXPECT_FALSE(r->motion);
    EXPECT_EQ(r->picture_id, no_picture);
    EXPECT_FALSE(r->cancelled);
}

// A motion field comes back without motion; one still held (by a later
// picture reading co-located motion) is never handed out again.
TEST(SliceBufferPool, MotionFieldReturnsOnlyWhenItsLastHolderLetsGo) {
    auto pool = std::make_shared<SliceBufferPool>();
    std::shared_ptr<MotionField> f = pool->motion_field(2, 2);
    const MotionField::Mv* storage = f->mv[1].data();
    std::fill(f->mv[1].begin(), f->mv[1].end(), MotionField::Mv{3, -4});
    std::fill(f->ref_idx[0].begin(), f->ref_idx[0].end(), int8_t{2});
    std::fill(f->ref_id[1].begin(), f->ref_id[1].end(), 9);
    std::shared_ptr<const MotionField> colocated = f;
    f = nullptr;
    EXPECT_EQ(pool->spare_motion_fields(), 0u);
    // Still held: a new field is made, which goes back when dropped here.
    EXPECT_NE(pool->motion_field(2, 2)->mv[1].data(), storage);
    colocated = nullptr;
    EXPECT_EQ(pool->spare_motion_fields(), 2u);

    // The last one handed back comes out first: the field filled above.
    std::shared_ptr<MotionField> again = pool->motion_field(1, 3);
    EXPECT_EQ(again->mv[1].data(), storage);
    const MotionField fresh = inter_mb::new_motion_field(1, 3);
    EXPECT_EQ(again->mv, fresh.mv);
    EXPECT_EQ(again->ref_idx, fresh.ref_idx);
    EXPECT_EQ(again->ref_id, fresh.ref_id);
    EXPECT_EQ(again->width_mbs, 1u);
    EXPECT_EQ(again->height_mbs, 3u);
}

// A slice job fills a recycled field without clearing it first: the
// macroblocks no slice reached read as without motion, not as the motion
// the field held for an earlier picture.
TEST(SliceBufferPool, MacroblocksNoSliceReachedHaveNoMotion) {
    auto pool = std::make_shared<SliceBufferPool>();
    {
        std::shared_ptr<MotionField> stale = pool->motion_field_to_fill(2, 2);
        for (std::vector<int8_t>& refs : stale->ref_idx) std::fill(refs.begin(), refs.end(), int8_t{1});
    }
    SliceJob job;
    job.motion_slot = std::make_shared<MotionFieldCell>();
    job.result_slot = std::make_shared<ResultSlot>();
    job.counters = std::make_shared<H264Counters>();
    job.generation = std::make_shared<Generation>(0);
    job.buffers = pool;
    job.width_mbs = job.height_mbs = 2;
    const std::shared_ptr<MotionFieldCell> slot = job.motion_slot;
    ASSERT_TRUE(decode_slice(std::move(job)));
    const std::shared_ptr<const MotionField> f = slot->read();
    ASSERT_NE(f, nullptr);
    for (const std::vector<int8_t>& refs : f->ref_idx)
        EXPECT_TRUE(std::all_of(refs.begin(), refs.end(), [](int8_t r) { return r == -1; }));
}

// A spare result holds no motion field: dropping a result gives its field
// back too, so nothing is kept alive in the pool.
TEST(SliceBufferPool, DroppedResultGivesItsMotionFieldBack) {
    auto pool = std::make_shared<SliceBufferPool>();
    SliceResultPtr r = pool->slice_result(2, 2);
    r->motion = pool->motion_field(2, 2);
    r = nullptr;
    EXPECT_EQ(pool->spare_results(), 1u);
    EXPECT_EQ(pool->spare_motion_fields(), 1u);
}

// Buffers let go after the decoder that owned the pool is gone.
TEST(SliceBufferPool, BuffersOutliveTheirOwner) {
    auto pool = std::make_shared<SliceBufferPool>();
    SliceResultPtr r = pool->slice_result(2, 2);
    std::shared_ptr<const MotionField> f = pool->motion_field(2, 2);
    pool = nullptr;
    r = nullptr;
    f = nullptr;
}

}  // namespace
}  // namespace slx::h264
