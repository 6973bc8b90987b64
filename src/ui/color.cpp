/*
 * Reads colour texts into Rgba and measures colours. parse lowers and trims the text and drops an
 * !important marker. It then tries hex after '#', then the fixed name table, then a function form
 * name(args). Every number in the function forms goes through parse_number or parse_hue, which
 * rest on parse_decimal_saturating, so an overflowing number becomes the largest float and a tiny
 * one zero instead of failing. hsl, oklch and oklab results come back as float channels and are
 * rounded into bytes by to_byte. contrast_ratio and oklab_lightness each linearise sRGB bytes on
 * their own and share no state.
 */
#include "ui/color.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/arith.hpp"
#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "ui/theming/css.hpp"

namespace slx::color {

namespace {

constexpr float pi = 3.1415927f;

// One entry of the name table; the name is matched against text that is already lowered and
// trimmed, so every entry must be lowercase.
struct Named {
    std::string_view name;
    Rgba color;
};

// parse searches this linearly and the first equal name wins; aliases such as aqua and cyan, or
// gray and grey, are separate rows with the same colour, and only transparent has alpha 0.
constexpr Named named_colors[] = {
    {"white", {255, 255, 255, 255}},  {"black", {0, 0, 0, 255}},       {"red", {255, 0, 0, 255}},
    {"green", {0, 128, 0, 255}},      {"blue", {0, 0, 255, 255}},      {"yellow", {255, 255, 0, 255}},
    {"cyan", {0, 255, 255, 255}},     {"aqua", {0, 255, 255, 255}},    {"magenta", {255, 0, 255, 255}},
    {"fuchsia", {255, 0, 255, 255}},  {"orange", {255, 165, 0, 255}},  {"purple", {128, 0, 128, 255}},
    {"pink", {255, 192, 203, 255}},   {"gray", {128, 128, 128, 255}},  {"grey", {128, 128, 128, 255}},
    {"silver", {192, 192, 192, 255}}, {"lime", {0, 255, 0, 255}},      {"navy", {0, 0, 128, 255}},
    {"teal", {0, 128, 128, 255}},     {"indigo", {75, 0, 130, 255}},   {"violet", {238, 130, 238, 255}},
    {"gold", {255, 215, 0, 255}},     {"crimson", {220, 20, 60, 255}}, {"transparent", {0, 0, 0, 0}},
};

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Only lowercase hex digits are accepted, which is enough because parse lowers the whole text
// before parse_hex; a direct caller passing uppercase digits gets -1.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Takes the digits after '#' and checks every character before it looks at the length, so '#ggg'
// and '#12 345' both fail. Short forms repeat each digit by multiplying by 17: '#fff8' gives 15*17
// = 255 for each colour and 8*17 = 136 alpha. Long forms join digit pairs, so '#12345678' gives
// 0x12, 0x34, 0x56, 0x78. A missing alpha is 255.
std::optional<Rgba> parse_hex(std::string_view digits) {
    uint8_t v[8] = {};
    for (size_t i = 0; i < digits.size(); ++i) {
        const int d = hex_value(digits[i]);
        if (d < 0) return std::nullopt;
        // Digits past the eighth are still checked but not stored, so the buffer cannot overrun;
        // such lengths fall to the default case and fail.
        if (i < 8) v[i] = uint8_t(d);
    }
    switch (digits.size()) {
        case 3:
        case 4:
            return Rgba{uint8_t(v[0] * 17), uint8_t(v[1] * 17), uint8_t(v[2] * 17),
                        uint8_t(digits.size() == 4 ? v[3] * 17 : 255)};
        case 6:
        case 8:
            return Rgba{uint8_t(v[0] << 4 | v[1]), uint8_t(v[2] << 4 | v[3]), uint8_t(v[4] << 4 | v[5]),
                        uint8_t(digits.size() == 8 ? v[6] << 4 | v[7] : 255)};
        default: return std::nullopt;
    }
}

// Strictly a decimal number: optional sign, digits with an optional
// fraction (or a fraction alone), optional exponent. No "inf", "nan" or hex.
bool is_decimal(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    // digits counts integer and fraction digits together, so '.5' and '5.' pass while '.' alone
    // fails.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exponent_digits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    return i == t.size();
}

// Trims on both sides of css::strip_important, so neither spaces before the marker nor spaces left
// after removing it reach the parsers.
std::string_view strip_important(std::string_view text) { return utf8::trim(css::strip_important(utf8::trim(text))); }

// Always has a value; the optional only lets the function parsers return it directly.
std::optional<Rgba> rgb_of(const std::array<float, 3>& c, uint8_t alpha) {
    return Rgba{to_byte(c[0]), to_byte(c[1]), to_byte(c[2]), alpha};
}

// Expects lowered text. The name is everything before the first '(' and the arguments everything
// up to the last ')', so text after the closing parenthesis is ignored and 'rgb (1,2,3)' fails on
// the name 'rgb '. Fewer than three arguments fail, a fourth is alpha and any further ones are
// ignored.
std::optional<Rgba> parse_function(std::string_view text) {
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    // Rejects a text with no '(' or no ')', and one whose ')' comes before its '(', as in
    // 'rgb)1,2,3('.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    const std::string_view name = text.substr(0, open);
    const std::vector<std::string_view> args = split_args(text.substr(open + 1, close - open - 1));
    if (args.size() < 3) return std::nullopt;
    // Alpha is read before the name is checked, so an unreadable fourth argument fails every
    // function form.
    const std::optional<uint8_t> alpha = parse_alpha(args);
    if (!alpha) return std::nullopt;

    if (name == "rgb" || name == "rgba") {
        const auto r = parse_channel(args[0]);
        const auto g = parse_channel(args[1]);
        const auto b = parse_channel(args[2]);
        if (!r || !g || !b) return std::nullopt;
        return Rgba{*r, *g, *b, *alpha};
    }
    if (name == "hsl" || name == "hsla") {
        const auto h = parse_hue(args[0]);
        const auto s = parse_number(args[1], 1.0f);
        const auto l = parse_number(args[2], 1.0f);
        if (!h || !s || !l) return std::nullopt;
        // Saturation and lightness are clamped to 0..1 here, so a plain 50 acts as 100%; the hue
        // is left for hsl_to_rgb to wrap.
        return rgb_of(hsl_to_rgb(*h, std::clamp(*s, 0.0f, 1.0f), std::clamp(*l, 0.0f, 1.0f)), *alpha);
    }
    if (name == "oklch" || name == "oklab") {
        const auto l = parse_number(args[0], 1.0f);
        if (!l) return std::nullopt;
        float chroma = 0.0f;
        float hue = 0.0f;
        if (name == "oklch") {
            // Chroma, a and b take 0.4 as their 100% reference, so 50% reads as 0.2.
            const auto c = parse_number(args[1], 0.4f);
            const auto h = parse_hue(args[2]);
            if (!c || !h) return std::nullopt;
            chroma = *c;
            hue = *h;
        } else {
            const auto a = parse_number(args[1], 0.4f);
            const auto b = parse_number(args[2], 0.4f);
            if (!a || !b) return std::nullopt;
            // oklab is turned into chroma and a hue in degrees (the factor converts atan2's
            // radians), so both forms share oklch_to_rgb.
            chroma = std::sqrt(*a * *a + *b * *b);
            hue = std::atan2(*b, *a) * 57.29578f;
        }
        return rgb_of(oklch_to_rgb(*l, chroma, hue), *alpha);
    }
    return std::nullopt;
}

// sRGB transfer functions of IEC 61966-2-1.
float srgb_encode(float v) { return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f; }
// Inverse of srgb_encode, taking sRGB values in 0..1 to linear light; oklab_lightness uses it.
float srgb_decode(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

}  // namespace

// Lowering before any match makes hex digits, names and function names case-insensitive. The
// string lower must outlive t and every view taken from it. A text that matches nothing ends in
// parse_function, which fails without a '('.
std::optional<Rgba> parse(std::string_view text) {
    const std::string lower = ascii::lower(strip_important(text));
    const std::string_view t = lower;
    if (!t.empty() && t.front() == '#') return parse_hex(t.substr(1));
    for (const Named& n : named_colors)
        if (t == n.name) return n.color;
    return parse_function(t);
}

namespace {

// Whether a strict decimal text whose double reading is out of range is
// huge rather than tiny: the position of its first significant digit
// relative to the point, plus its exponent.
bool is_huge(std::string_view t) {
    int64_t magnitude = 0;
    bool seen_point = false;
    bool significant = false;
    size_t i = 0;
    // Callers only pass text that is_decimal accepted, so t holds at least one digit and an
    // exponent marker is always followed by digits; no index read here can run past the end.
    if (t[i] == '+' || t[i] == '-') ++i;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
        if (t[i] == '.') {
            seen_point = true;
        } else if (!significant && t[i] == '0') {
            if (seen_point) --magnitude;
        } else {
            significant = true;
            if (!seen_point) ++magnitude;
        }
    }
    // An all-zero mantissa such as '0.0000e999' counts as tiny whatever its exponent.
    if (!significant) return false;
    if (i < t.size()) {
        ++i;
        const bool negative = t[i] == '-';
        if (t[i] == '+' || t[i] == '-') ++i;
        int64_t exponent = 0;
        // The exponent is capped at 2^40 while it is summed, so a very long exponent cannot
        // overflow int64; any capped value is far beyond the float range either way.
        for (; i < t.size(); ++i) exponent = std::min<int64_t>(exponent * 10 + (t[i] - '0'), int64_t(1) << 40);
        magnitude = negative ? magnitude - exponent : magnitude + exponent;
    }
    return magnitude > 0;
}

// A product of read numbers kept finite: beyond the float range it stays at
// the largest float of its sign, as the numbers themselves do.
float saturate(float v) {
    // Used after a read value is multiplied by a unit or reference: '1e38turn' times 360 overflows
    // to infinity and becomes the largest float, the same as reading '1e39' directly.
    if (std::isinf(v)) return std::copysign(std::numeric_limits<float>::max(), v);
    return v;
}

}  // namespace

// Clamps before rounding so that large values cannot overflow the cast: 300 gives 255, -5 gives 0,
// 127.5 rounds to 128 and 0.49 to 0.
uint8_t to_byte(float v) { return uint8_t(sat_cast<int32_t>(std::round(std::clamp(v, 0.0f, 255.0f)))); }

std::optional<float> parse_decimal_saturating(std::string_view t) {
    if (!is_decimal(t)) return std::nullopt;
    // std::from_chars does not accept a leading '+', so it is removed after is_decimal has allowed
    // it.
    if (t.front() == '+') t.remove_prefix(1);
    float value = 0.0f;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (error == std::errc() && end == t.data() + t.size() && std::isfinite(value)) return value;
    // Only an out-of-range result is recovered. from_chars then leaves value untouched, so the
    // sign and the size come from the text: '1e-999' gives 0 and '-1e39' the lowest finite float.
    if (error != std::errc() && error != std::errc::result_out_of_range) return std::nullopt;
    const bool negative = t.front() == '-';
    if (!is_huge(t)) return negative ? -0.0f : 0.0f;
    return negative ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
}

// Takes exactly three pieces and no alpha. The hue goes straight to parse_decimal_saturating, so
// units, percentages and 'none' are refused there. Saturation and lightness must end in '%' and
// are clamped to 0..1, and alpha is always 255.
std::optional<Rgba> parse_bare_hsl(std::string_view text) {
    const std::vector<std::string_view> args = split_args(utf8::trim(text));
    if (args.size() != 3 || !ends_with(args[1], "%") || !ends_with(args[2], "%")) return std::nullopt;
    const auto h = parse_decimal_saturating(args[0]);
    const auto s = parse_number(args[1], 1.0f);
    const auto l = parse_number(args[2], 1.0f);
    if (!h || !s || !l) return std::nullopt;
    return rgb_of(hsl_to_rgb(*h, std::clamp(*s, 0.0f, 1.0f), std::clamp(*l, 0.0f, 1.0f)), 255);
}

// Splits on ',', '/' and any white space code point and drops empty pieces, so runs of separators
// collapse: ' / ,, ' gives nothing and '255, 0,0 / 50%' gives four pieces. The returned views
// point into args, which must outlive them.
std::vector<std::string_view> split_args(std::string_view args) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    size_t start = 0;
    const auto piece = [&](size_t end) {
        if (end > start) out.push_back(args.substr(start, end - start));
    };
    while (pos < args.size()) {
        const size_t at = pos;
        const char c = args[pos];
        if (c == ',' || c == '/') {
            ++pos;
            piece(at);
            start = pos;
            continue;
        }
        // The piece ends before the white space, and the next one starts at pos, after the code
        // point just read.
        if (utf8::is_white_space(utf8::next(args, pos))) {
            piece(at);
            start = pos;
        }
    }
    piece(args.size());
    return out;
}

