#pragma once

// The layout of one frame of the library screen: every rectangle the
// drawing paints and the input handlers hit-test, computed from the window,
// the scale, the screen's state and a few facts about the library and the
// player. Lengths are window pixels: design units times the scale.

#include <cstddef>
#include <string>

#include "ui/library/records.hpp"

namespace slx {

class Library;
class LibUi;
class UiState;

namespace lib_ui {

// What the layout needs of the player and the library's background work.
struct FrameFacts {
    size_t queue_entries = 0;
    bool loaded = false;       // a media item is loading or loaded
    bool job_running = false;  // a scan, loudness measuring or poster job shows its progress
};

// The frame's layout. Its one effect: a layout that is not compact closes
// the rail overlay of `ui.lib`.
LibGeometry geometry(UiState& ui, const FrameFacts& facts, const Library& lib);

// "Sort: Title (A-Z)": the Tracks list's sort button.
std::string sort_label(const LibUi& st);

// The bottom bar's controls, for a layout whose bottom_bar, compact and
// narrow are set.
void bottom_bar_geometry(LibGeometry& g, bool loaded, float s);

}  // namespace lib_ui
}  // namespace slx
