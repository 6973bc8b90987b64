#pragma once

// PGS picture subtitles: segments feed a track's presentation state, and a
// finished display becomes a shared bitmap of regions kept as the stream's
// run-length bytes (PictureCache expands them when drawn).

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "subs/cue.hpp"

namespace slx {

struct PgsObject {
    // Shared with the regions rendered from it; never changed while shared.
    std::shared_ptr<std::vector<uint8_t>> data;
    uint32_t width = 0;
    uint32_t height = 0;
    bool complete = false;  // the last fragment has arrived
};

struct CompositionObject {
    bool cropped = false;
    uint32_t crop_x = 0;
    uint32_t crop_y = 0;
    uint32_t crop_width = 0;
    uint32_t crop_height = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint16_t object_id = 0;
};

namespace pgs {

struct NothingNew {
    bool operator==(const NothingNew&) const = default;
};
struct Clear {
    bool operator==(const Clear&) const = default;
};
using Outcome = std::variant<NothingNew, Clear, std::shared_ptr<const SubtitleBitmap>>;

inline constexpr size_t max_palettes = 64;
inline constexpr size_t max_objects = 64;
inline constexpr size_t max_object_data = 4'194'304;
inline constexpr size_t max_object_pixels = 4'194'304;
inline constexpr uint32_t max_object_side = 4096;
inline constexpr size_t max_composition_objects = 8;

}  // namespace pgs

struct PgsState {
    std::vector<CompositionObject> composition;  // at most 8
    // Shared with the regions rendered from them; copied before a change.
    std::map<uint8_t, std::shared_ptr<PgsPalette>> palettes;
    std::map<uint16_t, PgsObject> objects;
    uint32_t video_width = 0;
    uint32_t video_height = 0;
    bool pending = false;  // a composition was seen
    uint8_t palette_id = 0;

    // The last render and whether a segment since then can change it, so
    // repeated end segments share one bitmap.
    pgs::Outcome last_render;
    bool changed = true;
};

namespace pgs {

// Feeds the packet's segments into the state; a finished display renders.
Outcome decode_segments(PgsState& state, std::span<const uint8_t> data);

// The current composition as a new bitmap, a clear, or nothing new.
Outcome render_composition(PgsState& state);

}  // namespace pgs
}  // namespace slx
