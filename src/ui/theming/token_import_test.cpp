/*
 * Runs import_tokens end to end on inline sheets and a fixture file. The tests check which token
 * fills each palette colour, the colors_found count, the radius scale, the typeface note and the
 * two error kinds. Table-driven tests loop over cases, streaming the sheet text into each failure
 * message. One test builds a deep var() fan-out, and another randomly mutates seed sheets and
 * checks that any import that succeeds still yields a radius in range and a theme that survives a
 * text round trip.
 */
#include "ui/theming/token_import.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <random>

#include "testing/core_support.hpp"
#include "ui/theming/css.hpp"

namespace slx {
namespace {

// The low byte of each shift is kept, so 0x123456 gives {0x12, 0x34, 0x56, 255}.
constexpr Rgba opaque_color(uint32_t rgb) { return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255}; }

// Uses the fixed name "Test"; the test that checks the name calls import_tokens directly.
std::expected<Theme, TokenImportError> import(std::vector<std::string> sheets) {
    return theme::import_tokens(sheets, "Test");
}

std::string tokens_css() {
    const auto bytes = test::read_testdata("themes/tokens.css");
    return std::string(bytes.begin(), bytes.end());
}

const std::string tinted_surface_notice = "The page and surface colors were the same, so surfaces were tinted apart.";

TEST(TokenImport, CommonDesignTokenSheet) {
    const std::string sheet = tokens_css();
    // The sheet's @import of fonts.css is reported by the parser, but the import does not follow
    // it.
    EXPECT_EQ(css::parse_style_sheet(sheet).imports, std::vector<std::string>{"fonts.css"});

    const auto theme = theme::import_tokens(std::vector<std::string>{sheet}, "Pasted theme");
    ASSERT_TRUE(theme);
    const ThemeColors& c = theme->colors;
    // The bare HSL triples are the well-known hex colours of this palette.
    for (const Rgba ThemeColors::*field :
         {&ThemeColors::ink_900, &ThemeColors::bg_page, &ThemeColors::night2, &ThemeColors::night1})
        EXPECT_EQ(c.*field, opaque_color(0x020817));
    EXPECT_EQ(c.text_strong, opaque_color(0xF8FAFC));
    EXPECT_EQ(c.magenta_500, opaque_color(0x3B82F6));
    EXPECT_EQ(c.moonflax0, opaque_color(0x3B82F6));
    EXPECT_EQ(c.focus_ring, opaque_color(0x3B82F6));  // through the dark --primary
    EXPECT_EQ(c.ink_500, opaque_color(0x1E293B));
    EXPECT_EQ(c.text_muted, opaque_color(0x94A3B8));
    EXPECT_EQ(c.danger, opaque_color(0x7F1D1D));
    // Nine roles are found in the fixture; every other palette colour is derived.
    EXPECT_EQ(theme->colors_found, 9u);
    EXPECT_EQ(theme->radius, 8.0f / 14.0f);
    EXPECT_EQ(theme->name, "Pasted theme");
    EXPECT_EQ(theme->note,
              "Typeface Inter: Solvane keeps its own faces (Space Grotesk and JetBrains Mono); a link cannot bring a "
              "font.");
    EXPECT_EQ(theme->adjustments, std::vector<std::string>{tinted_surface_notice});

    // In the text form the radius is written rounded, so it reads back as 0.571 rather than 8/14.
    // Adjustment notes are not carried through.
    const auto read = Theme::parse_text(theme->to_text());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->colors, theme->colors);
    EXPECT_EQ(read->radius, 0.571f);
    EXPECT_TRUE(read->adjustments.empty());
}

TEST(TokenImport, Failures) {
    struct Case {
        std::vector<std::string> sheets;
        TokenImportError error;
    };
    // The cases in order: no sheets at all; rules without a usable custom property; only a length;
    // only colours under ".light"; a background that is not a colour, next to a surface; and a
    // reference that cannot resolve.
    const Case cases[] = {
        {{}, TokenImportError::NoTokens},
        {{"body { color: red } a { --x: 1 }", ""}, TokenImportError::NoTokens},
        {{":root { --radius: 8px }"}, TokenImportError::NoUsableColors},
        {{".light { --background: #fff; --foreground: #000 }"}, TokenImportError::NoUsableColors},
        {{":root { --background: wide; --surface: #000 }"}, TokenImportError::NoUsableColors},
        {{":root { --background: var(--missing) }"}, TokenImportError::NoUsableColors},
    };
    for (const Case& c : cases) {
        const auto theme = import(c.sheets);
        ASSERT_FALSE(theme);
        EXPECT_EQ(theme.error(), c.error);
    }
}

