#pragma once

// Painting the library's bottom bar: what plays (cover, title, artist, or
// "Nothing playing"), the transport with its hover, press and keyboard
// looks, the seek line with its times, and the volume line.

#include "ui/gfx/canvas.hpp"
#include "ui/library/records.hpp"

namespace slx {

class Library;
class UiState;
struct NowPlaying;

namespace lib_ui {

// The seek line's fraction: the drag's while dragging, else position over
// a known duration, 0..1; non-finite values read as 0.
float seek_fraction(const UiState& ui, const NowPlaying& np);

// `o` is the bar's opacity: the visualizer's controls fade it.
void draw_bottom_bar(UiState& ui, Canvas& c, const LibGeometry& g, const Library& lib, const NowPlaying& np, float o);

}  // namespace lib_ui
}  // namespace slx
