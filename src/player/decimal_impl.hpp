#pragma once

// Whole numbers in settings and list files. A number is the whole text: an
// optional sign and decimal digits (a "-" only for signed types), nothing
// around it, and inside the type's range.

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>
#include <type_traits>

#include "core/ascii.hpp"

namespace slx::decimal {

template <std::integral T>
std::optional<T> parse_int(std::string_view text) {
    const bool plus = text.starts_with('+');
    if (plus) text.remove_prefix(1);
    const size_t first_digit = !plus && text.starts_with('-') ? 1 : 0;
    if (first_digit == 1 && !std::is_signed_v<T>) return std::nullopt;
    // A sign alone, or two signs, is not a number.
    if (text.size() <= first_digit || !ascii::is_digit(text[first_digit])) return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace slx::decimal