TEST(TokenImport, NamesAndValues) {
    struct Case {
        std::string sheet;
        Rgba ThemeColors::*field;
        Rgba expected;
        uint32_t found;
    };
    // The first two cases show key collisions: "--color-primary" and "--Primary" both normalise to
    // "primary", and the later "--primary" wins. "#FF000080" flattens over black to 0x800000.
    // "--color-" keeps its prefix, so only the background is found. "--text-secondary" fills both
    // body and muted, making three roles with the background.
    const Case cases[] = {
        {":root { --color-primary: #010101; --primary: #FF2BD6 }", &ThemeColors::magenta_500, opaque_color(0xFF2BD6),
         1},
        {":root { --Primary: #010101; --primary: #FF2BD6 }", &ThemeColors::magenta_500, opaque_color(0xFF2BD6), 1},
        {":root { --Color-BG-Page: #102030 }", &ThemeColors::bg_page, opaque_color(0x102030), 1},
        {":root { --colour-text: #EEEEEE }", &ThemeColors::text_strong, opaque_color(0xEEEEEE), 1},
        {":root { --c-primary: #FF2BD6 }", &ThemeColors::moonflax_v2, opaque_color(0xFF2BD6), 1},
        {":root { ----clr-accent: #FF2BD6 }", &ThemeColors::magenta_500, opaque_color(0xFF2BD6), 1},
        {":root { --bg: #FF000080 }", &ThemeColors::ink_900, opaque_color(0x800000), 1},
        {":root { --bg: #000; --fg: #fff } @media (prefers-color-scheme: dark) { :root { --fg: #eee } }",
         &ThemeColors::text_strong, opaque_color(0xEEEEEE), 2},
        {":root { --background: #111; --text-secondary: #ccc }", &ThemeColors::text_body, opaque_color(0xCCCCCC), 3},
        {":root { --background: #111; --text-secondary: #ccc }", &ThemeColors::text_muted, opaque_color(0xCCCCCC), 3},
        {":root { --background: hsl(0 0% 0%); --ring: var(--accent, #19E3FF) }", &ThemeColors::focus_ring,
         opaque_color(0x19E3FF), 2},
        {":root { --color-: #fff; --background: #000 }", &ThemeColors::ink_900, opaque_color(0), 1},
        // A number beyond the float range is clamped, not a reason to drop the token.
        {":root { --bg: rgb(1e39 0 0) }", &ThemeColors::ink_900, opaque_color(0xFF0000), 1},
    };
    for (const Case& c : cases) {
        const auto theme = import({c.sheet});
        ASSERT_TRUE(theme) << c.sheet;
        EXPECT_EQ(theme->colors.*c.field, c.expected) << c.sheet;
        EXPECT_EQ(theme->colors_found, c.found) << c.sheet;
    }
}

TEST(TokenImport, RadiusTokens) {
    struct Case {
        std::string declarations;
        float radius;
    };
    // Sizes scale by 1/14 and clamp to [0, 2]. Unitless "12", "nanpx" and "infpx" are rejected and
    // leave the default of 1. Saturated exponents land on the clamp bounds. "--radius: 12" is
    // rejected, so "--radius-md: 7px" supplies 0.5.
    const Case cases[] = {
        {"--radius: 0.5rem", 8.0f / 14.0f},
        {"--radius: 1em", 16.0f / 14.0f},
        {"--radius: 28px", 2.0f},
        {"--radius: 40px", 2.0f},
        {"--radius: 0", 0.0f},
        {"--radius: -3px", 0.0f},
        {"--radius: 12", 1.0f},
        {"--radius: nanpx", 1.0f},
        {"--radius: infpx", 1.0f},
        {"--radius: 1e999px", 2.0f},
        {"--radius: 1e999rem", 2.0f},
        {"--radius: -1e999rem", 0.0f},
        {"--radius: 12; --radius-md: 7px", 0.5f},
        {"--border-radius: 7px; --radius: 14px", 1.0f},
        {"--rounded: 7 px", 0.5f},
    };
    for (const Case& c : cases) {
        const auto theme = import({":root { --background: #000; " + c.declarations + " }"});
        ASSERT_TRUE(theme) << c.declarations;
        EXPECT_EQ(theme->radius, c.radius) << c.declarations;
        // A "0" or negative radius must come out as +0.0, not -0.0.
        EXPECT_FALSE(std::signbit(theme->radius)) << c.declarations;
    }
}