// A percentage is the number over 100 times reference, so ' 50 % ' with reference 2 trims to '50'
// and gives 1. 'none' is matched exactly, so 'None' only passes after parse has lowered it.
std::optional<float> parse_number(std::string_view text, float reference) {
    text = utf8::trim(text);
    if (text == "none") return 0.0f;
    if (ends_with(text, "%")) {
        const auto v = parse_decimal_saturating(utf8::trim(text.substr(0, text.size() - 1)));
        if (!v) return std::nullopt;
        // The product is saturated because a huge percentage times the reference can overflow to
        // infinity.
        return saturate(*v / 100.0f * reference);
    }
    return parse_decimal_saturating(text);
}

// Units match in lowercase only; parse lowers its text first, but a direct '10DEG' fails.
// '0.25turn' gives 90 and '3.1415927rad' about 180. A unitless value or percentage goes to
// parse_number with 360 as the reference, so '50%' is 180. Other units such as 'grad' fail in the
// decimal reader.
std::optional<float> parse_hue(std::string_view text) {
    text = utf8::trim(text);
    const auto unit = [&](size_t length) {
        return parse_decimal_saturating(utf8::trim(text.substr(0, text.size() - length)));
    };
    if (ends_with(text, "deg")) return unit(3);
    if (ends_with(text, "turn")) {
        const auto v = unit(4);
        if (!v) return std::nullopt;
        return saturate(*v * 360.0f);
    }
    if (ends_with(text, "rad")) {
        const auto v = unit(3);
        if (!v) return std::nullopt;
        return saturate(*v * 180.0f / pi);
    }
    return parse_number(text, 360.0f);
}

