#pragma once

// Small text helpers the subtitle readers share.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace slx::subs {

// Bytes viewed as text, unchecked.
inline std::string_view as_text(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A decimal integer with an optional "+" or "-", in the signed 64-bit range.
std::optional<int64_t> parse_decimal_i64(std::string_view text);

// An unsigned 32-bit hexadecimal number: an optional "+", then one or more digits.
std::optional<uint32_t> parse_hex_u32(std::string_view text);

// `text` cut at every `sep`; the last piece counts even when empty.
std::vector<std::string_view> split(std::string_view text, char sep);

// At most `max_pieces` pieces cut at `sep`; the last keeps any further separators.
std::vector<std::string_view> split_n(std::string_view text, char sep, size_t max_pieces);

// `text` without any number of leading U+FEFF characters.
std::string_view skip_byte_order_marks(std::string_view text);

// `text` without leading Unicode white space.
std::string_view trim_start(std::string_view text);

// The text's lines: cut at line feeds, a carriage return before a line feed
// removed, the piece after the last line feed kept.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace slx::subs
