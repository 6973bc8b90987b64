#pragma once

// Painting the rows and tiles of the library's lists and grids: one call
// per visible row of the cached view, looking its item up in the library or
// the play queue and choosing its look from the pointer and keyboard state.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "ui/gfx/canvas.hpp"
#include "ui/library/records.hpp"

namespace slx {

class Library;
class UiState;
struct NowPlaying;

namespace lib_ui {

// The pointer and keyboard state of one row.
struct RowMarks {
    bool hovered = false;
    bool play_hovered = false;
    bool selected = false;
    bool focus = false;
    bool heart_hovered = false;
    uint64_t index = 0;
};

enum class HeartMark : uint8_t { NotFavorite = 0, Favorite = 1, Hidden = 2 };

// What one track-like row shows.
struct TrackRowModel {
    std::string number;
    std::optional<std::string> plays;
    std::string title;
    std::string artist;
    std::string album;
    uint64_t cover_key = 0;
    int64_t duration = 0;  // µs
    uint32_t seed = 0;
    bool playing = false;
    bool animate = false;
    bool missing = false;
    bool show_cover = false;
    bool column_mode = false;
    bool wide_mode = false;
    HeartMark heart = HeartMark::NotFavorite;
};

RowMarks row_marks(const UiState& ui, uint64_t row);

// The hover background and the focus ring of a list row.
void draw_row_chrome(UiState& ui, Canvas& c, const Rect& r, const RowMarks& k);

// Paints one track-like row; true when it drew a moving playing mark.
bool draw_track_row(UiState& ui, Canvas& c, const Rect& r, const Library& lib, const TrackRowModel& m,
                    const RowMarks& k);

// Paints row `row` of the view in r; true when it drew a moving playing
// mark. A row whose item is gone paints nothing.
bool draw_cell(UiState& ui, Canvas& c, const LibView& view, uint64_t row, const Rect& r, const NowPlaying& np,
               const Library& lib, const std::map<uint32_t, float>& watch_progress);

// The heart toggle of a row where its painter draws it; none for rows without one.
std::optional<Rect> row_heart_rect(const RowKind& kind, bool list_mode, const Rect& r, float s);

}  // namespace lib_ui
}  // namespace slx