std::optional<uint8_t> parse_channel(std::string_view text) {
    const auto v = parse_number(text, 255.0f);
    if (!v) return std::nullopt;
    return to_byte(*v);
}

// Only the fourth piece is read, as a 0..1 value or a percentage, scaled to 0..255: '0.5' and
// '50%' both give 127.5, which rounds to 128.
std::optional<uint8_t> parse_alpha(const std::vector<std::string_view>& args) {
    if (args.size() < 4) return uint8_t(255);
    const auto v = parse_number(args[3], 1.0f);
    if (!v) return std::nullopt;
    return to_byte(*v * 255.0f);
}

// Returns unrounded channels. c is the chroma set by saturation and lightness, x the second
// channel rising or falling across each 60 degree sector, and m lifts all channels to the
// lightness. For hue 120, s 1, l 0.5: c = 1, sector 2, x = 0, m = 0, giving 0, 255, 0.
std::array<float, 3> hsl_to_rgb(float hue, float s, float l) {
    // The two fmods wrap any finite hue into 0..360, negative ones too: -120 becomes 240 and 840
    // becomes 120.
    const float h = std::fmod(std::fmod(hue, 360.0f) + 360.0f, 360.0f);
    const float c = (1.0f - std::fabs(2.0f * l - 1.0f)) * s;
    const float sector_pos = h / 60.0f;
    const float x = c * (1.0f - std::fabs(std::fmod(sector_pos, 2.0f) - 1.0f));
    float r = 0.0f, g = 0.0f, b = 0.0f;
    // Sectors 0 to 4 have their own cases; the default takes sector 5 and any other value the cast
    // gives.
    switch (sat_cast<int32_t>(sector_pos)) {
        case 0: r = c, g = x; break;
        case 1: r = x, g = c; break;
        case 2: g = c, b = x; break;
        case 3: g = x, b = c; break;
        case 4: r = x, b = c; break;
        default: r = c, b = x; break;
    }
    const float m = l - c / 2.0f;
    return {(r + m) * 255.0f, (g + m) * 255.0f, (b + m) * 255.0f};
}

