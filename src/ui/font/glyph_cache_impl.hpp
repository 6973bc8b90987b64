#pragma once

// The rasterised glyphs by (face, character, quarter-pixel size), bounded in
// entries and coverage bytes: sizes come from subtitle styles and
// animations, so without a bound the map would grow for ever. The least
// recently used entry leaves first; a glyph returned stays valid until the
// next insert.

#include <cstddef>
#include <list>
#include <unordered_map>

#include "ui/font/fonts.hpp"

namespace slx::font {

struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const {
        return std::hash<uint64_t>()(uint64_t(k.ch) << 40 ^ uint64_t(k.face) << 32 ^ k.quarter_px);
    }
};

class GlyphCache {
public:
    GlyphCache(size_t max_entries, size_t max_bytes) : max_entries_(max_entries), max_bytes_(max_bytes) {}

    // The entry, now the most recently used; null when absent.
    const CachedGlyph* find(const GlyphKey& key);
    // Stores the glyph (the key must be absent) and evicts the least recently
    // used others until the bounds hold again.
    const CachedGlyph& insert(const GlyphKey& key, CachedGlyph glyph);
    // Drops every entry whose found flag is false.
    void drop_not_found();

    size_t size() const { return map_.size(); }
    size_t bytes() const { return bytes_; }

private:
    using Entry = std::pair<GlyphKey, CachedGlyph>;
    void erase(std::list<Entry>::iterator it);

    std::list<Entry> order_;  // most recently used first
    std::unordered_map<GlyphKey, std::list<Entry>::iterator, GlyphKeyHash> map_;
    size_t bytes_ = 0;
    size_t max_entries_;
    size_t max_bytes_;
};

}  // namespace slx::font
