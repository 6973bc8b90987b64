#pragma once

// Painting the cached view's lines that meet the visible band: the head of
// an open item, captions, runs of rows, the empty-state panel, the About
// card, the drop marker of a row being moved and the scrollbar thumb. It
// fills the frame's visible rows and buttons for the input handlers.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "ui/gfx/canvas.hpp"
#include "ui/library/records.hpp"

namespace slx {

class Library;
class UiState;
struct NowPlaying;

namespace lib_ui {

// The lines [first, last) that meet the band [scroll, scroll + height).
std::pair<size_t, size_t> visible_lines(std::span<const ViewLine> lines, float scroll, float height);

// The scrollbar thumb for a view of content height `total` in a viewport of
// `shown`; none when the view fits within one pixel.
std::optional<Rect> scrollbar_thumb(const Rect& track, float total, float shown, float scroll, float s);

// The facts line of an open item's head ("Artist A · 2024 · 3 tracks · 1 min").
std::string hero_facts(const UiState& ui, const Library& lib);

// Paints the view's visible lines; true when a row drew a moving mark.
bool draw_view_lines(UiState& ui, Canvas& c, const LibGeometry& g, const NowPlaying& np, const Library& lib,
                     const std::map<uint32_t, float>& watch_progress);

}  // namespace lib_ui
}  // namespace slx
