#pragma once

// The decoded covers and posters the library screen draws: a cache of RGBA
// copies of the library's stored RGB thumbnails, kept between frames and
// bounded in bytes, and the two painters that draw a cover or a poster into
// a rectangle, with a coloured placeholder while no thumbnail exists.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ui/gfx/canvas.hpp"

namespace slx {

class Library;
class UiState;

// One decoded thumbnail: opaque RGBA rows from the top.
struct CoverThumb {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

class CoverCache {
public:
    // Up to this many entries survive a change of the library's thumbnails.
    static constexpr size_t kept_across_changes = 160;
    // The decoded pixels held at most; the least recently drawn go first.
    static constexpr uint64_t max_bytes = uint64_t{48} << 20;

    // The decoded thumbnail of a cover key, decoding the library's stored
    // one on a miss; none for key 0, for a stored thumbnail too short for its
    // size, and while the library has none (it is then asked to make it).
    std::shared_ptr<const CoverThumb> get(const Library& lib, uint64_t key);

    size_t entries() const { return entries_.size(); }
    uint64_t bytes() const { return bytes_; }

private:
    struct Entry {
        std::shared_ptr<const CoverThumb> thumb;
        uint64_t used = 0;
    };
    void drop_least_recent(uint64_t keep);

    std::map<uint64_t, Entry> entries_;
    uint64_t generation_seen_ = 0;
    uint64_t bytes_ = 0;
    uint64_t clock_ = 0;
};

namespace lib_ui {

// The cover cache's lookup through the UI state.
std::shared_ptr<const CoverThumb> cover_thumb(UiState& ui, const Library& lib, uint64_t key);

// A square cover: the thumbnail (letterboxed on ink_800 when it is not
// square) or the placeholder chosen by the seed, outlined.
void draw_cover(UiState& ui, Canvas& c, const Library& lib, const Rect& r, uint64_t key, uint32_t seed, float radius,
                float opacity);

// A video poster: the thumbnail over the whole rectangle when the shapes
// agree, else letterboxed on ink_900; the film placeholder without one.
void draw_poster(UiState& ui, Canvas& c, const Library& lib, const Rect& r, uint64_t key, uint32_t seed, float radius);

}  // namespace lib_ui
}  // namespace slx
