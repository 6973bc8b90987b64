#pragma once

// The player's controls as geometry: one layout function, called by the
// drawing and by every input handler, so that what is drawn and what is hit
// always agree. Nothing is kept between calls.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/control_kind.hpp"
#include "ui/gfx/rect.hpp"

namespace slx {

struct Control {
    ControlKind kind = ControlKind::PlayPause;
    Rect rect;
};

struct Point {
    float x = 0;
    float y = 0;
};

struct ControlsLayout {
    std::vector<Control> controls;  // in list order
    Rect seek_hit;                  // takes presses on the seek bar
    Rect seek_track;                // the drawn seek bar; fractions run along it
    Rect volume_track;              // the drawn volume bar; zero without one
    Rect card;                      // the empty screen's drop card
    std::optional<Rect> volume_hit;
    float scale = 1;
    Point size;         // viewport width and height
    float bar_top = 0;  // where the control bar's backdrop starts
    Point time_pos;     // where the time text goes
    float title_y = 0;

    // The control of that kind, if the layout has it.
    const Control* find(ControlKind kind) const;
};

// The fraction of the way along the track at x, clamped to 0..1; x must be finite.
float track_fraction(const Rect& track, float x);

}  // namespace slx
