#pragma once

// Painting the library header: the title with its line of counts, the menu
// and back buttons, the search field, the sort button, the section's
// buttons and, over the Tracks list, the column titles.

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/gfx/canvas.hpp"
#include "ui/library/records.hpp"

namespace slx {

class Library;
class UiState;
struct NowPlaying;

namespace lib_ui {

struct HeaderTitle {
    std::string title;
    std::string counts;  // empty: no count line
    bool operator==(const HeaderTitle&) const = default;
};

// The page title and the count line under it for what the screen shows.
HeaderTitle header_title(const UiState& ui, const Library& lib, const NowPlaying& np);

enum class ColumnCode : uint8_t { Title = 0, Artist = 1, Album = 2, Time = 3 };

// One column title on the strip's centre line, with the sort arrow when it
// is the active column; returns the pen after the text.
float draw_column_title(UiState& ui, Canvas& c, ColumnCode code, std::string_view text, const Rect& cell,
                        const Rect& strip, bool right_aligned);

void draw_header(UiState& ui, Canvas& c, const LibGeometry& g, const Library& lib, const NowPlaying& np);

}  // namespace lib_ui
}  // namespace slx
