#pragma once

#include <cstdint>

#include "viz/renderer.hpp"
#include "viz/state_impl.hpp"

namespace slx::viz::scenes {

inline constexpr uint32_t white = 0xffffffu;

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
// Scene 7: a mirror ball over a dance floor, throwing spots about the room.
void disco_ball(VizState& viz, const FrameStep& step);
// Scene 8: a vaulted tunnel shaded per pixel, held to a steady exposure.
void cathedral(VizState& viz, const FrameStep& step);
// Scene 9: a formation of lights over a gliding ship that fires on beats.
void sun_ship(VizState& viz, const FrameStep& step);

}  // namespace slx::viz::scenes
