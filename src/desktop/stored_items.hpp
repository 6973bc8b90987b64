#pragma once

// The desktop's own stored items: the window geometry ("desktop/window")
// and the library folders ("desktop/roots").

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace slx::desktop {

inline constexpr std::string_view window_key = "desktop/window";
inline constexpr std::string_view roots_key = "desktop/roots";

// A stored window: its inner size in physical pixels and whether it was maximized.
struct StoredWindow {
    uint32_t width = 0;
    uint32_t height = 0;
    bool maximized = false;

    bool operator==(const StoredWindow&) const = default;
};

// UTF-8 text of at least three white-space separated tokens: width 160..16384,
// height 90..16384 (decimal, one optional "+") and "1" when maximized;
// further tokens are ignored. Anything else is none.
std::optional<StoredWindow> parse_stored_window(std::span<const uint8_t> bytes);

// "{width} {height} {1|0}".
std::string stored_window_text(const StoredWindow& window);

// The folder paths of a stored list, as bytes: one a line, a carriage return
// before the line feed dropped, empty lines and lines holding a NUL skipped.
std::vector<std::string> parse_roots(std::span<const uint8_t> bytes);

// The paths in key order joined by line feeds. A path holding a line feed or
// ending in a carriage return would read back as other folders: it is left out.
std::string roots_text(const std::map<std::string, std::string>& roots);

}  // namespace slx::desktop
