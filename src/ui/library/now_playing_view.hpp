#pragma once

// The Now playing section with nothing open: a large cover with the title,
// artist and album of what plays, its state, a heart for library tracks and,
// in wide windows, the next five entries to play; or, with nothing
// loaded, an invitation with a "Browse albums" button. The layout is its own
// call, since the pointer hit-tests the same rectangles.

#include <vector>

#include "library/art/art.hpp"
#include "ui/gfx/background.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/library/records.hpp"

namespace slx {

class Library;
class UiState;
struct NowPlaying;
struct QueueRow;

namespace lib_ui {

struct NowPlayingLayout {
    std::vector<Rect> up_next;  // at most five rows
    Rect cover;
    bool browse_shown = false;
    Rect button;  // the "Browse albums" button, or the heart when one shows
    bool heart_shown = false;
    float text_x = 0;
    float text_width = 0;
};

// The queue rows of the entries that play next, in the order they play.
std::vector<const QueueRow*> up_next_rows(const NowPlaying& np);

NowPlayingLayout now_playing_layout(const LibGeometry& g, const NowPlaying& np, float s);

// `picture` is the video's picture when one shows; `cover` the item's
// decoded cover, if any. `visualizer_behind`: the backdrop is the dimmed
// visualizer rather than the theme's night gradient.
void draw_now_playing(UiState& ui, Canvas& c, const LibGeometry& g, const NowPlaying& np, const Library& lib,
                      const art::Picture* cover, const gfx::PictureView& picture, bool visualizer_behind);

}  // namespace lib_ui
}  // namespace slx
