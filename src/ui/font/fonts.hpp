#pragma once

// The user interface's typefaces and glyph cache, and the text calls every
// screen draws and measures with. Five faces are built in (0 Space Grotesk
// Regular, 1 Medium, 2 Bold, 3 JetBrains Mono Regular, 4 JetBrains Mono
// Bold); characters they lack come from the fallback faces: Noto Sans, built
// in, then faces the installed loader supplies. UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/fonts/font_source.hpp"

namespace slx {

class Canvas;

// Cache key: face, character, size in quarter pixels (size x 4 truncated,
// saturating; negative and NaN sizes give 0).
struct GlyphKey {
    uint8_t face = 0;
    char32_t ch = 0;
    uint32_t quarter_px = 0;
    bool operator==(const GlyphKey&) const = default;
    auto operator<=>(const GlyphKey&) const = default;
};

struct CachedGlyph {
    // width x height bytes, top row first; 0 no ink, 255 full coverage.
    std::vector<uint8_t> coverage;
    // Left edge relative to the pen and bottom edge relative to the baseline
    // (upwards positive), in pixels.
    int32_t xmin = 0;
    int32_t ymin = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float advance = 0.0f;
    // False when no face covers the character: the requested face's glyph 0
    // stands in, or an outlined box where that has no ink.
    bool found = false;
};

struct FaceChoice {
    enum class Kind : uint8_t { Requested, Fallback, None };
    Kind kind = Kind::None;
    // The fallback face for Kind::Fallback.
    size_t fallback = 0;
    bool operator==(const FaceChoice&) const = default;
};

// A fallback face as listings show it.
struct FallbackInfo {
    std::string family;
    // Empty for the built-in face.
    std::string path;
    uint32_t index = 0;
};

struct FontsState;

class Fonts {
public:
    static constexpr uint8_t face_count = 5;
    // Sizes above this many pixels are rasterised at it.
    static constexpr float max_raster_px = 1024.0f;
    // Bounds of the glyph cache; the least recently used entry goes first.
    static constexpr size_t cache_max_entries = 65536;
    static constexpr size_t cache_max_bytes = size_t(32) << 20;

    // Parses the built-in faces; a failure stops the program ("bundled font parses").
    static Fonts load();

    Fonts(Fonts&&) noexcept;
    Fonts& operator=(Fonts&&) noexcept;
    ~Fonts();

    // Which face draws `ch` when `face` is asked for. Face numbers above 4 act as 0.
    FaceChoice face_for_char(uint8_t face, char32_t ch) const;

    // The glyph from the cache or rasterised now, at the exact size asked
    // (capped at max_raster_px); non-finite or non-positive sizes give an
    // empty glyph with advance 0. The reference is valid until the next call.
    const CachedGlyph& glyph(uint8_t face, char32_t ch, float size);

    // Installs the source of system faces (the previous one is dropped),
    // forgets the characters recorded as missing and drops the cache entries
    // that were not found, so they are looked up again.
    void set_fallback(std::unique_ptr<FontLoader> loader);

    // Draws one line and returns the pen after the last character; spacing
    // is added after every character's advance.
    float draw_text(Canvas& canvas, uint8_t face, std::string_view text, uint32_t color, float size, float x, float y,
                    float opacity, float spacing);
    // The same with every glyph row shifted sideways by (baseline - row) x slant.
    float draw_text_slanted(Canvas& canvas, uint8_t face, std::string_view text, uint32_t color, float size, float x,
                            float y, float opacity, float slant);
    // The text when it fits max_width, else its longest prefix of whole
    // characters that fits followed by "…", else "…".
    std::string fit_text(uint8_t face, std::string_view text, float size, float max_width);
    // The sum of the characters' advances, added left to right.
    float measure_text(uint8_t face, std::string_view text, float size);

    size_t fallback_count() const;
    FallbackInfo fallback_info(size_t i) const;

    // Diagnostics for tests: glyph calls so far, and the cache's size.
    uint64_t glyph_lookups() const;
    size_t cache_entries() const;
    size_t cache_bytes() const;

private:
    explicit Fonts(std::unique_ptr<FontsState> state);
    std::unique_ptr<FontsState> state_;
};

}  // namespace slx