TEST(TokenImport, TypefaceNote) {
    struct Case {
        std::string declarations;
        std::string family;  // empty: no note
    };
    // An empty family means no note is expected: Space Grotesk, a generic family, size and weight
    // tokens, and an empty quoted name all stay silent.
    const Case cases[] = {
        {"--font-sans: 'Inter', system-ui, sans-serif", "Inter"},
        {"--font-sans: 'Space Grotesk Variable', sans-serif", ""},
        {"--font-body: Sans-Serif", ""},
        {"--font-size: 16px; --font-weight: Bold", ""},
        {"--font-display: \"Playfair Display\"; --font-ui: Roboto", "Roboto"},
        {"--font-family: ''", ""},
    };
    for (const Case& c : cases) {
        const auto theme = import({":root { --background: #000; " + c.declarations + " }"});
        ASSERT_TRUE(theme) << c.declarations;
        if (c.family.empty()) {
            EXPECT_EQ(theme->note, "") << c.declarations;
        } else {
            EXPECT_EQ(theme->note, "Typeface " + c.family +
                                       ": Solvane keeps its own faces (Space Grotesk and JetBrains Mono); a link "
                                       "cannot bring a font.");
        }
    }
}

TEST(TokenImport, FindRoleFlattensOverBlack) {
    // Alpha 128 flattens 255,128,0 to 128,64,0, which is 0x804000. "missing" is skipped, and "b"
    // is never reached while "a" is present.
    const theme::ColorTokens tokens = {{"a", Rgba{255, 128, 0, 128}}, {"b", opaque_color(0x123456)}};
    const std::string_view names[] = {"missing", "a", "b"};
    EXPECT_EQ(theme::find_role(tokens, names), opaque_color(0x804000));
    const std::string_view only_b[] = {"b"};
    EXPECT_EQ(theme::find_role(tokens, only_b), opaque_color(0x123456));
    // An empty name list finds nothing.
    EXPECT_EQ(theme::find_role(tokens, {}), std::nullopt);
}

// References that fan out eight ways nine levels deep, padded to `size`
// bytes with more properties that use them.
std::string fan_out_sheet(size_t size) {
    // --primary depends on the chain, while background and foreground give the two roles that are
    // found.
    std::string sheet = ":root { --background: #000; --foreground: #fff; --primary: var(--f0); ";
    for (int i = 0; i < 9; ++i) {
        sheet += "--f" + std::to_string(i) + ":";
        // Each of --f0..--f8 references the next level eight times with an empty fallback, so a
        // naive expansion of --f0 would reach 8^9 leaves ending at the undefined --f9.
        for (int k = 0; k < 8; ++k) sheet += " var(--f" + std::to_string(i + 1) + ",)";
        sheet += "; ";
    }
    while (sheet.size() < size) sheet += "--pad" + std::to_string(sheet.size()) + ": var(--f0); ";
    return sheet + "}";
}

TEST(TokenImport, FanOutResolvesToNothingButTheImportSucceeds) {
    const std::string sheet = fan_out_sheet(4096);
    ASSERT_GE(sheet.size(), 4096u);
    const auto theme = import({sheet});
    ASSERT_TRUE(theme);
    // Only background and foreground count. magenta_500 keeps 0xFF2BD6, the value the palette
    // takes when no accent token is found.
    EXPECT_EQ(theme->colors_found, 2u);  // --primary resolved to nothing
    EXPECT_EQ(theme->colors.magenta_500, opaque_color(0xFF2BD6));
}

TEST(TokenImport, SeededMutationsNeverHarm) {
    const std::vector<std::string> seeds = {
        tokens_css(), fan_out_sheet(0),
        "@media (prefers-color-scheme: dark) { @layer x { [data-theme='dark'] { --bg: var(--a, #000) } } }",
        ":root{--a:var(--b);--b:var(--a);--c:'x;y}';--font-sans:\"A\"}/* c */@import url(z.css);"};
    // The alphabet includes an embedded NUL and high bytes. sizeof minus one drops only the
    // literal's terminating NUL, because the string is built with an explicit length.
    static constexpr char alphabet_bytes[] = "{}();:,'\"/*@-!\\ \n\0\xff\x80vaR()#0%";
    const std::string alphabet(alphabet_bytes, sizeof alphabet_bytes - 1);
    // A fixed seed makes every run apply the same mutations.
    std::mt19937 rng(24);
    for (int round = 0; round < 400; ++round) {
        std::string text = seeds[size_t(round) % seeds.size()];
        // Each round applies one to eight edits: replace a byte, erase up to 16 bytes, or insert a
        // copy of up to 64 bytes taken from elsewhere in the text.
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = rng() % text.size();
            switch (rng() % 3) {
                case 0: text[at] = alphabet[rng() % alphabet.size()]; break;
                case 1: text.erase(at, 1 + rng() % 16); break;
                default: text.insert(at, text.substr(rng() % text.size(), rng() % 64)); break;
            }
        }
        // Passing the text twice makes every property be defined again by a second sheet.
        const auto theme = import({text, text});
        // A failed import is acceptable. A successful one must keep the radius in [0, 2] and
        // survive a text round trip.
        if (theme) {
            EXPECT_GE(theme->radius, 0.0f);
            EXPECT_LE(theme->radius, 2.0f);
            EXPECT_TRUE(Theme::parse_text(theme->to_text()));
        }
    }
}

}  // namespace
}  // namespace slx
