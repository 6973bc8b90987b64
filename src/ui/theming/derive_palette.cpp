/*
 * Turns a partial set of token roles into a full ThemeColors and a dark flag. The page is chosen
 * first: the given one, else the light page when the given text is dark, else the dark default.
 * The page's lightness then decides which end is contrast and which is shade, and every missing
 * role is mixed from page, text and accent. Accent shades move toward shade for the 700 and 600
 * steps and toward contrast for the 400 steps, and the gradients reuse accent, second and third
 * forward and reversed.
 */
#include "ui/theming/derive_palette.hpp"

#include "ui/color.hpp"
#include "ui/theming/mix.hpp"

namespace slx::theme {

namespace {

constexpr Rgba opaque(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }

constexpr Rgba dark_page = opaque(0x07, 0x06, 0x0D);
constexpr Rgba light_page = opaque(0xFA, 0xFA, 0xFC);
constexpr Rgba fallback_accent = opaque(0xFF, 0x2B, 0xD6);
constexpr Rgba fallback_warning = opaque(0xFF, 0xC2, 0x4D);
constexpr Rgba fallback_danger = opaque(0xFF, 0x4D, 0x6D);
constexpr Rgba fallback_success = opaque(0x4D, 0xFF, 0x5A);
constexpr Rgba label_on_light_page = opaque(0x0C, 0x0C, 0x10);
constexpr Rgba white = opaque(0xFF, 0xFF, 0xFF);
constexpr Rgba black = opaque(0x00, 0x00, 0x00);

}  // namespace

DerivedPalette derive_palette(const TokenRoles& roles) {
    Rgba page = dark_page;
    if (roles.page) {
        page = *roles.page;
    } else if (roles.text && color::oklab_lightness(*roles.text) < 0.5f) {
        page = light_page;
    }
    // parse_text applies the same 0.55 test to ink_900, so a derived palette and its stored text
    // are judged alike.
    const bool dark = color::oklab_lightness(page) < 0.55f;
    const Rgba contrast = dark ? white : black;
    const Rgba shade = dark ? black : white;
    const Rgba text = roles.text.value_or(contrast);

    // With page #FFFFFF and text #111111, each channel is (17-255)*0.05+255 = 243.1, so surface is
    // #F3F3F3. The surface tones move page toward text, and the text tones below move text toward
    // page.
    const Rgba surface = roles.surface.value_or(mix(page, text, 0.05f));
    const Rgba raised = roles.raised.value_or(mix(page, text, 0.09f));
    const Rgba hover = roles.hover.value_or(mix(page, text, 0.14f));
    const Rgba border = roles.border.value_or(mix(page, text, 0.2f));
    const Rgba muted = roles.muted.value_or(mix(text, page, 0.3f));
    const Rgba dim = roles.dim.value_or(mix(text, page, 0.45f));
    const Rgba disabled = roles.disabled.value_or(mix(text, page, 0.62f));
    const Rgba body = roles.body.value_or(text);
    const Rgba accent = roles.accent.value_or(fallback_accent);
    const Rgba second = roles.second.value_or(mix(accent, text, 0.35f));
    const Rgba third = roles.third.value_or(mix(accent, page, 0.25f));

    ThemeColors c;
    c.ink_900 = page;
    c.ink_850 = mix(page, surface, 0.5f);
    c.ink_800 = surface;
    c.ink_700 = raised;
    c.ink_600 = hover;
    c.ink_500 = border;
    // On a light page shade is white, so the 700 step is lighter than the accent: accent #3366FF
    // gives red (255-51)*0.4+51 = 132.6, stored as #85.
    c.magenta_700 = mix(accent, shade, 0.4f);
    c.magenta_500 = accent;
    c.magenta_400 = mix(accent, contrast, 0.28f);
    c.cyan_600 = mix(second, shade, 0.22f);
    c.cyan_500 = second;
    c.cyan_400 = mix(second, contrast, 0.28f);
    c.violet_600 = mix(third, shade, 0.22f);
    c.violet_500 = third;
    c.violet_400 = mix(third, contrast, 0.28f);
    c.lime_500 = roles.success.value_or(fallback_success);
    c.white = dark ? white : label_on_light_page;
    c.pink_white = body;
    c.text_strong = text;
    c.text_body = body;
    c.text_muted = muted;
    c.text_dim = dim;
    c.text_disabled = disabled;
    c.border_subtle = dark ? Rgba{0xFF, 0xFF, 0xFF, 0x14} : Rgba{0x0C, 0x0C, 0x10, 0x14};
    c.focus_ring = roles.focus.value_or(second);
    c.warning = roles.warning.value_or(fallback_warning);
    c.danger = roles.danger.value_or(fallback_danger);
    c.bg_page = page;
    c.moonflax0 = accent;
    c.moonflax1 = third;
    c.moonflax2 = second;
    c.moonflax_v0 = second;
    c.moonflax_v1 = third;
    c.moonflax_v2 = accent;
    c.night0 = mix(page, third, 0.22f);
    c.night1 = surface;
    c.night2 = page;
    return {c, dark};
}

}  // namespace slx::theme
