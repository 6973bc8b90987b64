/*
 * Text helpers for the subtitle readers: number parsing that must consume the whole string,
 * cutting text into pieces or lines, and skipping byte order marks and leading Unicode white
 * space.
 */
#include "subs/text_scan.hpp"

#include <charconv>

#include "core/utf8.hpp"

namespace slx::subs {

std::optional<int64_t> parse_decimal_i64(std::string_view text) {
    // from_chars takes a "-" itself but no "+".
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // Trailing characters, an empty string and out-of-range values all fail here.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<uint32_t> parse_hex_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // After one optional '+', an empty number or a second sign such as "++" or "+-" is refused.
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> split(std::string_view text, char sep) { return split_n(text, sep, SIZE_MAX); }

std::vector<std::string_view> split_n(std::string_view text, char sep, size_t max_pieces) {
    std::vector<std::string_view> pieces;
    // The loop stops one piece short of max_pieces so the final push adds the remainder uncut:
    // with max_pieces 2, "a:b:c" gives "a" and "b:c"; with 0 or 1 no cut is made.
    while (pieces.size() + 1 < max_pieces) {
        const size_t at = text.find(sep);
        if (at == std::string_view::npos) break;
        pieces.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    pieces.push_back(text);
    return pieces;
}

std::string_view skip_byte_order_marks(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    while (text.starts_with(bom)) text.remove_prefix(bom.size());
    return text;
}

std::string_view trim_start(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t pos = start;
        // utf8::next advances pos past a whole character, so multi-byte spaces are skipped at once
        // and start only moves past white space.
        if (!utf8::is_white_space(utf8::next(text, pos))) break;
        start = pos;
    }
    return text.substr(start);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines = split(text, '\n');
    // Only pieces that a line feed followed lose a trailing '\r'; the last piece keeps it.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].ends_with('\r')) lines[i].remove_suffix(1);
    }
    return lines;
}

}  // namespace slx::subs
