#pragma once

// A theme: its name, the importer's note and readability notices, the 37
// colours and the corner-radius scale, with the "slx-theme 1" text it is
// stored as.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/theming/theme_colors.hpp"

namespace slx {

struct Theme {
    std::string name;
    std::string note;
    std::vector<std::string> adjustments;
    uint32_t colors_found = 0;
    ThemeColors colors;
    float radius = 1.0f;

    // "Moonflax": the default colours and the radius scale 1.0.
    static Theme builtin();

    // The "slx-theme 1" text: header, name, radius, note and 37 colour lines,
    // each ended by a line feed. Adjustments and the role count are not kept.
    std::string to_text() const;

    // Reads a "slx-theme 1" text and makes it readable with the contrast
    // fix-ups; nothing when it is not an acceptable theme.
    static std::optional<Theme> parse_text(std::string_view text);
};

namespace theme {

// Every line feed and carriage return replaced by one space.
std::string one_line(std::string_view text);

// Installs the theme's 37 colours into the live palette; the radius scale
// is the application's to set.
void install(const Theme& theme);

}  // namespace theme
}  // namespace slx
