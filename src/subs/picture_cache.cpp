/*
 * Turns a PGS picture region into RGBA pixels and keeps recent results. expand_region decodes the
 * object's whole run-length data into palette indices, converts the palette to RGBA with the
 * region's matrix, then copies out the cropped rectangle. PictureCache::rgba searches a
 * most-recent-first list and expands a region only on a miss. After adding a new entry it evicts
 * entries from the back of the list.
 */
#include "subs/picture_cache.hpp"

#include <algorithm>
#include <array>

#include "core/arith.hpp"

namespace slx::subs {

namespace {

struct Coefficients {
    float a, b, c, d;  // Cr to red, Cb to blue, Cb to green, Cr to green
};

constexpr Coefficients bt601{1.596027f, 2.017232f, 0.391762f, 0.812968f};
constexpr Coefficients bt709{1.792741f, 2.112402f, 0.213249f, 0.532909f};

// Rounds to nearest and clamps before the cast, so -3.2 gives 0 and 254.6 gives 255.
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// Video-range YCrCb palette entries as straight-alpha RGBA.
std::array<std::array<uint8_t, 4>, 256> palette_rgba(const PgsPalette& palette, YuvMatrix matrix) {
    // Any matrix other than Bt709 uses the BT.601 coefficients.
    const Coefficients& k = matrix == YuvMatrix::Bt709 ? bt709 : bt601;
    // Slots the palette doesn't set stay 0, 0, 0, 0, which is fully transparent.
    std::array<std::array<uint8_t, 4>, 256> out{};
    for (size_t i = 0; i < palette.size(); ++i) {
        const auto [y, cr, cb, alpha] = palette[i];
        // Luma below 16 clamps to 0. Example: y 200 with cr and cb at 128 gives luma 214.25 and no
        // colour difference, so all three channels are 214.
        const float luma = static_cast<float>(std::max(y - 16, 0)) * 1.164383f;
        const float red_diff = static_cast<float>(cr - 128);
        const float blue_diff = static_cast<float>(cb - 128);
        out[i] = {to_byte(luma + k.a * red_diff), to_byte(luma - k.c * blue_diff - k.d * red_diff),
                  to_byte(luma + k.b * blue_diff), alpha};
    }
    return out;
}

// Palette indices of the whole object. Runs and pixels past the row end are
// dropped; only an end-of-line code moves to the next row.
std::vector<uint8_t> decode_rle(const std::vector<uint8_t>& rle, uint32_t width, uint32_t height) {
    // Pixels the stream never reaches stay index 0.
    std::vector<uint8_t> indices(size_t{width} * height, 0);
    uint32_t x = 0, y = 0;
    size_t at = 0;
    // Writes only the part of a run that fits in the current row but still advances x by the whole
    // length, so later pixels on that row are dropped until an end-of-line code.
    const auto fill = [&](uint32_t length, uint8_t index) {
        if (x < width) {
            const auto n = std::min(length, width - x);
            std::fill_n(indices.begin() + static_cast<std::ptrdiff_t>(size_t{y} * width + x), n, index);
        }
        x = sat_add(x, length);
    };
    while (y < height && at < rle.size()) {
        const uint8_t b = rle[at++];
        if (b != 0) {
            fill(1, b);
            continue;
        }
        // A code cut off at the end of the data stops decoding, and the pixels already filled are
        // kept.
        if (at >= rle.size()) break;
        const uint8_t c = rle[at++];
        if (c == 0) {
            ++y;
            x = 0;
            continue;
        }
        // The low six bits are the length. With 0x40 the next byte extends it, so 0xFF, 0xFF gives
        // 16383. With 0x80 an index byte follows; otherwise the run is index 0.
        uint32_t length = c & 0x3F;
        if (c & 0x40) {
            if (at >= rle.size()) break;
            length = length << 8 | rle[at++];
        }
        uint8_t index = 0;
        if (c & 0x80) {
            if (at >= rle.size()) break;
            index = rle[at++];
        }
        fill(length, index);
    }
    return indices;
}

}  // namespace

std::vector<uint8_t> expand_region(const BitmapRegion& region) {
    const PictureSource& src = region.source;
    std::vector<uint8_t> rgba(size_t{region.width} * region.height * 4);
    // Without RLE or a palette, the region comes back fully transparent.
    if (!src.rle || !src.palette) return rgba;
    const auto indices = decode_rle(*src.rle, src.object_width, src.object_height);
    const auto colours = palette_rgba(*src.palette, src.matrix);
    // The region lies inside the object: the renderer clamps the crop to it.
    const uint32_t w = std::min(region.width, src.object_width - std::min(src.crop_x, src.object_width));
    const uint32_t h = std::min(region.height, src.object_height - std::min(src.crop_y, src.object_height));
    for (uint32_t row = 0; row < h; ++row) {
        const uint8_t* in = indices.data() + size_t{src.crop_y + row} * src.object_width + src.crop_x;
        uint8_t* out = rgba.data() + size_t{row} * region.width * 4;
        for (uint32_t col = 0; col < w; ++col) std::copy_n(colours[in[col]].data(), 4, out + size_t{col} * 4);
    }
    return rgba;
}

std::shared_ptr<const std::vector<uint8_t>> PictureCache::rgba(const BitmapRegion& region) {
    const PictureSource& src = region.source;
    // Matches on every input that changes the pixels: the source's data, object size, crop and
    // matrix, plus the region size.
    const auto hit = std::ranges::find_if(entries_, [&](const Entry& e) {
        return e.source.rle == src.rle && e.source.palette == src.palette &&
               e.source.object_width == src.object_width && e.source.object_height == src.object_height &&
               e.source.crop_x == src.crop_x && e.source.crop_y == src.crop_y && e.source.matrix == src.matrix &&
               e.width == region.width && e.height == region.height;
    });
    if (hit != entries_.end()) {
        // splice moves the node without copying, so hit still refers to it, now at the front.
        entries_.splice(entries_.begin(), entries_, hit);
        return hit->rgba;
    }
    auto pixels = std::make_shared<const std::vector<uint8_t>>(expand_region(region));
    ++expansions_;
    bytes_ += pixels->size();
    entries_.push_front(Entry{src, region.width, region.height, pixels});
    // The newest entry is never evicted, so a single region larger than max_bytes_ is still cached
    // and returned.
    while (entries_.size() > 1 && (entries_.size() > max_regions_ || bytes_ > max_bytes_)) {
        bytes_ -= entries_.back().rgba->size();
        entries_.pop_back();
    }
    // A caller holding this pointer keeps the pixels even after the entry is evicted.
    return pixels;
}

}  // namespace slx::subs
