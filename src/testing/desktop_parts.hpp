#pragma once

// The window shell's parts for a desktop test: the test's clock, and the
// program's own defaults for everything else.

#include <memory>

#include "desktop/desktop_app.hpp"

namespace slx::test {

inline desktop::DesktopParts parts_with_clock(std::shared_ptr<const MonotonicClock> clock) {
    desktop::DesktopParts parts;
    parts.clock = std::move(clock);
    return parts;
}

}  // namespace slx::test
