/*
 * A table test of pack_rows over contiguous, padded, bottom-up and empty layouts.
 */
#include "core/picture/plane_copy.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace slx {
namespace {

TEST(PackRows, PacksEveryLayout) {
    std::vector<uint8_t> src(48);
    // Each byte holds its own offset, so the expected bytes show which offsets were read; the
    // bottom-up case reads rows at 40, 32 and 24.
    std::iota(src.begin(), src.end(), uint8_t{0});
    const struct {
        const char* name;
        size_t start;
        ptrdiff_t stride;
        size_t row_bytes, rows;
        std::vector<uint8_t> want;
    } cases[] = {
        {"rows back to back: one block", 0, 4, 4, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"padded rows", 0, 8, 3, 3, {0, 1, 2, 8, 9, 10, 16, 17, 18}},
        {"bottom-up rows", 40, -8, 2, 3, {40, 41, 32, 33, 24, 25}},
        {"no rows", 0, 8, 3, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pack_rows(src.data() + c.start, c.stride, c.row_bytes, c.rows), c.want) << c.name;
}

}  // namespace
}  // namespace slx
