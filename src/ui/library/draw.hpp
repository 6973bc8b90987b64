#pragma once

// The library face of the window, painted whole every frame over the
// background layer: the section's view, the header, the side rail, the
// bottom bar, then the overlays (rail scrim, message, drop target, menus,
// panels, prompt, dialog, hint). It leaves in LibUi what the input handlers
// hit-test next: the layout, the painted rows and buttons.

#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "library/art/art.hpp"
#include "ui/gfx/background.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/library/rail_draw.hpp"

namespace slx {

class Library;
class UiState;
struct NowPlaying;

// The visualizer's choice of scene (0..9) and colours (0..3).
struct VisualizerSettings {
    uint8_t scene = 0;
    uint8_t palette = 0;
    bool operator==(const VisualizerSettings&) const = default;
};

// What the application hands the library face for one frame.
struct LibDrawContext {
    LibDrawContext(const Library& lib, const std::map<uint32_t, float>& progress)
        : library(lib), watch_progress(progress) {}

    const Library& library;
    const std::map<uint32_t, float>& watch_progress;  // video id: share watched
    std::optional<LibJobProgress> job_progress;
    VisualizerSettings visualizer;
    const art::Picture* cover_picture = nullptr;  // the playing item's decoded cover
    gfx::PictureView picture;                     // the video's picture while one shows
    bool visualizer_behind = false;               // the backdrop shows the visualizer's picture
};

namespace lib_ui {

// The bottom bar's height: taller in a window narrower than 600 design units.
float bottom_bar_height(float width, float s);

// Where the on-screen message stands: above the bottom bar, and in the
// Visualizer section above its control pill too.
ui::ToastAnchor toast_anchor(const LibGeometry& g);

void draw(UiState& ui, Canvas& c, const NowPlaying& np, const LibDrawContext& ctx);

}  // namespace lib_ui
}  // namespace slx
