#pragma once

// The runner with the pool passed in rather than taken from the process-wide
// registration, so that every path can be exercised with a chosen pool.

#include "core/picture/band_runner.hpp"

namespace slx::par::detail {

// hook may be null (no pool registered).
void for_each_band_on(PoolHook* hook, std::span<uint8_t> buffer, size_t band_len, BandBody body);
void for_each_item_on(PoolHook* hook, size_t count, JobBody body);

}  // namespace slx::par::detail
