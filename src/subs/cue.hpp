#pragma once

// The cue model every subtitle source ends up in, and the three operations on
// a track's cue list: inserting one decoded cue, finishing a parsed file and
// finding the cues that show at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace slx {

namespace subs {

// A colour as a 0xRRGGBBAA word; AA is the opacity (255 opaque).
using Rgba = uint32_t;

inline constexpr size_t max_cues = 200'000;
inline constexpr size_t max_cue_text_bytes = 4096;
inline constexpr size_t active_lookback = 64;

}  // namespace subs

struct StyledRun {
    std::string text;
    subs::Rgba colour = 0xFFFFFFFF;
    int32_t size_per_mille = 0;  // font size in thousandths of the script height
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeout = 0;

    bool operator==(const StyledRun&) const = default;
};

struct AssLayout {
    std::vector<std::vector<StyledRun>> lines;  // never empty
    uint32_t play_res_x = 384;
    uint32_t play_res_y = 288;
    std::optional<std::pair<int32_t, int32_t>> pos;
    int32_t margin_l = 0;
    int32_t margin_r = 0;
    int32_t margin_v = 0;
    int32_t layer = 0;
    subs::Rgba outline_colour = 0x000000FF;
    uint8_t alignment = 2;

    bool operator==(const AssLayout&) const = default;
};

// One palette of a picture stream: 256 entries of Y, Cr, Cb, alpha.
using PgsPalette = std::array<std::array<uint8_t, 4>, 256>;

enum class YuvMatrix : uint8_t { Bt601 = 0, Bt709 = 1 };

// Where a picture region's pixels come from: the stream's run-length bytes of
// the whole object, the palette as it stood, and the crop rectangle. Kept
// compressed so a long track costs what its stream costs; PictureCache
// expands a region to RGBA when it is drawn.
struct PictureSource {
    std::shared_ptr<const std::vector<uint8_t>> rle;
    std::shared_ptr<const PgsPalette> palette;
    uint32_t object_width = 0;
    uint32_t object_height = 0;
    uint32_t crop_x = 0;
    uint32_t crop_y = 0;
    YuvMatrix matrix = YuvMatrix::Bt601;

    // Shared or equal in content.
    bool operator==(const PictureSource& other) const;
};

// One rendered object on the canvas: `width` × `height` straight-alpha RGBA
// pixels (through PictureCache::rgba) with its top-left pixel at x, y.
struct BitmapRegion {
    PictureSource source;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 1;
    uint32_t height = 1;

    bool operator==(const BitmapRegion&) const = default;
};

// Shared and never changed once made; several cues may share one.
struct SubtitleBitmap {
    std::vector<BitmapRegion> regions;  // never empty, in composition order
    uint32_t canvas_width = 1;
    uint32_t canvas_height = 1;

    bool operator==(const SubtitleBitmap&) const = default;
};

struct Cue {
    std::string text;  // lines separated by line feeds; empty for pictures
    std::optional<AssLayout> ass;
    int64_t start_us = 0;
    int64_t end_us = 0;  // the cue shows while start <= t < end
    std::shared_ptr<const SubtitleBitmap> bitmap;

    // Every field, the end included; bitmaps equal when shared or equal in content.
    bool operator==(const Cue& other) const;
};

// The kind of a subtitle track; the numbers are part of the session's contract.
enum class SubtitleCodec : uint8_t { Text = 0, Mp4Text = 1, Ass = 2, Pgs = 3, SideFile = 4 };

namespace subs {

// Two cues are the same cue when everything but the end time agrees: a repeat
// with another end adds nothing.
bool same_cue(const Cue& a, const Cue& b);

// Bitmaps both absent, shared, or equal in content.
bool same_bitmap(const std::shared_ptr<const SubtitleBitmap>& a, const std::shared_ptr<const SubtitleBitmap>& b);

// `text` cut to max_cue_text_bytes at a character boundary.
void cap_text(std::string& text);

// Inserts a decoded cue after every cue that starts at or before it, unless
// the track is full or holds the same cue among the last active_lookback of
// its start.
void append_cue(std::vector<Cue>& cues, Cue cue);

// A parsed file's cues capped to max_cues (the first ones kept), texts cut and
// stably sorted by start.
std::vector<Cue> finish_cues(std::vector<Cue> cues);

// The cues showing at t among the active_lookback latest that started at or
// before it, ordered by layer (plain cues are layer 0), then by start.
std::vector<std::reference_wrapper<const Cue>> active_cues(const std::vector<Cue>& cues, int64_t t);

}  // namespace subs
}  // namespace slx
