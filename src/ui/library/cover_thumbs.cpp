/*
 * Turns the library's stored RGB thumbnails into RGBA images kept in a per-UI cache, and paints
 * album covers and video posters from them. CoverCache::get returns a cached image if it has one;
 * otherwise it converts the stored thumb, or asks the library for it and returns null for this
 * frame. The cache evicts least-recently-used entries above a byte budget, and it may clear itself
 * when the library's thumbnail generation changes. draw_cover and draw_poster draw the image
 * directly when its shape fits the rect, letterbox it otherwise, or paint a seeded gradient
 * placeholder when nothing is available.
 */
#include "ui/library/cover_thumbs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "library/library.hpp"
#include "ui/icon/icon.hpp"
#include "ui/kit/paint_kit_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx {

namespace kit = ui::kit;

std::shared_ptr<const CoverThumb> CoverCache::get(const Library& lib, uint64_t key) {
    // Key 0 means no artwork and always yields the placeholder.
    if (key == 0) return nullptr;
    const uint64_t generation = lib.thumbs.generation();
    // A generation change wipes the cache only when it holds more than kept_across_changes
    // entries. Smaller caches keep their entries, and the new generation is simply recorded.
    if (generation != generation_seen_) {
        if (entries_.size() > kept_across_changes) {
            entries_.clear();
            bytes_ = 0;
        }
        generation_seen_ = generation;
    }
    if (const auto it = entries_.find(key); it != entries_.end()) {
        // Each hit restamps the entry with the next clock value, which drop_least_recent uses to
        // rank age.
        it->second.used = ++clock_;
        return it->second.thumb;
    }
    const Thumb* stored = lib.thumbs.get(key);
    if (!stored) {
        // On a miss the fetch is requested and null returned. The caller paints a placeholder and
        // asks again on a later frame.
        lib.thumbs.request(key);
        return nullptr;
    }
    // A thumb with zero width or height, or fewer RGB bytes than width × height × 3, is rejected
    // without caching.
    if (stored->rgb.size() < size_t{stored->width} * stored->height * 3 || stored->width == 0 || stored->height == 0)
        return nullptr;
    auto thumb = std::make_shared<CoverThumb>();
    thumb->width = stored->width;
    thumb->height = stored->height;
    thumb->pixels = thumbs::to_rgba(*stored);
    bytes_ += thumb->pixels.size();
    entries_[key] = Entry{thumb, ++clock_};
    // The new key is shielded from its own eviction pass.
    drop_least_recent(key);
    return thumb;
}

void CoverCache::drop_least_recent(uint64_t keep) {
    // Eviction stops once under budget or at one entry. So a single thumb larger than max_bytes is
    // still kept. Because keep is skipped and at least two entries exist, oldest is always found.
    while (bytes_ > max_bytes && entries_.size() > 1) {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == keep) continue;
            if (oldest == entries_.end() || it->second.used < oldest->second.used) oldest = it;
        }
        bytes_ -= oldest->second.thumb->pixels.size();
        entries_.erase(oldest);
    }
}

namespace lib_ui {

namespace {

// The placeholder's gradient pairs, chosen by seed modulo 3.
constexpr std::array<std::pair<ColorKey, ColorKey>, 3> placeholder_pairs = {{
    {ColorKey::violet_600, ColorKey::magenta_700},
    {ColorKey::cyan_600, ColorKey::violet_600},
    {ColorKey::magenta_700, ColorKey::ink_600},
}};

void draw_placeholder(UiState& ui, Canvas& c, const Rect& r, uint32_t seed, float radius, float opacity, Icon icon,
                      float icon_size) {
    // seed modulo 3 picks the pair, so the same seed gets the same colours on every frame.
    const auto& [top, bottom] = placeholder_pairs[seed % 3];
    c.fill_rounded_rect(r, Paint::vertical(kit::rgba_at(top, 0.55f), kit::rgba_at(bottom, 0.55f)), radius, opacity);
    c.stroke_rounded_rect(r, kit::at(ColorKey::white, 0.1f), radius, ui.scale, opacity);
    icon::render(ui.caches.icons, c, icon, r.x + r.width / 2, r.y + r.height / 2, icon_size,
                 kit::at(ColorKey::pink_white), false, opacity * 0.55f);
}

// The thumbnail fitted inside r, centred, over a fill of `backing`.
void draw_letterboxed(Canvas& c, const Rect& r, const CoverThumb& t, float radius, float opacity, ColorKey backing) {
    c.fill_rounded_rect(r, kit::solid(backing), radius, opacity);
    const float tw = float(t.width);
    const float th = float(t.height);
    // The image is scaled uniformly to fit inside r. For example, a 200×100 thumb in a 50×50 rect
    // gives f = 0.25, so it is drawn 50×25 and offset 12.5 down.
    const float f = std::min(r.width / tw, r.height / th);
    const Rect pic{r.x + (r.width - tw * f) / 2, r.y + (r.height - th * f) / 2, tw * f, th * f};
    // The corner radius is capped at half the smaller side of the fitted picture.
    c.draw_image_rounded(pic, t.pixels, t.width, t.height, std::min({radius, pic.width / 2, pic.height / 2}));
}

// The size is worked in unscaled units, clamped to 12..most, then scaled back. For example, a
// 100-unit cover at scale 2 gives 50 × 0.38 = 19, which becomes 38.
float icon_size(float extent, float s, float k, float most) { return std::clamp(extent / s * k, 12.0f, most) * s; }

}  // namespace

std::shared_ptr<const CoverThumb> cover_thumb(UiState& ui, const Library& lib, uint64_t key) {
    return ui.caches.covers.get(lib, key);
}

void draw_cover(UiState& ui, Canvas& c, const Library& lib, const Rect& r, uint64_t key, uint32_t seed, float radius,
                float opacity) {
    const float s = ui.scale;
    const auto t = cover_thumb(ui, lib, key);
    if (!t) {
        draw_placeholder(ui, c, r, seed, radius, opacity, Icon::Music, icon_size(r.width, s, 0.38f, 64));
        return;
    }
    // Covers whose sides differ by under 1.5 pixels count as square and fill r. Any other shape is
    // letterboxed on ink_800.
    if (std::fabs(float(t->width) - float(t->height)) < 1.5f) {
        c.draw_image_rounded(r, t->pixels, t->width, t->height, radius);
    } else {
        draw_letterboxed(c, r, *t, radius, opacity, ColorKey::ink_800);
    }
    c.stroke_rounded_rect(r, kit::at(ColorKey::white, 0.1f), radius, s, opacity);
}

void draw_poster(UiState& ui, Canvas& c, const Library& lib, const Rect& r, uint64_t key, uint32_t seed, float radius) {
    const float s = ui.scale;
    const auto t = cover_thumb(ui, lib, key);
    if (!t) {
        draw_placeholder(ui, c, r, seed, radius, 1, Icon::Film, icon_size(r.height, s, 0.34f, 56));
        return;
    }
    const float shape = float(t->width) / float(t->height);
    // Posters fill r when their aspect ratio is within 0.05 of the rect's. The height check keeps
    // the rect's ratio from dividing by zero.
    if (r.height > 0 && std::fabs(shape - r.width / r.height) < 0.05f) {
        c.draw_image_rounded(r, t->pixels, t->width, t->height, radius);
    } else {
        draw_letterboxed(c, r, *t, radius, 1, ColorKey::ink_900);
    }
    c.stroke_rounded_rect(r, kit::at(ColorKey::white, 0.1f), radius, s, 1);
}

}  // namespace lib_ui
}  // namespace slx
