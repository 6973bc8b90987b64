#pragma once

#include "viz/renderer.hpp"
#include "viz/state_impl.hpp"

namespace slx::viz::scenes {

// Scene 0: neon bars of the smoothed bands with caps and reflections.
void spectrum(VizState& viz);
// Scene 1: a triggered oscilloscope trace over a fading afterglow.
void scope(VizState& viz, const FrameInput& input);
// Scene 2: a flight down a textured tube from the polar map.
void tunnel(VizState& viz);
// Scene 3: stars streaming from the centre, with beat bursts and trails.
void starfield(VizState& viz, const FrameStep& step);
// Scene 4: a sine plasma whose periods follow the bands.
void plasma(VizState& viz);
// Scene 5: loudspeakers in three acts that the stage takes turns between.
void bass_machine(VizState& viz, const FrameStep& step);
// Scene 6: twinkling motes and a rain of coloured drops.
void moonflax(VizState& viz, const FrameStep& step);

}  // namespace slx::viz::scenes
