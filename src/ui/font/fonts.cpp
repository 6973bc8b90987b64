#include "ui/font/fonts.hpp"

#include <cmath>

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

uint8_t checked_face(uint8_t face) { return face < Fonts::face_count ? face : 0; }

const CachedGlyph& empty_glyph() {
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
    if (drawn_without_lookup(ch) || state_->faces[checked_face(face)]->has_char(ch))
        return {FaceChoice::Kind::Requested, 0};
    for (size_t i = 0; i < state_->fallbacks.size(); ++i)
        if (state_->fallbacks[i].face->has_char(ch)) return {FaceChoice::Kind::Fallback, i};
    return {};
}

const CachedGlyph& Fonts::glyph(uint8_t face, char32_t ch, float size) {
    FontsState& s = *state_;
    ++s.lookups;
    face = checked_face(face);
    if (!std::isfinite(size) || !(size > 0.0f)) return empty_glyph();
    const GlyphKey key{face, ch, sat_cast<uint32_t>(double(size) * 4.0)};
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
                    choice = face_for_char(face, ch);
                }
            }
        }
        if (choice.kind == FaceChoice::Kind::None) s.missing.insert(ch);
    }
    const font::FtFace& drawn =
        choice.kind == FaceChoice::Kind::Fallback ? *s.fallbacks[choice.fallback].face : *s.faces[face];
    CachedGlyph g = drawn.render(ch, std::fmin(size, max_raster_px));
    g.found = choice.kind != FaceChoice::Kind::None;
    return s.cache.insert(key, std::move(g));
}

void Fonts::set_fallback(std::unique_ptr<FontLoader> loader) {
    state_->loader = std::move(loader);
    state_->missing.clear();
    state_->cache.drop_not_found();
}

size_t Fonts::fallback_count() const { return state_->fallbacks.size(); }

FallbackInfo Fonts::fallback_info(size_t i) const {
    return i < state_->fallbacks.size() ? state_->fallbacks[i].info : FallbackInfo{};
}

uint64_t Fonts::glyph_lookups() const { return state_->lookups; }
size_t Fonts::cache_entries() const { return state_->cache.size(); }
size_t Fonts::cache_bytes() const { return state_->cache.bytes(); }

}  // namespace slx
