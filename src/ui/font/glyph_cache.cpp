/*
 * Stores glyphs least recently used first out. A list ordered by use holds the entries, and a map
 * from key to list iterator finds them; splice and erase keep the other iterators valid.
 */
#include "ui/font/glyph_cache_impl.hpp"

namespace slx::font {

const CachedGlyph* GlyphCache::find(const GlyphKey& key) {
    const auto it = map_.find(key);
    if (it == map_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->second;
}

const CachedGlyph& GlyphCache::insert(const GlyphKey& key, CachedGlyph glyph) {
    bytes_ += glyph.coverage.size();
    order_.emplace_front(key, std::move(glyph));
    map_.emplace(key, order_.begin());
    while (order_.size() > 1 && (map_.size() > max_entries_ || bytes_ > max_bytes_)) erase(std::prev(order_.end()));
    return order_.front().second;
}

void GlyphCache::drop_not_found() {
    for (auto it = order_.begin(); it != order_.end();) {
        const auto next = std::next(it);
        if (!it->second.found) erase(it);
        it = next;
    }
}

void GlyphCache::erase(std::list<Entry>::iterator it) {
    bytes_ -= it->second.coverage.size();
    map_.erase(it->first);
    order_.erase(it);
}

}  // namespace slx::font
