/*
 * Sizes the tiles of the album and poster grids and maps between rows and the places they occupy.
 * tile_width chooses a column count from the kind's pitch, spreads the available width over that
 * count and clamps the result. tile_columns then counts how many tiles of that clamped width fit
 * on a line. row_rect and row_at both derive their geometry from that same width, so a rectangle
 * and a hit always agree.
 */
#include "ui/library/grid.hpp"

#include <algorithm>
#include <cmath>

namespace slx::lib_ui {

namespace {

// Pitch is the target tile width used only to count columns; min_width and max_width bound the
// width actually used. All three are design units that get multiplied by the scale.
struct TileSpec {
    float pitch;
    float min_width;
    float max_width;
};

TileSpec spec_of(TileKind kind) { return kind == TileKind::Album ? TileSpec{176, 120, 232} : TileSpec{248, 160, 360}; }

// Only an unlisted video row becomes a poster; every other row maps to Album, including rows that
// are not tiles at all.
TileKind tile_kind_of(const ViewRow& row, bool videos_as_list) {
    return std::holds_alternative<row::Video>(row.kind) && !videos_as_list ? TileKind::Poster : TileKind::Album;
}

// Album rows are always tiles; video rows are tiles unless videos are listed; any other row kind
// is a full-width list row.
bool is_tile(const ViewRow& row, bool videos_as_list) {
    return std::holds_alternative<row::Album>(row.kind) ||
           (std::holds_alternative<row::Video>(row.kind) && !videos_as_list);
}

float available_width(const LibGeometry& g) { return g.content.width - 2 * g.pad; }

}  // namespace

float tile_width(TileKind kind, float available, float s) {
    const TileSpec spec = spec_of(kind);
    const double gap = grid_gap * s;
    // Album at 800 available and s = 1 uses a gap of 20: trunc(820 / 196) = 4 columns, so w = (800
    // - 60) / 4 = 185.
    const double quotient = std::trunc((available + gap) / (spec.pitch * s + gap));
    // Negative and NaN quotients count two columns as well.
    const double n = quotient >= 2 ? std::min(quotient, 1e6) : 2.0;
    // At 200 available the quotient is 1, so two columns are counted and w = (200 - 20) / 2 = 90,
    // which the clamp then raises to 120.
    const double w = (available - (n - 1) * gap) / n;
    return static_cast<float>(
        std::clamp(std::isnan(w) ? 0.0 : w, double{spec.min_width * s}, double{spec.max_width * s}));
}

float tile_height(TileKind kind, float width, float s) {
    return kind == TileKind::Album ? width + 54 * s : width * 9 / 16 + 56 * s;
}

// This uses the clamped width, so it can differ from the count used in tile_width: at 200
// available, floor(220 / 140) = 1. A NaN ratio fails n >= 1 and yields 1.
uint64_t tile_columns(TileKind kind, float available, float s) {
    const double gap = grid_gap * s;
    const double n = std::floor((available + gap) / (tile_width(kind, available, s) + gap));
    return n >= 1 ? static_cast<uint64_t>(std::min(n, 1e6)) : 1;
}

Rect row_rect(const LibView& view, uint64_t index, const LibGeometry& g) {
    // A stale row index, or a row pointing past the lines, yields an empty Rect rather than an
    // out-of-range read.
    if (index >= view.rows.size()) return {};
    const ViewRow& r = view.rows[index];
    if (r.line >= view.lines.size()) return {};
    const ViewLine& line = view.lines[r.line];
    const float s = g.scale;
    const float available = available_width(g);
    if (is_tile(r, view.videos_as_list)) {
        const TileKind kind = tile_kind_of(r, view.videos_as_list);
        const float w = tile_width(kind, available, s);
        return {g.pad + static_cast<float>(r.column) * (w + grid_gap * s), line.y, w, tile_height(kind, w, s)};
    }
    // A list row reaches 8 * s past each inset. With pad 28 and content width 856 it gets x = 20
    // and width 816.
    return {g.pad - 8 * s, line.y, available + 16 * s, line.height};
}

std::optional<uint64_t> row_at(const LibView& view, const LibGeometry& g, float x, float y) {
    // The first line whose bottom lies below y; a bottom equal to y belongs to the next line.
    const auto it = std::ranges::upper_bound(view.lines, y, {}, [](const ViewLine& l) { return l.y + l.height; });
    if (it == view.lines.end()) return std::nullopt;
    const ViewLine& line = *it;
    const auto* rows = std::get_if<line::Rows>(&line.kind);
    if (!rows || rows->first >= rows->end || rows->first >= view.rows.size()) return std::nullopt;
    // A point in the space between lines, or above the first line, hits nothing.
    if (y < line.y) return std::nullopt;
    const ViewRow& first = view.rows[rows->first];
    // A lone non-tile row covers the line's full width, so x is not tested.
    if (rows->end - rows->first == 1 && !is_tile(first, view.videos_as_list)) {
        if (y < line.y + line.height) return rows->first;
        return std::nullopt;
    }
    const float s = g.scale;
    // The line's first row sets the tile kind used for every column.
    const TileKind kind = tile_kind_of(first, view.videos_as_list);
    const float w = tile_width(kind, available_width(g), s);
    const float pitch = w + grid_gap * s;
    const float xp = x - g.pad;
    // The negated comparison also rejects a NaN x.
    if (!(xp >= 0)) return std::nullopt;
    // At x = 233 with pad 28, xp = 205 gives c = 1 and an offset of 0, so the hit is the line's
    // second row.
    const double c = std::trunc(static_cast<double>(xp) / pitch);
    // Half-open like every hit test: the right edge belongs to the gap.
    if (xp - static_cast<float>(c) * pitch >= w) return std::nullopt;
    if (y - line.y >= tile_height(kind, w, s)) return std::nullopt;
    // This rejects columns beyond the line's row count, such as the empty slots at the end of a
    // short last line.
    if (c >= static_cast<double>(rows->end - rows->first)) return std::nullopt;
    const uint64_t hit = rows->first + static_cast<uint64_t>(c);
    if (hit >= view.rows.size()) return std::nullopt;
    return hit;
}

}  // namespace slx::lib_ui
