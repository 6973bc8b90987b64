#pragma once

// The text helpers of the theme import: telling a link from CSS, resolving
// the links a page or sheet names, and finding the style blocks and
// stylesheet links of an HTML page.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace slx::theme_ui {

// After trimming white space: starts with "http://" or "https://" and holds
// no white space and no "{".
bool is_link(std::string_view text);

// Not when the first character that is not white space is "<"; otherwise
// when the text holds ":root" or "--", or else "{".
bool looks_like_css(std::string_view text);

// The link `reference` names when read on the page at `base`; none for an
// empty, "data:" or "#" reference, or a base without "://". Queries and
// fragments are cut, and ".." never climbs above the host's root.
std::optional<std::string> resolve_link(std::string_view base, std::string_view reference);

struct HtmlSheets {
    std::vector<std::string> style_blocks;
    std::vector<std::string> links;  // the href of each stylesheet link, as written
};

// The page's <style> blocks and the hrefs of its <link> tags that say
// "stylesheet", in page order. An unclosed tag ends the search.
HtmlSheets scan_html(std::string_view text);

}  // namespace slx::theme_ui
