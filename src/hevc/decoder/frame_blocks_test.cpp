#include "hevc/decoder/frame_blocks.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace slx::hevc::hevc_frame {
namespace {

TEST(FrameBlocks, ABlockComesBackOnceNoFrameHoldsIt) {
    FrameBlocks blocks;
    auto first = blocks.get(100);
    const uint8_t* const address = first.get();
    auto copy = first;
    first.reset();
    EXPECT_EQ(blocks.spare_count(), 0u);
    // Held by another frame: a new block.
    auto second = blocks.get(100);
    EXPECT_NE(second.get(), address);
    copy.reset();
    EXPECT_EQ(blocks.spare_count(), 1u);
    EXPECT_EQ(blocks.get(100).get(), address);
}

TEST(FrameBlocks, BlocksOfAnotherSizeAreNotKept) {
    FrameBlocks blocks;
    blocks.get(100);
    EXPECT_EQ(blocks.spare_count(), 1u);
    // A new size drops the spares, and blocks of the old size let go later
    // are freed.
    auto old = blocks.get(100);
    auto larger = blocks.get(200);
    EXPECT_EQ(blocks.spare_count(), 0u);
    old.reset();
    EXPECT_EQ(blocks.spare_count(), 0u);
    larger.reset();
    EXPECT_EQ(blocks.spare_count(), 1u);
}

TEST(FrameBlocks, FramesMayOutliveThePoolAndEndOnAnyThread) {
    std::shared_ptr<uint8_t[]> kept;
    {
        FrameBlocks blocks;
        kept = blocks.get(64);
        kept[63] = 1;
        auto elsewhere = blocks.get(64);
        std::thread([block = std::move(elsewhere)]() mutable { block.reset(); }).join();
        EXPECT_EQ(blocks.spare_count(), 1u);
    }
    EXPECT_EQ(kept[63], 1);
    kept.reset();  // freed: the sanitizers see a leak or a double free
}

}  // namespace
}  // namespace slx::hevc::hevc_frame
