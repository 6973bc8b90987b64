#pragma once

// The screen composer: the background layer and the finished frame, both at
// the window's size (the layer once first drawn into), and the step that
// draws a new frame only when something visible changed and hands it to the
// host.

#include <array>
#include <cstdint>
#include <optional>

#include "host/host_state.hpp"
#include "ui/gfx/background.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/library/draw.hpp"
#include "ui/now_playing.hpp"
#include "ui/ui_state.hpp"

namespace slx {

// The host picture the background layer was last drawn from.
struct LayerPicture {
    uint64_t generation = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const LayerPicture&) const = default;
};

// What the background layer was last drawn for: media present, the library
// screen shown, the library view's three backdrop values, and the
// visualizer's picture count and canvas generation.
struct LayerInputs {
    bool media_present = false;
    bool library_shown = false;
    std::array<uint8_t, 3> backdrop{};
    uint64_t viz_frames = 0;
    uint64_t viz_generation = 0;
    bool operator==(const LayerInputs&) const = default;
};

// The visualizer's newest picture (empty until it is complete), how many it
// has drawn and how often its canvas was replaced.
struct VisualizerPicture {
    gfx::PictureView view;
    uint64_t frame_count = 0;
    uint64_t canvas_generation = 0;
};

class ScreenComposer {
public:
    // Both canvases 1 x 1 of the clear colour, everything to be drawn.
    ScreenComposer() = default;

    // The layer and the frame are drawn again on the next step.
    void redraw_all();
    // The layer is drawn again on the next step.
    void redraw_layer() { layer_redraw_ = true; }

    // Keeps the canvases at the window's size, ticks the screens and, when
    // something visible changed, draws the frame and hands it to the host:
    // the library face while it is chosen or nothing is loaded, else the
    // player. The library's and its thumbnails' change counters are
    // remembered with the drawn frame. The library backdrop shows the
    // visualizer's picture.
    void draw_step(HostState& host, UiState& ui, const NowPlaying& now_playing, int64_t frame_time_us,
                   uint64_t library_changes, const LibDrawContext& library_face, const VisualizerPicture& visualizer);

    // The background layer as last kept: a layer drawn straight into the
    // frame (a screen drawn over it) reaches it only when a later frame
    // needs it (layer_stale()); until then it may be 1 x 1 or of an older
    // window size.
    const Canvas& layer_canvas() const { return layer_canvas_; }
    bool layer_stale() const { return layer_stale_; }
    const Canvas& frame_canvas() const { return frame_canvas_; }
    bool layer_redraw() const { return layer_redraw_; }
    bool full_redraw() const { return full_redraw_; }
    // The record of the last frame drawn, with the shown position.
    const std::optional<NowPlaying>& published() const { return published_; }

private:
    Canvas layer_canvas_;
    Canvas frame_canvas_;
    bool layer_redraw_ = true;
    bool full_redraw_ = true;
    // The last layer went straight into the frame; layer_canvas_ is older.
    bool layer_stale_ = false;
    std::optional<NowPlaying> published_;
    uint64_t drawn_library_version_ = 0;
    uint64_t drawn_art_version_ = 0;
    std::optional<LayerPicture> layer_picture_;
    std::optional<LayerInputs> layer_inputs_;
};

}  // namespace slx
