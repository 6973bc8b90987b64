// The theme import's text helpers over tables of the cases that tell them
// apart, and the page shapes a hostile or careless site serves.

#include "app/theme_ui.hpp"

#include <gtest/gtest.h>

namespace slx::theme_ui {
namespace {

// Each row pairs a text with whether it is a link, and the rows sit on the edges. White space
// around the text is trimmed, but any inside it (a Unicode one too) refuses it. A bare scheme with
// nothing after it still counts, and the scheme must be lowercase http or https.
TEST(ThemeUi, IsLink) {
    const struct {
        std::string_view text;
        bool link;
    } cases[] = {
        {"https://example.com/ds", true},
        {"  http://example.com/ds\n", true},
        {"https://", true},
        {"https://example.com/a b", false},
        {"https://example.com/\u00a0x", false},  // a Unicode space inside
        {"https://example.com/{", false},
        {"ftp://example.com", false},
        {"HTTPS://example.com", false},
        {":root { --background: #000 }", false},
        {"", false},
    };
    // Streaming the text after the check names the failing row in the output.
    for (const auto& c : cases) EXPECT_EQ(is_link(c.text), c.link) << c.text;
}

// The rows lie on each side of the rule: a leading "<", even after spaces, marks a page; otherwise
// ":root", "--" or "{" anywhere marks a sheet, and text with none of them is not one.
TEST(ThemeUi, LooksLikeCss) {
    const struct {
        std::string_view text;
        bool css;
    } cases[] = {
        {":root{}", true},
        {"a { color: red }", true},
        {"--x: 1", true},
        {"  <html><style>:root{--a:#000}</style>", false},
        {"<!doctype html>", false},
        {"just words", false},
        {"", false},
        {"\x89PNG\r\n\x1a\n{", true},  // bodies that are not text are read as sheets and found empty
    };
    for (const auto& c : cases) EXPECT_EQ(looks_like_css(c.text), c.css) << c.text;
}

// Protocol-relative references take the base's scheme. As one row traces, "c//./d/../x.css?v=2#f"
// read from /a/b/ drops the empty segment and ".", lets ".." undo d and cuts "?v=2#f", giving
// /a/b/c/x.css.
TEST(ThemeUi, ResolveLink) {
    // The query and fragment on the base must not shape the result, so every relative row resolves
    // against the directory /a/b/ on ds.example.
    const std::string_view base = "https://ds.example/a/b/page.html?x=1#top";
    const struct {
        std::string_view base;
        std::string_view reference;
        std::optional<std::string> link;
    } cases[] = {
        {base, "", std::nullopt},
        {base, "   ", std::nullopt},
        {base, "data:text/css,:root{}", std::nullopt},
        {base, "#tokens", std::nullopt},
        {base, " https://cdn.example/t.css ", "https://cdn.example/t.css"},
        {base, "http://cdn.example/t.css", "http://cdn.example/t.css"},
        {"page.html", "x.css", std::nullopt},
        {base, "//cdn.example/t.css", "https://cdn.example/t.css"},
        {"http://ds.example/p", "//cdn.example/t.css", "http://cdn.example/t.css"},
        {base, "/root.css", "https://ds.example/root.css"},
        {base, "x.css", "https://ds.example/a/b/x.css"},
        {base, "./x.css", "https://ds.example/a/b/x.css"},
        {base, "../x.css", "https://ds.example/a/x.css"},
        {base, "../../../../x.css", "https://ds.example/x.css"},  // never above the root
        {base, "c//./d/../x.css?v=2#f", "https://ds.example/a/b/c/x.css"},
        {"https://ds.example", "x.css", "https://ds.example/x.css"},
        {"https://ds.example/", "../x.css", "https://ds.example/x.css"},
        {"https://ds.example/dir/?q=a/b", "x.css", "https://ds.example/dir/x.css"},
        {base, "..", "https://ds.example/a"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_link(c.base, c.reference), c.link) << c.base << " + " << c.reference;
}

// Tag names match without regard to case, and attributes may come in any order. An unquoted value
// ends at white space or ">", and a quoted one ends at its own quote, so mismatched quotes yield
// no link. An unclosed <link> or <style> at the end adds nothing.
TEST(ThemeUi, ScanHtml) {
    using Links = std::vector<std::string>;
    const struct {
        std::string_view page;
        Links blocks;
        Links links;
    } cases[] = {
        {"<html><head><link rel=\"stylesheet\" href=\"a.css\"><STYLE type=text/css>:root{--A:#FFF}</Style>"
         "<link href='b.css' rel=stylesheet></head></html>",
         {":root{--A:#FFF}"},
         {"a.css", "b.css"}},
        {"<link rel=icon href=icon.png><link rel=preload href=x.css>", {}, {}},
        {"<link rel=stylesheet href=plain.css><link rel=stylesheet href=last.css>", {}, {"plain.css", "last.css"}},
        {"<link rel=stylesheet\thref=\"a b.css\" >", {}, {"a b.css"}},
        {"<link rel=stylesheet href = \"spaced.css\">", {}, {"spaced.css"}},
        {"<link rel=stylesheet data-href=no.css href=yes.css>", {}, {"yes.css"}},
        {"<link rel=stylesheet href=\"mixed.css'>", {}, {}},
        {"<link rel=stylesheet href='it\"s.css'>", {}, {"it\"s.css"}},
        {"<link rel=stylesheet>", {}, {}},
        {"<link rel=stylesheet href=a.css", {}, {}},
        {"<style>:root{--a:#000}", {}, {}},
        {"<style :root{--a:#000}", {}, {}},
        {"<style>one</style><style media=x>two</style >", {"one", "two"}, {}},
        {"", {}, {}},
    };
    // Both lists are compared whole, so page order and exact counts are checked, not just which
    // entries are present.
    for (const auto& c : cases) {
        const HtmlSheets found = scan_html(c.page);
        EXPECT_EQ(found.style_blocks, c.blocks) << c.page;
        EXPECT_EQ(found.links, c.links) << c.page;
    }
}

// Twenty thousand links come before a <style> that never closes: every link must still come back,
// and the open block must add nothing.
TEST(ThemeUi, ScanHtmlTakesEveryLinkOfALongPage) {
    std::string page;
    for (int i = 0; i < 20000; ++i) page += "<link rel=stylesheet href=s" + std::to_string(i) + ".css>";
    page += "<style>";
    const HtmlSheets found = scan_html(page);
    EXPECT_EQ(found.links.size(), 20000u);
    EXPECT_TRUE(found.style_blocks.empty());
}

}  // namespace
}  // namespace slx::theme_ui
