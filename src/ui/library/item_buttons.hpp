#pragma once

// The row of buttons along the lower edge of an open album's, artist's or
// playlist's hero block: play, shuffle, queue, heart, and for playlists
// export, rename and delete. Laid out again by the drawing and by the hit
// test from the same inputs; nothing is kept between frames.

#include <optional>
#include <vector>

#include "ui/library/lib_ui.hpp"
#include "ui/library/records.hpp"

namespace slx {

class UiState;

namespace lib_ui {

// The hero line of the view in window pixels at the scroll offset; none
// when the view has no hero.
std::optional<Rect> hero_rect(const LibView& view, const LibGeometry& g, float scroll);

// The buttons that fit, left to right; "Play" always.
std::vector<LabelButton> item_action_buttons(UiState& ui, const Rect& hero, OpenItemKind kind);

}  // namespace lib_ui
}  // namespace slx
