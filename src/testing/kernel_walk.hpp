// The walk every kernel-table test shares: each vector form of one entry is
// checked once, at the first processor level that has a form of its own,
// against the scalar table.
#pragma once

#include <gtest/gtest.h>

#include "core/cpu_features.hpp"

namespace slx::test {

// `make(level)` builds a table; the entry answers `vectorised(tested, below)`
// and checks a table with `check(tested, scalar)`.
template <class Entry, class MakeKernels>
void check_every_level(const Entry& entry, MakeKernels make) {
    const auto scalar = make(cpu::Level::Scalar);
    auto below = scalar;
    int checked = 0;
    for (const cpu::Level level : cpu::levels()) {
        const auto tested = make(level);
        const bool own_form = entry.vectorised(tested, below);
        below = tested;
        if (!own_form) continue;
        SCOPED_TRACE(cpu::name(level));
        entry.check(tested, scalar);
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "only the scalar form on this processor";
}

}  // namespace slx::test
