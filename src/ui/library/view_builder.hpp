#pragma once

// The cached view of the library screen's content: every section, open
// item and empty state as a stack of lines (headings, spacers, rows, grid
// lines of tiles) with their heights, and the rows they hold. It is built
// only when its key changes; layout depends only on the content width and
// the scale, so grids reflow when the window is resized.

#include <cstdint>
#include <span>

#include "ui/library/records.hpp"

namespace slx {

class Library;
class LibUi;
struct NowPlaying;

namespace lib_ui {

// Collects lines and rows from the top, keeping the running height.
class ViewBuilder {
public:
    // `inner` is the content width less both insets.
    ViewBuilder(float s, float inner, bool videos_as_list);

    void push_line(LineKind kind, float height);
    // One row in a line of its own.
    void push_row(RowKind kind, float height);
    void push_track(uint32_t id);
    // Album tiles for album indices 0 .. count-1.
    void push_all_albums(uint64_t count);
    void push_album_tiles(std::span<const size_t> indices, size_t limit);
    // Posters, or list rows while the videos show as a list.
    void push_videos(std::span<const uint32_t> ids, size_t limit);
    // An id of the view's play order that no row of its own carries.
    void add_item_id(uint32_t id) { view_.item_ids.push_back(id); }
    void add_history_info(uint64_t row, HistoryInfo info) { view_.history_info[row] = info; }
    uint64_t row_count() const { return view_.rows.size(); }

    uint64_t album_columns() const { return album_columns_; }
    uint64_t poster_columns() const { return poster_columns_; }
    float scale() const { return s_; }
    // The view with its closing spacer and its key.
    LibView finish(ViewKey key);

private:
    void push_video_row(uint32_t id);
    void push_tile_lines(std::span<const RowKind> tiles, uint64_t columns, float tile_height);

    LibView view_;
    float y_ = 0;
    float s_;
    uint64_t album_columns_;
    uint64_t poster_columns_;
    float album_tile_height_;
    float poster_tile_height_;
};

// The lines and rows of the current section or open item.
LibView build_view(const LibUi& state, const NowPlaying& np, const Library& lib, const LibGeometry& g, ViewKey key);

// The key of what the state shows now.
ViewKey view_key(const LibUi& state, const NowPlaying& np, const Library& lib, const LibGeometry& g);

}  // namespace lib_ui
}  // namespace slx
