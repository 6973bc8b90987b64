#include "core/picture/sample_block.hpp"

#include <gtest/gtest.h>

namespace slx {
namespace {

// Every byte asked for is there (the sanitizer build checks the last one),
// and a block of a huge page or more starts on one.
TEST(SampleBlock, LargeBlocksStartOnAHugePage) {
    constexpr size_t huge_page = size_t{2} << 20;
    for (size_t bytes : {size_t{64}, huge_page - 1, huge_page, 5 * huge_page + 1}) {
        SampleBlock block = new_sample_block(bytes);
        ASSERT_TRUE(block) << bytes;
        block[bytes - 1] = 1;
        if (bytes >= huge_page) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % huge_page, 0u) << bytes;
        }
    }
}

}  // namespace
}  // namespace slx
