/*
 * Checks MacroblockRuns against a table of cases: each case adds its runs in the listed order,
 * fills the gaps up to a limit, and compares the reported gaps and the final count. A second fill
 * must then report nothing.
 */
#include "h264/slice/mb_runs.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace slx::h264 {
namespace {

using Runs = std::vector<std::pair<size_t, size_t>>;

// Slices in any order, overlapping or touching: the gaps below a limit are
// exactly the addresses no run holds, each reported once.
TEST(MacroblockRuns, GapsAreTheAddressesNoRunHolds) {
    struct Case {
        const char* name;
        Runs added;
        size_t limit;
        Runs gaps;
        size_t count;  // after the gaps are filled
    };
    // In "runs after the limit stay" the count is 7 because the filled [0,4) is kept beside [6,9),
    // which lies past the limit: 4 + 3.
    const Case cases[] = {
        {"nothing added", {}, 10, {{0, 10}}, 10},
        {"one run from 0", {{0, 10}}, 10, {}, 10},
        {"a run past the limit", {{0, 12}}, 10, {}, 12},
        {"in order with a hole", {{0, 3}, {5, 10}}, 10, {{3, 5}}, 10},
        {"out of order", {{6, 8}, {0, 2}, {3, 4}}, 10, {{2, 3}, {4, 6}, {8, 10}}, 10},
        {"touching runs merge", {{2, 4}, {4, 6}, {0, 2}}, 8, {{6, 8}}, 8},
        {"overlapping and nested", {{2, 7}, {3, 5}, {1, 3}}, 8, {{0, 1}, {7, 8}}, 8},
        {"runs after the limit stay", {{0, 2}, {6, 9}}, 4, {{2, 4}}, 7},
        {"empty run", {{3, 3}}, 4, {{0, 4}}, 4},
    };
    for (const Case& c : cases) {
        MacroblockRuns runs;
        for (const auto& [first, end] : c.added) runs.add(first, end);
        Runs gaps;
        runs.fill_gaps(c.limit, [&](size_t first, size_t end) { gaps.emplace_back(first, end); });
        EXPECT_EQ(gaps, c.gaps) << c.name;
        EXPECT_EQ(runs.count(), c.count) << c.name;
        // An empty second report shows that fill_gaps also added every stretch it reported.
        Runs again;
        runs.fill_gaps(c.limit, [&](size_t first, size_t end) { again.emplace_back(first, end); });
        EXPECT_TRUE(again.empty()) << c.name;
    }
}

}  // namespace
}  // namespace slx::h264
