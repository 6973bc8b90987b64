#pragma once

#include <cstdint>
#include <vector>

#include "ui/icon/path.hpp"

namespace slx::icon {

// The n x n coverage mask of subpaths in 24-unit view-box coordinates.
std::vector<uint8_t> rasterize_subpaths(std::vector<Subpath> paths, uint32_t n, bool filled);

}  // namespace slx::icon
