/*
 * Reads and writes the desktop's stored window geometry and library-folder list as plain text.
 * Window text must be valid UTF-8, and its first three white-space separated tokens give the
 * width, the height and a maximized flag, with both sizes range-checked. The roots text holds one
 * path per line and is read as raw bytes without any UTF-8 check. roots_text writes only paths
 * that parse_roots reads back unchanged.
 */
#include "desktop/stored_items.hpp"

#include "core/utf8.hpp"
#include "player/decimal_impl.hpp"

namespace slx::desktop {
namespace {

// The first `count` tokens of the text, split at Unicode white space.
std::vector<std::string_view> leading_tokens(std::string_view text, size_t count) {
    std::vector<std::string_view> tokens;
    size_t pos = 0;
    size_t start = std::string_view::npos;
    // Scanning stops once count tokens are found, so any tail after them is never decoded.
    while (pos < text.size() && tokens.size() < count) {
        // at keeps the start of the code point, because utf8::next moves pos past it.
        const size_t at = pos;
        const bool space = utf8::is_white_space(utf8::next(text, pos));
        if (space && start != std::string_view::npos) {
            tokens.push_back(text.substr(start, at - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = at;
        }
    }
    // A token that runs to the end of the text has no closing space and is added here.
    if (start != std::string_view::npos && tokens.size() < count) tokens.push_back(text.substr(start));
    return tokens;
}

}  // namespace

std::optional<StoredWindow> parse_stored_window(std::span<const uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Invalid UTF-8 anywhere rejects the whole text, even past the third token.
    if (!utf8::is_valid(text)) return std::nullopt;
    const auto tokens = leading_tokens(text, 3);
    if (tokens.size() < 3) return std::nullopt;
    const auto width = decimal::parse_int<uint32_t>(tokens[0]);
    const auto height = decimal::parse_int<uint32_t>(tokens[1]);
    // Unparsable or out-of-range sizes give none.
    if (!width || !height || *width < 160 || *width > 16384 || *height < 90 || *height > 16384) return std::nullopt;
    // The flag is true only for exactly "1", so "2" reads as not maximized.
    return StoredWindow{*width, *height, tokens[2] == "1"};
}

std::string stored_window_text(const StoredWindow& window) {
    return std::to_string(window.width) + ' ' + std::to_string(window.height) + (window.maximized ? " 1" : " 0");
}

std::vector<std::string> parse_roots(std::span<const uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<std::string> paths;
    size_t start = 0;
    // The <= lets a last line with no line feed still be read. After a trailing line feed, start
    // equals the size and yields one empty line, which is skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Only one carriage return is dropped, so "/x\r\r" keeps one.
        if (line.ends_with('\r')) line.remove_suffix(1);
        // No path holds a NUL byte.
        if (!line.empty() && line.find('\0') == std::string_view::npos) paths.emplace_back(line);
        start = end + 1;
    }
    return paths;
}

std::string roots_text(const std::map<std::string, std::string>& roots) {
    std::string text;
    for (const auto& [key, path] : roots) {
        // Skips anything parse_roots would split, trim or drop: an embedded line feed, a trailing
        // carriage return, or an empty path.
        if (path.empty() || path.find('\n') != std::string::npos || path.ends_with('\r')) continue;
        if (!text.empty()) text += '\n';
        text += path;
    }
    return text;
}

}  // namespace slx::desktop
