#pragma once

// Colour texts as themes and style sheets write them (hex, names, rgb(),
// hsl(), oklch(), oklab()) read into one Rgba, and the two measures the
// theming code judges colours by. Intermediate values are 32-bit floats;
// channels round halves away from zero. Any text gives a colour or nothing.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/rgba.hpp"

namespace slx::color {

std::optional<Rgba> parse(std::string_view text);

// "210 40% 98%": hue as a plain number, saturation and lightness in percent.
std::optional<Rgba> parse_bare_hsl(std::string_view text);

// WCAG 2 contrast ratio, 1 to 21; alpha is ignored.
float contrast_ratio(Rgba a, Rgba b);

// OKLab lightness, 0 for black to 1 for white; alpha is ignored.
float oklab_lightness(Rgba c);

// A strict decimal number (optional sign, fraction and exponent; no "inf",
// "nan" or hex floats). Values beyond the float range saturate to the
// largest finite float of their sign and tiny ones become zero.
std::optional<float> parse_decimal_saturating(std::string_view text);

// A float channel clamped to 0..255 and rounded halves away from zero; NaN
// gives 0.
uint8_t to_byte(float v);

// Helpers of the readers above. "," and "/" separate like white space; the
// pieces "/" are dropped.
std::vector<std::string_view> split_args(std::string_view args);
// A decimal number, "none" (0) or a percentage of the reference.
std::optional<float> parse_number(std::string_view text, float reference);
// Degrees; "deg", "turn" and "rad" units, percentages of a full turn.
std::optional<float> parse_hue(std::string_view text);
// One of red, green, blue as a byte; reference 255.
std::optional<uint8_t> parse_channel(std::string_view text);
// The fourth argument as a byte, 255 when there is none.
std::optional<uint8_t> parse_alpha(const std::vector<std::string_view>& args);
// Hue in degrees, saturation and lightness 0..1, to red, green, blue 0..255.
std::array<float, 3> hsl_to_rgb(float hue, float saturation, float lightness);
// OKLab lightness, chroma and hue in degrees to sRGB 0..255, clipped.
std::array<float, 3> oklch_to_rgb(float lightness, float chroma, float hue);

}  // namespace slx::color
