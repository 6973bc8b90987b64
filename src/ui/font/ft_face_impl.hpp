#pragma once

// One FreeType face over bytes that live as long as it, and the glyph
// rasterising the cache asks of it: unhinted outlines at the exact size,
// grey coverage, linear advances, so widths stay proportional at the
// interface's fractional scales.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ui/font/fonts.hpp"

namespace slx::font {

// The FreeType library handle, released with the last face made from it.
using FtLibrary = std::shared_ptr<std::remove_pointer_t<FT_Library>>;
FtLibrary make_library();

class FtFace {
public:
    // Parses face `index` of `data`; nothing when FreeType refuses it. Owned
    // bytes are kept with the face; `data` without `owned` must outlive it.
    static std::unique_ptr<FtFace> open(FtLibrary library, std::span<const uint8_t> data, std::vector<uint8_t> owned,
                                        uint32_t index);
    ~FtFace();
    FtFace(const FtFace&) = delete;
    FtFace& operator=(const FtFace&) = delete;

    bool has_char(char32_t ch) const;
    std::string family() const;
    // The glyph for ch (glyph 0 when the face lacks it) at px pixels, which
    // must be finite and positive.
    CachedGlyph render(char32_t ch, float px) const;

private:
    FtFace(FtLibrary library, std::vector<uint8_t> owned) : library_(std::move(library)), owned_(std::move(owned)) {}

    FtLibrary library_;
    std::vector<uint8_t> owned_;
    FT_Face face_ = nullptr;
};

}  // namespace slx::font
