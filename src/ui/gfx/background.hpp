#pragma once

// The background layer under every screen: the video picture letterboxed in
// the window, or the library backdrop (the visualizer's picture, or the
// night gradient in the theme's colours). Each call overwrites every pixel.

#include <cstdint>
#include <span>

#include "ui/gfx/canvas.hpp"

namespace slx::gfx {

// RGBA8 picture bytes, rows of width x 4 bytes.
struct PictureView {
    std::span<const uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Which library section shows, as far as the backdrop cares.
enum class BackdropSection : uint8_t { Other, NowPlaying, Visualizer };

// The night gradient from the live palette over the whole canvas.
void draw_night_backdrop(Canvas& layer);

// The picture scaled uniformly into the viewport and centred over bg_page;
// the night gradient when nothing is loaded (playback state 0) or there is
// no picture.
void draw_video_layer(Canvas& layer, uint32_t viewport_width, uint32_t viewport_height, uint8_t playback_state,
                      const PictureView& picture);

// Whether the library backdrop is the visualizer's picture: the Now playing
// or Visualizer section with no item open, motion on and a whole picture.
bool library_backdrop_shows_visualizer(BackdropSection section, bool item_open, bool motion,
                                       const PictureView& visualizer);

// The visualizer's picture stretched over the layer (dimmed in Now playing)
// when it shows; else the night gradient.
void draw_library_backdrop(Canvas& layer, BackdropSection section, bool item_open, bool motion,
                           const PictureView& visualizer);

// The letterbox rectangle of a picture in a viewport.
Rect fit_rect(float viewport_width, float viewport_height, float picture_width, float picture_height);

}  // namespace slx::gfx
