#pragma once

// The 37 named colours every theme carries, in their fixed order, with the
// built-in defaults. The last nine are three three-stop gradients whose keys
// are a family word and the stop index.

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "ui/rgba.hpp"

namespace slx {

struct ThemeColors {
    Rgba ink_900{0x07, 0x06, 0x0D, 0xFF};
    Rgba ink_850{0x0C, 0x0A, 0x16, 0xFF};
    Rgba ink_800{0x12, 0x0C, 0x1F, 0xFF};
    Rgba ink_700{0x1B, 0x12, 0x30, 0xFF};
    Rgba ink_600{0x26, 0x1A, 0x42, 0xFF};
    Rgba ink_500{0x34, 0x23, 0x57, 0xFF};
    Rgba magenta_700{0xB3, 0x00, 0x8F, 0xFF};
    Rgba magenta_500{0xFF, 0x2B, 0xD6, 0xFF};
    Rgba magenta_400{0xFF, 0x5C, 0xE0, 0xFF};
    Rgba cyan_600{0x00, 0xBF, 0xE0, 0xFF};
    Rgba cyan_500{0x19, 0xE3, 0xFF, 0xFF};
    Rgba cyan_400{0x66, 0xEF, 0xFF, 0xFF};
    Rgba violet_600{0x7A, 0x27, 0xE6, 0xFF};
    Rgba violet_500{0x9D, 0x4E, 0xFF, 0xFF};
    Rgba violet_400{0xBD, 0x83, 0xFF, 0xFF};
    Rgba lime_500{0x4D, 0xFF, 0x5A, 0xFF};
    Rgba white{0xFF, 0xFF, 0xFF, 0xFF};
    Rgba pink_white{0xFF, 0xEF, 0xFB, 0xFF};
    Rgba text_strong{0xFF, 0xFF, 0xFF, 0xFF};
    Rgba text_body{0xFF, 0xEF, 0xFB, 0xFF};
    Rgba text_muted{0xC9, 0xBD, 0xDA, 0xFF};
    Rgba text_dim{0x9A, 0x8C, 0xB0, 0xFF};
    Rgba text_disabled{0x6D, 0x60, 0x88, 0xFF};
    Rgba border_subtle{0xFF, 0xFF, 0xFF, 0x14};
    Rgba focus_ring{0x19, 0xE3, 0xFF, 0xFF};
    Rgba warning{0xFF, 0xC2, 0x4D, 0xFF};
    Rgba danger{0xFF, 0x4D, 0x6D, 0xFF};
    Rgba bg_page{0x07, 0x06, 0x0D, 0xFF};
    Rgba moonflax0{0xFF, 0x2B, 0xD6, 0xFF};
    Rgba moonflax1{0x9D, 0x4E, 0xFF, 0xFF};
    Rgba moonflax2{0x19, 0xE3, 0xFF, 0xFF};
    Rgba moonflax_v0{0x19, 0xE3, 0xFF, 0xFF};
    Rgba moonflax_v1{0x9D, 0x4E, 0xFF, 0xFF};
    Rgba moonflax_v2{0xFF, 0x2B, 0xD6, 0xFF};
    Rgba night0{0x2A, 0x0F, 0x4A, 0xFF};
    Rgba night1{0x12, 0x0C, 0x1F, 0xFF};
    Rgba night2{0x07, 0x06, 0x0D, 0xFF};

    static constexpr size_t count = 37;

    // (key, colour) in field order.
    std::array<std::pair<std::string_view, Rgba>, count> entries() const;

    // Sets the field the key names: one of the 28 single keys, or a family
    // word ("moonflax", "moonflax_v", "night") followed by the stop index as
    // an unsigned decimal 0..2 ("night02", "night+2"). False, and nothing
    // changed, for any other key.
    bool set_by_key(std::string_view key, Rgba color);

    bool operator==(const ThemeColors&) const = default;
};

// The keys of the live palette, in field order.
enum class ColorKey : uint8_t {
    ink_900,
    ink_850,
    ink_800,
    ink_700,
    ink_600,
    ink_500,
    magenta_700,
    magenta_500,
    magenta_400,
    cyan_600,
    cyan_500,
    cyan_400,
    violet_600,
    violet_500,
    violet_400,
    lime_500,
    white,
    pink_white,
    text_strong,
    text_body,
    text_muted,
    text_dim,
    text_disabled,
    border_subtle,
    focus_ring,
    warning,
    danger,
    bg_page,
    moonflax0,
    moonflax1,
    moonflax2,
    moonflax_v0,
    moonflax_v1,
    moonflax_v2,
    night0,
    night1,
    night2,
};

namespace theme {

// The field of each key, and its key text, in field order.
extern const std::array<Rgba ThemeColors::*, ThemeColors::count> color_fields;
extern const std::array<std::string_view, ThemeColors::count> color_keys;

}  // namespace theme
}  // namespace slx
