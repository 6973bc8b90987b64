#include "core/picture/sample_pool.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "testing/refused_sample_blocks.hpp"

namespace slx {
namespace {

TEST(SamplePool, KeepsBlocksOfTheSizeUpToItsCapacity) {
    SamplePool pool(2);
    std::vector<std::shared_ptr<uint8_t[]>> held;
    for (int i = 0; i < 3; ++i) held.push_back(pool.take(64, 128));
    for (auto& block : held) {
        EXPECT_EQ(block[63], 128);  // a new block is filled
        block[0] = 5;
    }
    held.clear();
    EXPECT_EQ(pool.free_blocks(), 2u);  // the third is freed
    // A block that came back keeps the samples it had.
    std::shared_ptr<uint8_t[]> again = pool.take(64, 128);
    EXPECT_EQ(again[0], 5);
    EXPECT_EQ(pool.free_blocks(), 1u);
    // Another size empties the list, and a block of the old size let go later is freed.
    std::shared_ptr<uint8_t[]> other = pool.take(32, 0);
    EXPECT_EQ(pool.free_blocks(), 0u);
    again.reset();
    EXPECT_EQ(pool.free_blocks(), 0u);
    other.reset();
    EXPECT_EQ(pool.free_blocks(), 1u);
    // A block taken to be overwritten comes back the same way.
    std::shared_ptr<uint8_t[]> overwritten = pool.take_for_overwrite(32);
    overwritten[0] = 9;
    EXPECT_EQ(pool.free_blocks(), 0u);
    overwritten.reset();
    EXPECT_EQ(pool.take_for_overwrite(32)[0], 9);
}

// Frames let their blocks go on the consumer's thread, possibly after the
// decoder and its pool are gone.
TEST(SamplePool, BlocksComeBackFromOtherThreadsAndOutliveThePool) {
    std::shared_ptr<uint8_t[]> late;
    {
        SamplePool pool(4);
        std::shared_ptr<uint8_t[]> shown = pool.take(4096, 1);
        late = pool.take(4096, 1);
        std::thread consumer([block = std::move(shown)]() mutable { block.reset(); });
        consumer.join();
        EXPECT_EQ(pool.free_blocks(), 1u);
    }
    std::thread([block = std::move(late)]() mutable { block.reset(); }).join();
}

// A block there is no memory for is answered empty, not thrown; the pool
// goes on giving blocks once memory is there again.
TEST(SamplePool, ABlockWithoutMemoryIsEmpty) {
    SamplePool pool(2);
    {
        const test::RefusedSampleBlocks refused([](size_t) { return true; });
        EXPECT_FALSE(pool.take(64, 128));
        EXPECT_FALSE(pool.take_for_overwrite(64));
    }
    std::shared_ptr<uint8_t[]> block = pool.take(64, 128);
    ASSERT_TRUE(block);
    EXPECT_EQ(block[63], 128);
}

}  // namespace
}  // namespace slx
