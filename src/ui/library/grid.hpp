#pragma once

// The tile arithmetic of the library's grids (album tiles and video
// posters), and the two lookups built on it: a row's rectangle and the row
// under a point. The drawing, the pointer and the keyboard all use these, so
// a tile is hit exactly where it is painted. Content coordinates: x from
// the content's left edge, y from the top of the content, scroll not applied.

#include <cstdint>
#include <optional>

#include "ui/library/records.hpp"

namespace slx::lib_ui {

enum class TileKind : uint8_t { Album, Poster };

// The tile width for an available width (content width less both insets):
// at least two columns are counted, and the width stays within the kind's
// bounds.
float tile_width(TileKind kind, float available, float s);
// The picture and its labels: album tiles are square, posters 16:9.
float tile_height(TileKind kind, float width, float s);
// How many tiles of that width share a line: at least one.
uint64_t tile_columns(TileKind kind, float available, float s);

inline constexpr float grid_gap = 20;  // design units

// The rectangle of a row; an empty one for a row the view does not hold.
Rect row_rect(const LibView& view, uint64_t row, const LibGeometry& g);

// The row under a point, if any.
std::optional<uint64_t> row_at(const LibView& view, const LibGeometry& g, float x, float y);

}  // namespace slx::lib_ui
