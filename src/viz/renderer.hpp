#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/dsp/analyzer.hpp"
#include "viz/state_impl.hpp"

namespace slx::viz {

// What the App hands to each render.
struct FrameInput {
    std::span<const float> samples;  // newest mono samples, oldest first, at most 2048
    int64_t now_us = 0;
    bool playing = false;
    bool calm = false;  // reduced motion
};

}  // namespace slx::viz

namespace slx {

// Everything the visualizer remembers between frames, and its own RGBA
// picture: analysis frames go in through update, pictures come out of
// render at a reduced size the App scales up.
class VizRenderer {
public:
    VizRenderer();

    // One analysis frame, in order, before the render of the same App frame.
    void update(const AnalysisFrame& frame, bool calm);

    // Draws at most one picture for a window of that size.
    void render(uint32_t window_width, uint32_t window_height, const viz::FrameInput& input);

    // Numbers past the tables wrap onto them when used.
    uint8_t scene() const { return state_.scene; }
    void set_scene(uint8_t scene) { state_.scene = scene; }
    uint8_t palette() const { return state_.palette; }
    void set_palette(uint8_t palette) { state_.palette = palette; }

    // The picture: width x height RGBA pixels, rows top first.
    std::span<const uint8_t> canvas() const { return state_.canvas; }
    uint64_t width() const { return state_.width; }
    uint64_t height() const { return state_.height; }
    // Counts the pictures made, so the App sees when a new one came.
    uint64_t frame_count() const { return state_.frame_count; }

    const viz::VizState& state() const { return state_; }

private:
    viz::VizState state_;
};

}  // namespace slx
