#pragma once

// The header of an ASS/SSA script (script size, wrap style, styles, the
// events' field order) and the readers of ASS field values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "subs/cue.hpp"

namespace slx {

struct AssStyle {
    std::string name = "Default";
    float font_size = 20.0f;  // script pixels, 1..1000
    subs::Rgba primary_colour = 0xFFFFFFFF;
    subs::Rgba outline_colour = 0x000000FF;
    int32_t margin_l = 10;
    int32_t margin_r = 10;
    int32_t margin_v = 10;
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeout = 0;
    uint8_t alignment = 2;  // numeric keypad 1..9

    bool operator==(const AssStyle&) const = default;
};

struct AssScript {
    std::vector<AssStyle> styles;           // file order, 1..512
    std::vector<std::string> event_format;  // trimmed, lower-cased field names
    uint32_t play_res_x = 384;
    uint32_t play_res_y = 288;
    bool wrap_style_2 = false;  // "\n" breaks lines like "\N"

    bool operator==(const AssScript&) const = default;
};

namespace ass {

inline constexpr size_t max_styles = 512;

// Reads everything of a script but its dialogue lines. Never fails: a script
// with nothing usable has one "Default" style and the size 384 × 288.
AssScript parse_header(std::string_view text);

// A decimal float: optional sign, digits with an optional fraction, optional
// exponent. Hexadecimal forms, "inf", "nan", separators and a decimal comma do
// not read, and neither does a value that comes out infinite.
std::optional<float> parse_float(std::string_view text);

// A trimmed decimal integer in the 32-bit range, else a float truncated toward
// zero and saturated.
std::optional<int32_t> parse_int(std::string_view text);

// "&HAABBGGRR&", "0x…", "$…" or a decimal number, as 0xRRGGBBAA with the
// inverted ASS alpha turned into opacity.
std::optional<subs::Rgba> parse_colour(std::string_view text);

// The first style named `name` (trimmed, leading "*" removed), else the first style.
const AssStyle& find_style(const std::vector<AssStyle>& styles, std::string_view name);

// An SSA alignment value in numeric-keypad numbering.
uint8_t legacy_alignment(int32_t value);

}  // namespace ass
}  // namespace slx
