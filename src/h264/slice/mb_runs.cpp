/*
 * Keeps a sorted list of half-open address runs: add merges a new run with every run it overlaps
 * or touches, and count sums the runs' lengths.
 */
#include "h264/slice/mb_runs.hpp"

#include <algorithm>

namespace slx::h264 {

void MacroblockRuns::add(size_t first, size_t end) {
    if (first >= end) return;
    // The runs that overlap or touch [first, end) merge with it.
    auto lo = std::lower_bound(runs_.begin(), runs_.end(), first,
                               [](const std::pair<size_t, size_t>& run, size_t a) { return run.second < a; });
    // From the first run ending at or after first, each run starting at or before end is absorbed,
    // so [0,2) joins [2,4).
    auto hi = lo;
    while (hi != runs_.end() && hi->first <= end) {
        first = std::min(first, hi->first);
        end = std::max(end, hi->second);
        ++hi;
    }
    lo = runs_.erase(lo, hi);
    runs_.insert(lo, {first, end});
}

size_t MacroblockRuns::count() const {
    size_t n = 0;
    for (const auto& [first, end] : runs_) n += end - first;
    return n;
}

}  // namespace slx::h264
