#include "h264/residual_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "h264/tables.hpp"

namespace slx::h264::residual {
namespace {

// The scaling of a 4x4 level as written: a left shift by qp / 6 - 4 from QP
// 24 on, below it a right shift by 4 - qp / 6 rounded half up; then the
// saturation to 16 bits.
int32_t scaled_as_written(int32_t level, int32_t ls, int qp) {
    const int64_t p = int64_t{level} * ls;
    const int64_t v = qp >= 24 ? p * (int64_t{1} << (qp / 6 - 4)) : (p + (int64_t{1} << (3 - qp / 6))) >> (4 - qp / 6);
    return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// One shift and one rounding serve every QP: the rounding must vanish for
// left shifts, round half up (also for negative products) for right shifts,
// and saturation must hold for the largest levels.
TEST(Scaling4x4, MatchesTheScalingAsWrittenAtEveryQp) {
    const int32_t levels[] = {1, -1, 2, -2, 3, -3, 5, -7, 37, -129, 2047, -2048, 1 << 20, -(1 << 20), 1 << 26};
    int32_t ls[16];
    for (int i = 0; i < 16; ++i) ls[i] = 10 + 397 * i % 6376;  // up to the largest LevelScale
    for (int qp = 0; qp <= 51; ++qp) {
        for (int first : {0, 1}) {
            const Scaling4x4 scaling(first, ls, qp);
            EXPECT_EQ(scaling.scan, tables::zigzag_4x4 + first);
            for (const int32_t level : levels)
                for (int pos = 0; pos < 16; ++pos)
                    ASSERT_EQ(scaling(level, pos), scaled_as_written(level, ls[pos], qp))
                        << "qp " << qp << " level " << level << " pos " << pos;
        }
    }
}

}  // namespace
}  // namespace slx::h264::residual
