// Readers of single ASS field values.

#include <charconv>
#include <cmath>

#include "core/arith.hpp"
#include "core/utf8.hpp"
#include "subs/ass_script.hpp"
#include "subs/text_scan.hpp"

namespace slx::ass {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Counts consecutive digits starting at from; this is 0 when from is at or past the end.
size_t count_digits(std::string_view text, size_t from) {
    size_t n = 0;
    while (from + n < text.size() && is_digit(text[from + n])) ++n;
    return n;
}

// Whether the whole text has the decimal float form; the exponent's sign tells
// an overflow from an underflow when the value leaves the double range.
bool is_decimal_float(std::string_view text, bool& negative_exponent) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t whole = count_digits(text, i);
    i += whole;
    size_t fraction = 0;
    if (i < text.size() && text[i] == '.') {
        fraction = count_digits(text, i + 1);
        i += 1 + fraction;
    }
    // At least one digit is needed on one side of the dot, so "." and "-" fail.
    if (whole == 0 && fraction == 0) return false;
    negative_exponent = false;
    // An exponent letter must be followed by digits, so "1e" fails.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative_exponent = text[i++] == '-';
        const size_t exponent = count_digits(text, i);
        if (exponent == 0) return false;
        i += exponent;
    }
    // The whole text must be consumed, so "1,5", "1_000" and " 1" fail.
    return i == text.size();
}

}  // namespace

std::optional<float> parse_float(std::string_view text) {
    bool negative_exponent = false;
    if (!is_decimal_float(text, negative_exponent)) return std::nullopt;
    // The form is checked above, so from_chars only converts (no locale, no
    // "inf", no hexadecimal); it takes no "+".
    if (text.front() == '+') text.remove_prefix(1);
    const bool negative = text.front() == '-';
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "inf" and "nan" already fail the form check; this check catches values that from_chars still
    // gives as non-finite.
    if (ec == std::errc{} && end == text.data() + text.size()) {
        if (!std::isfinite(value)) return std::nullopt;
        return value;
    }
    if (ec != std::errc::result_out_of_range) return std::nullopt;
    // The text is outside float range, so it is re-read as a double to tell underflow from
    // overflow. "1e-50" fits a double below 1 and gives 0, while "1e39" is at least 1 and is
    // rejected. If the double also fails, the exponent's sign decides.
    double wide = 0;
    const auto [wide_end, wide_ec] = std::from_chars(text.data(), text.data() + text.size(), wide);
    const bool underflow = wide_ec == std::errc{} ? std::fabs(wide) < 1.0 : negative_exponent;
    if (!underflow) return std::nullopt;
    // The sign is kept on zero, so "-1e-50" gives -0.0f.
    return negative ? -0.0f : 0.0f;
}

std::optional<int32_t> parse_int(std::string_view text) {
    text = utf8::trim(text);
    // An exact integer is tried first, so large values in range keep every digit. Everything else
    // falls to the float path, which truncates and saturates.
    if (const auto whole = subs::parse_decimal_i64(text)) {
        if (*whole >= INT32_MIN && *whole <= INT32_MAX) return static_cast<int32_t>(*whole);
    }
    const auto value = parse_float(text);
    if (!value) return std::nullopt;
    return sat_cast<int32_t>(static_cast<double>(*value));
}

std::optional<subs::Rgba> parse_colour(std::string_view text) {
    text = utf8::trim(text);
    // One non-digit byte is rejected here, while one digit goes on to the decimal branch.
    if (text.empty() || (text.size() == 1 && !is_digit(text[0]))) return std::nullopt;
    std::optional<uint32_t> v;
    if (text.starts_with("&H") || text.starts_with("&h")) {
        text.remove_prefix(2);
        while (text.ends_with('&')) text.remove_suffix(1);
        v = subs::parse_hex_u32(text);
    } else if (text.starts_with("0x")) {
        v = subs::parse_hex_u32(text.substr(2));
    } else if (text.starts_with('$')) {
        v = subs::parse_hex_u32(text.substr(1));
    } else if (const auto decimal = subs::parse_decimal_i64(text)) {
        // Negative decimals keep their low 32 two's-complement bits, so -1 becomes 0xFFFFFFFF.
        v = static_cast<uint32_t>(static_cast<uint64_t>(*decimal));
    }
    if (!v) return std::nullopt;
    // Input is 0xAABBGGRR with ASS alpha, where 0 means opaque. For example "&H80FFFFFF&" gives
    // red, green and blue of 0xFF and alpha 255 - 0x80 = 0x7F, so 0xFFFFFF7F.
    const uint32_t red = *v & 0xFF, green = (*v >> 8) & 0xFF, blue = (*v >> 16) & 0xFF;
    const uint32_t alpha = 255 - (*v >> 24);
    return (red << 24) | (green << 16) | (blue << 8) | alpha;
}

// The comparison is exact and case-sensitive. The list must not be empty, because the fallback is
// its first style.
const AssStyle& find_style(const std::vector<AssStyle>& styles, std::string_view name) {
    name = utf8::trim(name);
    while (name.starts_with('*')) name.remove_prefix(1);
    for (const AssStyle& style : styles) {
        if (style.name == name) return style;
    }
    return styles.front();
}

uint8_t legacy_alignment(int32_t value) {
    // The low two bits choose the column. Values 5..7 are the top row, 9..11 the middle row, and
    // all others the bottom row. For example 6 has low bits 2 and is in the top row, so it gives 7
    // + 1 = 8.
    static constexpr uint8_t column[4] = {1, 0, 1, 2};  // centre, left, centre, right
    const auto low = static_cast<uint32_t>(value) & 3;
    const uint8_t row = value >= 5 && value <= 7 ? 7 : value >= 9 && value <= 11 ? 4 : 1;
    return static_cast<uint8_t>(row + column[low]);
}

}  // namespace slx::ass
