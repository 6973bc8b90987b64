#pragma once

// Runs of macroblock addresses, to tell which records of a picture its
// slices wrote when they may come in any order and leave gaps.

#include <cstddef>
#include <utility>
#include <vector>

namespace slx::h264 {

class MacroblockRuns {
public:
    // Adds the addresses first..end-1.
    void add(size_t first, size_t end);
    // Calls gap(first, end) for every stretch of addresses below `limit`
    // outside the runs, then adds those stretches.
    template <class Gap>
    void fill_gaps(size_t limit, Gap&& gap) {
        size_t next = 0;
        for (const auto& [first, end] : runs_) {
            if (first >= limit) break;
            if (first > next) gap(next, first);
            next = end;
        }
        if (next < limit) gap(next, limit);
        add(0, limit);
    }
    // How many addresses the runs hold.
    size_t count() const;

private:
    // Sorted, neither overlapping nor touching.
    std::vector<std::pair<size_t, size_t>> runs_;
};

}  // namespace slx::h264
