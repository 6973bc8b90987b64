#pragma once

// Scaling lists expanded into the factors of every transform size.

#include "hevc/decoder/ctu.hpp"
#include "hevc/params/scaling.hpp"

namespace slx::hevc {

ScalingFactors scaling_factors(const HevcScalingLists& lists);

}  // namespace slx::hevc
