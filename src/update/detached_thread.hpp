#pragma once

// Starting the updater's threads: detached, unnamed, holding only what
// their body captured.

#include <expected>
#include <functional>

namespace slx::update {

// Starts `body` on a thread of its own; the error is the system's errno.
using ThreadStart = std::function<std::expected<void, int>(std::function<void()> body)>;

std::expected<void, int> start_detached(std::function<void()> body);

}  // namespace slx::update
