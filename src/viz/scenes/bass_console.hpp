#pragma once

#include "viz/state_impl.hpp"

namespace slx::viz::scenes {

// Act 1 of the Bass machine: a portable stereo with its speakers, LED meter,
// needle meters and turning reels.
void bass_console(VizState& viz);

}  // namespace slx::viz::scenes