// Turns the hue in degrees into the a and b axes and applies the OKLab inverse to reach linear
// sRGB. Each channel is then clipped to 0..1 before sRGB encoding and scaling to 0..255, so an
// out-of-gamut colour is clipped per channel, not mapped.
std::array<float, 3> oklch_to_rgb(float lightness, float chroma, float hue) {
    const float h = hue * 0.017453292f;
    const float a = chroma * std::cos(h);
    const float b = chroma * std::sin(h);
    const float l_ = lightness + 0.3963377774f * a + 0.2158037573f * b;
    const float m_ = lightness - 0.1055613458f * a - 0.0638541728f * b;
    const float s_ = lightness - 0.0894841775f * a - 1.2914855480f * b;
    const float l = l_ * l_ * l_;
    const float m = m_ * m_ * m_;
    const float s = s_ * s_ * s_;
    const float linear[3] = {
        4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
        -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
        -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s,
    };
    std::array<float, 3> out{};
    for (int i = 0; i < 3; ++i) out[i] = srgb_encode(std::clamp(linear[i], 0.0f, 1.0f)) * 255.0f;
    return out;
}

// Each colour's relative luminance comes from its linearised channels, weighted for red, green and
// blue. Dividing the larger luminance plus 0.05 by the smaller plus 0.05 keeps the result at 1 or
// above in either argument order: black against white gives 1.05 / 0.05 = 21.
float contrast_ratio(Rgba x, Rgba y) {
    const auto luminance = [](Rgba c) {
        const auto lin = [](uint8_t v) {
            const float f = float(v) / 255.0f;
            return f <= 0.03928f ? f / 12.92f : std::pow((f + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
    };
    const float lx = luminance(x);
    const float ly = luminance(y);
    return (std::max(lx, ly) + 0.05f) / (std::min(lx, ly) + 0.05f);
}

// Linearises each channel with srgb_decode, mixes them into three responses, takes cube roots and
// keeps only the lightness row of OKLab; white gives about 1 and black 0.
float oklab_lightness(Rgba c) {
    const float r = srgb_decode(float(c.r) / 255.0f);
    const float g = srgb_decode(float(c.g) / 255.0f);
    const float b = srgb_decode(float(c.b) / 255.0f);
    const float l = 0.4122214708f * r + 0.5363015953f * g + 0.0514459929f * b;
    const float m = 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b;
    const float s = 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b;
    return 0.2104542553f * std::cbrt(l) + 0.7936177850f * std::cbrt(m) - 0.0040720468f * std::cbrt(s);
}

}  // namespace slx::color
