#pragma once

// The control bar over the picture: bands, title, seek bar with progress,
// chapter and loop marks, thumb and time bubble, the controls with their
// states, the volume slider and the times, all faded by the bar's visibility.

#include <optional>
#include <string>
#include <vector>

#include "ui/gfx/canvas.hpp"
#include "ui/now_playing.hpp"
#include "ui/player/controls.hpp"

namespace slx {

class UiState;

namespace ui {

struct TimeBubble {
    Rect box;
    std::string text;
};

// The seek bar's pieces for one frame.
struct SeekBarLayout {
    bool hot = false;
    float thickness = 0;
    float centre_y = 0;
    float fraction = 0;
    float thumb_x = 0;
    Rect track;
    std::optional<Rect> progress;
    std::vector<Rect> chapter_marks;
    std::optional<Rect> loop_range;
    std::vector<Rect> loop_markers;
    Rect thumb;  // the 14s circle's square when hot, else the thin bar
    std::optional<TimeBubble> bubble;
};

SeekBarLayout seek_bar_layout(UiState& ui, const NowPlaying& np, const ControlsLayout& layout);

// The volume knob's square (its circle of diameter 2r), and the slider value.
struct VolumeKnob {
    float value = 0;
    Rect knob;
};
VolumeKnob volume_knob(const UiState& ui, const NowPlaying& np, const ControlsLayout& layout);

// The time under the pointer's preview or the position, and the duration when known.
struct TimeTexts {
    std::string position;
    std::optional<std::string> duration;
};
TimeTexts time_texts(const UiState& ui, const NowPlaying& np);

// duration × fraction in microseconds, at least 0.
int64_t time_at_fraction(int64_t duration, double fraction);

// Draws the bar when its visibility is above 0.005.
void draw_control_bar(UiState& ui, Canvas& canvas, const NowPlaying& np, const ControlsLayout& layout);

}  // namespace ui
}  // namespace slx
