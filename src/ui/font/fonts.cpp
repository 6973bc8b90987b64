/*
 * Loads the built-in faces once, then answers glyph requests by choosing a face for each
 * character, rasterising it and keeping the result in a bounded cache keyed by face, character and
 * quarter-pixel size. A character is looked up in the requested face first, then in each fallback
 * face in order. When none covers it, the installed loader is asked once; a face it supplies is
 * appended to the fallbacks, and otherwise the character is recorded as missing until set_fallback
 * installs a new loader. Uncovered glyphs are cached too, marked not found, and become an outlined
 * box when they would draw nothing.
 */
#include "ui/font/fonts.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/arith.hpp"
#include "core/panic.hpp"
#include "core/utf8.hpp"
#include "ui/font/builtin_fonts_impl.hpp"
#include "ui/font/fonts_state_impl.hpp"

namespace slx {
namespace {

// White space and control characters are drawn from the requested face
// without a lookup (the built-in faces map none of them but the space).
bool drawn_without_lookup(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || utf8::is_white_space(c); }

// Format characters (joiners, variation selectors, direction marks) that a
// text shows without ink of their own: a missing one is no box.
bool default_ignorable(char32_t c) {
    constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
        {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
        {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const auto& [first, last] : ranges)
        if (c >= first && c <= last) return true;
    return false;
}

// A character no face has, when the face's glyph 0 has no ink: the outline
// of a box inside the advance (0.6 em when glyph 0 has none), so the reader
// sees that something is there.
CachedGlyph missing_box(float px, float advance) {
    CachedGlyph g;
    // With px 20 and no advance: advance 12, stroke max(1, round(20/14)) = 1, width
    // max(round(9.6), 3) = 10, height max(14, 3) = 14, xmin round(1.2) = 1; ymin stays 0, so the
    // box stands on the baseline.
    g.advance = advance > 0.0f ? advance : 0.6f * px;
    const uint32_t stroke = std::max<uint32_t>(1, sat_cast<uint32_t>(std::round(px / 14.0f)));
    // The 2 x stroke + 1 floor leaves at least one empty pixel inside the outline and keeps height
    // - stroke and width - stroke from wrapping below zero.
    g.width = std::max(sat_cast<uint32_t>(std::round(g.advance * 0.8f)), 2 * stroke + 1);
    g.height = std::max(sat_cast<uint32_t>(std::round(px * 0.7f)), 2 * stroke + 1);
    g.xmin = sat_cast<int32_t>(std::round(g.advance * 0.1f));
    g.coverage.assign(size_t(g.width) * g.height, 0);
    for (uint32_t r = 0; r < g.height; ++r) {
        for (uint32_t k = 0; k < g.width; ++k) {
            // Only a border band stroke pixels deep is inked; the inside stays 0.
            const bool edge = r < stroke || r >= g.height - stroke || k < stroke || k >= g.width - stroke;
            if (edge) g.coverage[size_t(r) * g.width + k] = 255;
        }
    }
    return g;
}

// Face numbers 5 to 255 fold to 0, so they also share face 0's cache entries.
uint8_t checked_face(uint8_t face) { return face < Fonts::face_count ? face : 0; }

const CachedGlyph& empty_glyph() {
    // One shared empty glyph serves every impossible size and is never stored in the cache.
    static const CachedGlyph empty{};
    return empty;
}

}  // namespace

Fonts::Fonts(std::unique_ptr<FontsState> state) : state_(std::move(state)) {}
Fonts::Fonts(Fonts&&) noexcept = default;
Fonts& Fonts::operator=(Fonts&&) noexcept = default;
Fonts::~Fonts() = default;

Fonts Fonts::load() {
    auto state = std::make_unique<FontsState>();
    state->library = font::make_library();
    // The order matters: the first five fill faces, and the sixth becomes fallbacks[0], ahead of
    // every face the loader adds later.
    for (size_t i = 0; i < font::builtin_font_count; ++i) {
        auto face = font::FtFace::open(state->library, font::builtin_font(i), {}, 0);
        if (face == nullptr) panic("bundled font parses");
        if (i < face_count) {
            state->faces.push_back(std::move(face));
        } else {
            FallbackInfo info{face->family(), "", 0};
            state->fallbacks.push_back({std::move(face), std::move(info)});
        }
    }
    return Fonts(std::move(state));
}

FaceChoice Fonts::face_for_char(uint8_t face, char32_t ch) const {
    // Control and white-space characters count as the requested face's own even when it lacks
    // them, so they never reach the fallbacks or the loader.
    if (drawn_without_lookup(ch) || state_->faces[checked_face(face)]->has_char(ch))
        return {FaceChoice::Kind::Requested, 0};
    // The first fallback that covers ch wins, so earlier faces shadow later ones.
    for (size_t i = 0; i < state_->fallbacks.size(); ++i)
        if (state_->fallbacks[i].face->has_char(ch)) return {FaceChoice::Kind::Fallback, i};
    return {};
}

const CachedGlyph& Fonts::glyph(uint8_t face, char32_t ch, float size) {
    FontsState& s = *state_;
    // Counted before any early return, so impossible sizes and cache hits are counted too.
    ++s.lookups;
    face = checked_face(face);
    if (!std::isfinite(size) || !(size > 0.0f)) return empty_glyph();
    // Sizes 13.1 and 13.2 give 52.4 and 52.8, both truncated to 52, so they share one entry; sizes
    // above the raster cap still get keys of their own.
    const GlyphKey key{face, ch, sat_cast<uint32_t>(double(size) * 4.0)};
    // A hit returns before any face lookup, so cached keys never consult the missing set or the
    // loader.
    if (const CachedGlyph* hit = s.cache.find(key)) return *hit;

    FaceChoice choice = face_for_char(face, ch);
    if (choice.kind == FaceChoice::Kind::None && !s.missing.contains(ch)) {
        if (s.loader != nullptr) {
            if (auto found = s.loader->load(ch)) {
                std::string path = std::move(found->path);
                const uint32_t index = found->index;
                if (auto parsed = font::FtFace::open(s.library, {}, std::move(found->data), index)) {
                    FallbackInfo info{parsed->family(), std::move(path), index};
                    s.fallbacks.push_back({std::move(parsed), std::move(info)});
                    // Looked up again because the loaded face may still not cover ch; it stays
                    // appended either way.
                    choice = face_for_char(face, ch);
                }
            }
        }
        // A loader with no answer and data that fails to parse both end here.
        if (choice.kind == FaceChoice::Kind::None) s.missing.insert(ch);
    }
    // With no covering face the requested face draws, giving its glyph 0.
    const font::FtFace& drawn =
        choice.kind == FaceChoice::Kind::Fallback ? *s.fallbacks[choice.fallback].face : *s.faces[face];
    const float px = std::fmin(size, max_raster_px);
    CachedGlyph g = drawn.render(ch, px);
    g.found = choice.kind != FaceChoice::Kind::None;
    if (!g.found && g.width == 0 && !default_ignorable(ch)) g = missing_box(px, g.advance);
    // Insertion may evict the least recently used entries.
    return s.cache.insert(key, std::move(g));
}

void Fonts::set_fallback(std::unique_ptr<FontLoader> loader) {
    state_->loader = std::move(loader);
    state_->missing.clear();
    // Only not-found entries go, so glyphs already resolved stay cached.
    state_->cache.drop_not_found();
}

size_t Fonts::fallback_count() const { return state_->fallbacks.size(); }

FallbackInfo Fonts::fallback_info(size_t i) const {
    // An index past the end gives an empty record instead of failing.
    return i < state_->fallbacks.size() ? state_->fallbacks[i].info : FallbackInfo{};
}

uint64_t Fonts::glyph_lookups() const { return state_->lookups; }
size_t Fonts::cache_entries() const { return state_->cache.size(); }
size_t Fonts::cache_bytes() const { return state_->cache.bytes(); }

}  // namespace slx
