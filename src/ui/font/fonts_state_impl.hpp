#pragma once

#include <memory>
#include <unordered_set>
#include <vector>

#include "ui/font/fonts.hpp"
#include "ui/font/ft_face_impl.hpp"
#include "ui/font/glyph_cache_impl.hpp"

namespace slx {

struct FallbackFace {
    std::unique_ptr<font::FtFace> face;
    FallbackInfo info;
};

struct FontsState {
    font::FtLibrary library;
    std::vector<std::unique_ptr<font::FtFace>> faces;
    std::vector<FallbackFace> fallbacks;
    std::unique_ptr<FontLoader> loader;
    // Characters no face covers, for which the loader was already asked.
    std::unordered_set<char32_t> missing;
    font::GlyphCache cache{Fonts::cache_max_entries, Fonts::cache_max_bytes};
    uint64_t lookups = 0;
};

}  // namespace slx
