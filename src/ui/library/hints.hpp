#pragma once

// The library face's hint bubbles: the element a hint would describe (the
// one under the pointer, or the keyboard focus), and the key text, sentence
// and anchor of each kind of element.

#include <optional>
#include <vector>

#include "ui/kit/tooltip_card.hpp"
#include "ui/library/records.hpp"

namespace slx {

class Library;
class UiState;
struct NowPlaying;

namespace lib_ui {

// The element a hint would describe now; kind None when no hint may show.
LibHit hint_target(const UiState& ui);

// The hint of `target` anchored on its rectangle in the frame last drawn;
// none when the element gives no hint, has no rectangle now, or names an
// item that has gone.
std::optional<Tooltip> library_hint(UiState& ui, const LibHit& target, const NowPlaying& np, const Library& lib);

// The rectangles of the element with the keyboard focus and of the one under
// the pointer, other than `target`: a hint leaves them uncovered.
std::vector<Rect> hint_keep_clear(UiState& ui, const LibHit& target, const NowPlaying& np, const Library& lib);

}  // namespace lib_ui
}  // namespace slx
