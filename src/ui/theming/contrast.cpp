/*
 * Checks a theme's text, accent and focus-ring colours against their page or surface backgrounds
 * and replaces any that fall below a contrast minimum. fix_contrast first tints identical page and
 * surface colours apart, then runs the checks table in order. Each failing foreground gets
 * readable_replacement, which tries readable_step's ten mixes toward white or black, then the
 * field's default ThemeColors value, then pure white or black. Last, the button label colour may
 * flip to a dark shade on the main accent. Every change appends one notice.
 */
#include "ui/theming/contrast.hpp"

#include "ui/color.hpp"
#include "ui/theming/mix.hpp"

namespace slx::theme {

namespace {

// One table row. The member pointers pick which ThemeColors fields to compare, so the same row
// reads and writes any instance.
struct Check {
    Rgba ThemeColors::*foreground;
    Rgba ThemeColors::*background;
    float minimum;
    const char* label;
};

// Rows run in this order and each failing row appends its notice in turn, so the notices follow
// this order.
constexpr Check checks[] = {
    {&ThemeColors::text_strong, &ThemeColors::ink_900, 4.5f, "text on the page"},
    {&ThemeColors::text_body, &ThemeColors::ink_800, 4.5f, "body text on surfaces"},
    {&ThemeColors::text_muted, &ThemeColors::ink_800, 4.5f, "secondary text"},
    {&ThemeColors::text_dim, &ThemeColors::ink_800, 3.0f, "dim text"},
    {&ThemeColors::text_disabled, &ThemeColors::ink_800, 2.0f, "disabled text"},
    {&ThemeColors::magenta_500, &ThemeColors::ink_900, 3.0f, "the main accent"},
    {&ThemeColors::cyan_500, &ThemeColors::ink_800, 3.0f, "the second accent"},
    {&ThemeColors::violet_400, &ThemeColors::ink_800, 3.0f, "the third accent"},
    {&ThemeColors::focus_ring, &ThemeColors::ink_900, 3.0f, "the focus ring"},
};

constexpr Rgba opaque_white{255, 255, 255, 255};
constexpr Rgba opaque_black{0, 0, 0, 255};
constexpr Rgba label_on_light_accent{0x0C, 0x0C, 0x10, 255};

constexpr float unchecked_minimum = 3.0f;

// The first step that reaches the minimum, else the built-in colour when it
// does, else the target itself.
Rgba readable_replacement(const Check& check, Rgba foreground, Rgba background, bool dark) {
    if (const auto step = readable_step(foreground, background, check.minimum, dark)) return *step;
    // The default-constructed value of the same field, tested against the theme's current
    // background rather than the default one.
    const Rgba built_in = ThemeColors{}.*check.foreground;
    if (color::contrast_ratio(built_in, background) >= check.minimum) return built_in;
    return dark ? opaque_white : opaque_black;
}

}  // namespace

float readable_minimum(ColorKey key) {
    // Looks the key's member pointer up in color_fields, then matches it against the rows'
    // foregrounds; a field that is no row's foreground falls through to 3.0.
    const auto field = color_fields[size_t(key)];
    for (const Check& check : checks)
        if (check.foreground == field) return check.minimum;
    return unchecked_minimum;
}

std::optional<Rgba> readable_step(Rgba foreground, Rgba background, float minimum, bool dark) {
    const Rgba target = dark ? opaque_white : opaque_black;
    // Steps 0.1 to 1.0 of the way to the target. For example, grey 0x64 toward white at step 2
    // gives 100 + 0.2 × 155 = 131, which is 0x83, as the tests expect. Step 10 is the target
    // itself.
    for (int i = 1; i <= 10; ++i) {
        const Rgba candidate = mix(foreground, target, float(i) * 0.1f);
        if (color::contrast_ratio(candidate, background) >= minimum) return candidate;
    }
    return std::nullopt;
}

void fix_contrast(ThemeColors& colors, bool dark, std::vector<std::string>& notices) {
    // Equality covers all four channels, and the tints are taken toward text_strong before the
    // checks below may change it.
    if (colors.ink_900 == colors.ink_800) {
        colors.ink_800 = mix(colors.ink_900, colors.text_strong, 0.05f);
        colors.ink_700 = mix(colors.ink_900, colors.text_strong, 0.09f);
        notices.emplace_back("The page and surface colors were the same, so surfaces were tinted apart.");
    }
    for (const Check& check : checks) {
        const Rgba background = colors.*check.background;
        const Rgba foreground = colors.*check.foreground;
        if (color::contrast_ratio(foreground, background) >= check.minimum) continue;
        const Rgba replacement = readable_replacement(check, foreground, background, dark);
        colors.*check.foreground = replacement;
        notices.push_back(std::string("Adjusted ") + check.label + " to " + hex_text(replacement) +
                          " so it stays readable.");
    }
    // The field named white holds the button label colour. It is measured against the accent as
    // the checks above left it, and swapped only when the opposite shade raises the ratio.
    const float label_ratio = color::contrast_ratio(colors.white, colors.magenta_500);
    if (label_ratio < 3.0f) {
        const Rgba opposite = dark ? label_on_light_accent : opaque_white;
        if (color::contrast_ratio(opposite, colors.magenta_500) > label_ratio) {
            colors.white = opposite;
            notices.emplace_back("Button labels switched to the opposite shade for contrast on the main accent.");
        }
    }
}

}  // namespace slx::theme
