#pragma once

// The thin chrome over the visualizer's picture: the shades, the title block
// of what plays, the back chip, the scene and palette label, the card that
// invites a start while the visualizer is stopped, and the control pill. It
// fades with the controls' opacity so the picture can be watched alone.

#include <string>

#include "ui/gfx/canvas.hpp"
#include "ui/library/records.hpp"

namespace slx {

class UiState;
struct NowPlaying;
struct VisualizerSettings;

namespace lib_ui {

// "SPECTRUM · MOONFLAX": the scene and the palette, a palette past the
// table naming the first.
std::string visualizer_label(const VisualizerSettings& settings);

// `visualizer_behind`: the backdrop is the visualizer's picture rather than
// the theme's night gradient.
void draw_visualizer_view(UiState& ui, Canvas& c, const LibGeometry& g, const NowPlaying& np,
                          const VisualizerSettings& settings, bool visualizer_behind);

}  // namespace lib_ui
}  // namespace slx
