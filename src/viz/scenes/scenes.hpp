#pragma once

#include "viz/renderer.hpp"
#include "viz/state_impl.hpp"

namespace slx::viz::scenes {

// Scene 0: neon bars of the smoothed bands with caps and reflections.
void spectrum(VizState& viz);
// Scene 1: a triggered oscilloscope trace over a fading afterglow.
void scope(VizState& viz, const FrameInput& input);

}  // namespace slx::viz::scenes
