#pragma once

// The visualizer the App drives: the renderer, the samples it draws the
// scope from, when it last drew and last changed scene by itself, how often
// its canvas was replaced, and the generator of random scene steps.

#include <cstdint>
#include <vector>

#include "viz/catalogue.hpp"
#include "viz/renderer.hpp"

namespace slx {

struct Visualizer {
    VizRenderer viz;
    std::vector<float> viz_samples;
    int64_t viz_last_render = 0;
    int64_t viz_last_cycle = 0;
    // Counts canvases of a new size or scene, each a new layer picture.
    uint64_t viz_canvas_generation = 0;
    uint32_t viz_rng = 0x9E37'79B9;
};

// The scene `step` places on from `scene`, wrapping over the ten scenes.
inline uint8_t stepped_scene(uint8_t scene, int step) {
    const int count = viz::scene_count;
    int next = (int{scene} + step) % count;
    if (next < 0) next += count;
    return static_cast<uint8_t>(next);
}

}  // namespace slx
