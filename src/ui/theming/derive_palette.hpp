#pragma once

// The palette rules: the few role colours a design system defines become
// all 37 theme colours, with lighter and darker accent shades and the
// three gradients, on a page judged dark or light.

#include <optional>

#include "ui/theming/theme_colors.hpp"

namespace slx {

// The colour roles a token import looks for; a present colour is opaque.
struct TokenRoles {
    std::optional<Rgba> page;
    std::optional<Rgba> text;
    std::optional<Rgba> accent;
    std::optional<Rgba> surface;
    std::optional<Rgba> raised;
    std::optional<Rgba> hover;
    std::optional<Rgba> border;
    std::optional<Rgba> body;
    std::optional<Rgba> muted;
    std::optional<Rgba> dim;
    std::optional<Rgba> disabled;
    std::optional<Rgba> second;
    std::optional<Rgba> third;
    std::optional<Rgba> focus;
    std::optional<Rgba> warning;
    std::optional<Rgba> danger;
    std::optional<Rgba> success;
};

namespace theme {

struct DerivedPalette {
    ThemeColors colors;
    bool dark = true;
};

// Fills every missing role from the page, text and accent; the result still
// needs the contrast fix-ups.
DerivedPalette derive_palette(const TokenRoles& roles);

}  // namespace theme
}  // namespace slx
