#pragma once

// Painting the library's side rail: the brand, the Library/Player switch,
// the section entries with their key hints, the folders, the progress of a
// running library job and the three buttons at its foot.

#include <cstdint>
#include <optional>

#include "ui/gfx/canvas.hpp"
#include "ui/library/records.hpp"

namespace slx {

class Library;
class UiState;

// The library job the rail shows: what it does and how far it got.
struct LibJobProgress {
    enum class Kind : uint8_t { Scanning, Measuring, Posters };
    Kind kind = Kind::Scanning;
    uint64_t done = 0;
    uint64_t total = 0;
};

namespace lib_ui {

void draw_rail(UiState& ui, Canvas& c, const LibGeometry& g, const Library& lib,
               const std::optional<LibJobProgress>& job);

// The centre lines of the "FOLDERS" heading (none when it does not fit below
// the entries) and of a running job's text.
std::optional<float> folders_heading_line(const LibGeometry& g, bool job_shown);
float job_text_line(const LibGeometry& g);

// The edge of a section entry's icon, centred in its row: in a low window the
// rows shrink below the icons and the icons follow, so neighbours never touch.
float rail_icon_size(const LibGeometry& g, const Rect& row);

}  // namespace lib_ui
}  // namespace slx
