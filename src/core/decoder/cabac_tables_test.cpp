#include "core/decoder/cabac_tables.hpp"

#include <gtest/gtest.h>

namespace slx::cabac {
namespace {

TEST(CabacTables, LpsRangeByStateByte) {
    for (uint32_t range = 256; range < 512; ++range)
        for (uint32_t state = 0; state < 128; ++state)
            ASSERT_EQ(lps_range_by_state[((range & 0xc0) << 1) + state], range_tab_lps[state >> 1][(range >> 6) & 3])
                << range << " " << state;
}

// State bytes are (pStateIdx << 1) | valMps.
TEST(CabacTables, NextStateKeepsOrFlipsTheMps) {
    struct Case {
        uint8_t state, after_mps, after_lps;
    };
    const Case cases[] = {
        {0, 2, 1},        // state 0: an LPS flips the MPS and stays at 0
        {1, 3, 0},        //
        {2, 4, 0},        // state 1 falls to 0 and keeps its MPS
        {11, 13, 9},      // state 5 falls to 4
        {122, 124, 76},   // state 61 rises to 62, falls to 38
        {124, 124, 76},   // 62 is the highest an MPS reaches
        {127, 127, 127},  // 63 never moves
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mps_next[c.state], c.after_mps) << int{c.state};
        EXPECT_EQ(lps_next[c.state], c.after_lps) << int{c.state};
    }
}

}  // namespace
}  // namespace slx::cabac
