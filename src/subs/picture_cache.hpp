#pragma once

// Expands picture regions to RGBA when they are drawn, keeping the latest few.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "subs/cue.hpp"

namespace slx::subs {

// The region's straight-alpha RGBA, width × height × 4 bytes, rows top to bottom.
std::vector<uint8_t> expand_region(const BitmapRegion& region);

// A small least-recently-used cache of expanded regions, owned by whoever draws.
class PictureCache {
public:
    explicit PictureCache(size_t max_regions = 16, size_t max_bytes = 64 << 20)
        : max_regions_(max_regions), max_bytes_(max_bytes) {}

    // The region's RGBA, expanded now or taken from the cache.
    std::shared_ptr<const std::vector<uint8_t>> rgba(const BitmapRegion& region);

    // How many regions were expanded so far.
    size_t expansions() const { return expansions_; }

private:
    struct Entry {
        PictureSource source;  // holds the bytes alive, so their addresses stay unique
        uint32_t width;
        uint32_t height;
        std::shared_ptr<const std::vector<uint8_t>> rgba;
    };

    size_t max_regions_;
    size_t max_bytes_;
    size_t bytes_ = 0;
    size_t expansions_ = 0;
    std::list<Entry> entries_;  // most recent first
};

}  // namespace slx::subs
