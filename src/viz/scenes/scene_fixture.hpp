#pragma once

// What the scenes' tests start from: the record as a render leaves it right
// after a rebuild, and the timing of one advancing picture.

#include "viz/renderer.hpp"
#include "viz/state_impl.hpp"

namespace slx::viz {

// The record after the first, still picture of `scene` for a window of that
// size: canvas, tables and backdrop copy in place.
inline VizState rebuilt_state(uint8_t scene, uint32_t window_width, uint32_t window_height) {
    VizRenderer r;
    r.set_scene(scene);
    r.render(window_width, window_height, {{}, 0, false, false});
    return r.state();
}

inline FrameStep advancing_step(float dt, bool calm = false) { return {true, dt, calm ? 0.25f : 1.0f, calm, false}; }

}  // namespace slx::viz
