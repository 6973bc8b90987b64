/*
 * Tests the style-sheet reader and var() resolution through tables of inputs and expected maps,
 * import lists or results. These cover scheme sorting, at-rule nesting depth, comment and
 * "!important" stripping, the dark overlay, and the depth, fan-out and per-import limits.
 */
#include "ui/theming/css.hpp"

#include <gtest/gtest.h>

namespace slx {
namespace {

TEST(StyleSheetReader, SortsPropertiesBySchemeAndReadsImports) {
    struct Case {
        std::string_view sheet;
        PropertyMap base = {};
        PropertyMap dark = {};
        PropertyMap light = {};
        std::vector<std::string> imports = {};
    };
    // Notable rows: "@MEDIA" is skipped because at-rule names are case-sensitive, a bare "html"
    // inside dark media lands in the dark map, semicolons inside quotes or url() stay in values,
    // and an unclosed quote or "(" swallows the rest of the block.
    const Case cases[] = {
        {":root { --bg: #101010; --fg: #fafafa } :root { --bg: #202020 }", {{"--bg", "#202020"}, {"--fg", "#fafafa"}}},
        {"@media (prefers-color-scheme: dark) { :root { --bg: #000 } }", {}, {{"--bg", "#000"}}},
        {"@media (prefers-color-scheme: light) { :root { --bg: #fff } }", {}, {}, {{"--bg", "#fff"}}},
        {"@media print { :root { --bg: #000 } }", {{"--bg", "#000"}}},
        {"@MEDIA (prefers-color-scheme: dark) { :root { --bg: #000 } }", {}},
        {"@media (PREFERS-COLOR-SCHEME: DARK) { :root { --bg: #000 } }", {}, {{"--bg", "#000"}}},
        {"@layer base { @supports (color: red) { :root { --bg: #000 } } }", {{"--bg", "#000"}}},
        {"@media (prefers-color-scheme: dark) { .light { --bg: #fff } html { --fg: #000 } }",
         {},
         {{"--fg", "#000"}},
         {{"--bg", "#fff"}}},
        {"[data-theme='dark'] { --bg: #000 }", {}, {{"--bg", "#000"}}},
        {".dark { --bg: #000 }", {}, {{"--bg", "#000"}}},
        {"html.night { --bg: #000 }", {}, {{"--bg", "#000"}}},
        {":root[data-mode=dark] { --bg: #000 }", {}, {{"--bg", "#000"}}},
        {"body.light-mode { --bg: #fff }", {}, {}, {{"--bg", "#fff"}}},
        {":root, .dark { --bg: #000 }", {{"--bg", "#000"}}},
        {".light, .dark { --bg: #000 }", {}, {{"--bg", "#000"}}},
        {"html.dark, .btn { --bg: #000 }", {}, {{"--bg", "#000"}}},
        {"* { --a: 1 } :host { --b: 2 } BODY { --c: 3 }", {{"--a", "1"}, {"--b", "2"}, {"--c", "3"}}},
        {"button { --bg: red } a { color: red } :host(.dark) { --x: 1 } .btn { --y: 2 } [data-x] { --z: 3 }", {}},
        {":root { --BG: 1; --bg: 2; color: red; --empty: ; nocolon; --x: 1 !important; --y: a:b }",
         {{"--BG", "1"}, {"--bg", "2"}, {"--x", "1"}, {"--y", "a:b"}}},
        {":root { --q: 'a;b}'; --u: url(a;b); --n: 1 }", {{"--n", "1"}, {"--q", "'a;b}'"}, {"--u", "url(a;b)"}}},
        {"@font-face { --bg: #000 } @keyframes k { :root { --bg: #000 } } @ { :root { --bg: 1 } }", {}},
        {"@import url('theme.css') screen; @import 'a.css'; @import; @import \"b.css\" print; :root{--a:1}",
         {{"--a", "1"}},
         {},
         {},
         {"theme.css", "a.css", "b.css"}},
        {"@import url(noclose", {}, {}, {}, {"noclose"}},
        {"@importx y; @IMPORT z;", {}, {}, {}, {"x"}},
        {"/* :root { --bg: red } */ :root { --fg: 1 }", {{"--fg", "1"}}},
        {":root { --fg: 1 } /* :root { --bg: red }", {{"--fg", "1"}}},
        {":root { --a: 1", {{"--a", "1"}}},
        {":root { --a: 'unclosed; --b: 2 }", {{"--a", "'unclosed; --b: 2 }"}}},
        {":root { --a: fn(1; --b: 2 }", {{"--a", "fn(1; --b: 2"}}},
    };
    // Every case checks all four members, so a property landing in the wrong map fails even when
    // its value is right.
    for (const Case& c : cases) {
        const StyleSheet sheet = css::parse_style_sheet(c.sheet);
        EXPECT_EQ(sheet.base, c.base) << c.sheet;
        EXPECT_EQ(sheet.dark, c.dark) << c.sheet;
        EXPECT_EQ(sheet.light, c.light) << c.sheet;
        EXPECT_EQ(sheet.imports, c.imports) << c.sheet;
    }
}

// Wraps the inner text in "@media screen {" levels, which keep the enclosing scheme and only add
// depth.
std::string nested(int levels, std::string_view inner) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "@media screen {";
    text += inner;
    for (int i = 0; i < levels; ++i) text += "}";
    return text;
}

// With six wrappers ":root" is read by the call at depth 6; with seven the call at depth 7 returns
// at once.
TEST(StyleSheetReader, ReadsSixAtRulesDeepButNotSeven) {
    EXPECT_EQ(css::parse_style_sheet(nested(6, ":root { --a: 1 }")).base.size(), 1u);
    EXPECT_TRUE(css::parse_style_sheet(nested(7, ":root { --a: 1 }")).base.empty());
    // Deep hostile nesting costs time linear in the text.
    EXPECT_TRUE(css::parse_style_sheet(nested(100000, ":root { --a: 1 }")).base.empty());
    // The first "{" opens a block whose close block_end never finds, and the empty prelude names
    // no scheme, so nothing is read.
    EXPECT_TRUE(css::parse_style_sheet(std::string(100000, '{')).base.empty());
}

TEST(StyleSheetReader, StripsCommentsAndImportant) {
    EXPECT_EQ(css::strip_comments("a/**/b"), "ab");
    EXPECT_EQ(css::strip_comments("a/* x */b/* y"), "ab");
    EXPECT_EQ(css::strip_comments("a/*/b"), "a");
    EXPECT_EQ(css::strip_comments("*/a"), "*/a");
    EXPECT_EQ(css::strip_important("red!important!important"), "red");
    EXPECT_EQ(css::strip_important("red ! important"), "red ! important");
}

// The second parse_rules call adds to the same sheet. The light block never reaches
// custom_properties either way.
TEST(StyleSheetReader, DarkPropertiesLayOverBase) {
    StyleSheet sheet;
    css::parse_rules(sheet, ":root { --a: 1; --b: 1 } .dark { --a: 2 } .light { --c: 3 }", Scheme::Base, 0);
    css::parse_rules(sheet, ":root { --d: 4 }", Scheme::Base, 0);
    EXPECT_EQ(sheet.custom_properties(true), (PropertyMap{{"--a", "2"}, {"--b", "1"}, {"--d", "4"}}));
    EXPECT_EQ(sheet.custom_properties(false), (PropertyMap{{"--a", "1"}, {"--b", "1"}, {"--d", "4"}}));
}

// "--self" and the "--x"/"--y" cycle fail on the depth limit, and "--open" fails because its value
// holds an unclosed reference.
TEST(ResolveVar, SubstitutesFallsBackAndFails) {
    const PropertyMap map = {
        {"--a", "var(--b)"}, {"--b", "#123"},     {"--self", "var(--self)"}, {"--c", "red"},
        {"--x", "var(--y)"}, {"--y", "var(--x)"}, {"--open", "var(--c"},
    };
    struct Case {
        std::string_view text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"var(--a)", "#123"},
        {"var(--missing, #fff)", "#fff"},
        {"var(--missing, var(--c))", "red"},
        {"var(--missing,)", ""},
        {"var(--missing)", std::nullopt},
        {"var(--self)", std::nullopt},
        {"var(--x)", std::nullopt},
        {"1px solid var(--c)", "1px solid red"},
        {"  var( --c )  x ", "red  x"},
        {"var(--open)", std::nullopt},
        {"var(--c", std::nullopt},
        {"VAR(--c)", "VAR(--c)"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(css::resolve_var(c.text, map, 0), c.expected) << c.text;
}

TEST(ResolveVar, NestsAtMostTenDeep) {
    PropertyMap map;
    for (int i = 0; i < 12; ++i) map["--p" + std::to_string(i)] = "var(--p" + std::to_string(i + 1) + ")";
    map["--p12"] = "end";
    // From --p3 the chain ends after ten substitutions, from --p2 after eleven.
    EXPECT_EQ(css::resolve_var("var(--p3)", map, 0), "end");
    EXPECT_EQ(css::resolve_var("var(--p2)", map, 0), std::nullopt);
    // A call that starts at depth 11 fails even for text with no reference.
    EXPECT_EQ(css::resolve_var("x", map, 11), std::nullopt);
}

// Properties --{prefix}0 .. --{prefix}{levels - 1}, each referencing the
// next eight times as `reference` spells it; the last level is `end`.
PropertyMap fan_out(std::string_view prefix, int levels, std::string_view reference_tail, std::string_view end) {
    PropertyMap map;
    for (int i = 0; i < levels; ++i) {
        std::string value;
        for (int k = 0; k < 8; ++k)
            value += "var(--" + std::string(prefix) + std::to_string(i + 1) + std::string(reference_tail) + ") ";
        map["--" + std::string(prefix) + std::to_string(i)] = value;
    }
    // With an empty end, the last level references a name that is not defined; a "," tail then
    // makes each of those references an empty fallback.
    if (!end.empty()) map["--" + std::string(prefix) + std::to_string(levels)] = end;
    return map;
}

TEST(ResolveVar, FanOutIsCapped) {
    // Four levels: 8 + 64 + 512 + 4096 substitutions, 4096 bytes of "x ".
    const auto small = css::resolve_var("var(--f0)", fan_out("f", 4, "", "x"), 0);
    ASSERT_TRUE(small);
    // 4096 "x" values joined by single spaces, with trailing spaces trimmed at every level: 4096 ×
    // 2 − 1 = 8191 bytes.
    EXPECT_EQ(small->size(), 4096u * 2 - 1);
    // Nine levels nest within the depth limit but need 8^9 substitutions.
    EXPECT_EQ(css::resolve_var("var(--f0)", fan_out("f", 9, "", "x"), 0), std::nullopt);
    // Empty fallbacks add no output; the substitution cap still stops them.
    EXPECT_EQ(css::resolve_var("var(--g0)", fan_out("g", 9, ",", ""), 0), std::nullopt);
    // Output alone.
    PropertyMap map;
    // 40,000 bytes fits under the 65,536-byte cap; two copies, at 80,000, pass it.
    map["--big"] = std::string(40000, 'b');
    EXPECT_EQ(css::resolve_var("var(--big)", map, 0)->size(), 40000u);
    EXPECT_EQ(css::resolve_var("var(--big)var(--big)", map, 0), std::nullopt);
}

TEST(ResolveVar, OneImportSharesOneBudget) {
    const PropertyMap map = fan_out("f", 4, "", "x");
    size_t spent = 0;
    ASSERT_TRUE(css::resolve_var("var(--f0)", map, 0, &spent));
    // One for the top-level "var(--f0)" plus 8 + 64 + 512 + 4096, which is 4681 in all.
    EXPECT_EQ(spent, 1u + 8 + 64 + 512 + 4096);
    // What is left of the import's budget caps the next resolution below its own cap.
    spent = css::max_import_substitutions - 4680;
    // 4680 left is one short of the 4681 substitutions this sheet needs.
    EXPECT_EQ(css::resolve_var("var(--f0)", map, 0, &spent), std::nullopt);
    spent = css::max_import_substitutions - 4681;
    EXPECT_TRUE(css::resolve_var("var(--f0)", map, 0, &spent));
    // Once it is spent, even one reference resolves to nothing; plain values still read.
    spent = css::max_import_substitutions;
    // With nothing left the limit is zero, so the first reference makes the count 1, which is over
    // it.
    EXPECT_EQ(css::resolve_var("var(--f4)", map, 0, &spent), std::nullopt);
    EXPECT_EQ(css::resolve_var("x", map, 0, &spent), "x");
}

}  // namespace
}  // namespace slx
