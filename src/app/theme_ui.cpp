/*
 * Text helpers for the theme import. They decide whether pasted text is a link or CSS, resolve a
 * stylesheet reference against a base address, and pull style blocks and stylesheet links out of
 * an HTML page. All of them use plain searches over string views rather than a full URL or HTML
 * parser. scan_html lowercases one copy so that tag and attribute names match in any case, while
 * the text it extracts keeps the original case.
 */
#include "app/theme_ui.hpp"

#include "core/ascii.hpp"
#include "core/utf8.hpp"

namespace slx::theme_ui {

namespace {

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The text before the first "?" or "#".
std::string_view without_query(std::string_view text) { return text.substr(0, text.find_first_of("?#")); }

// Appends the "/"-separated segments of `path` to `segments`: empty ones and
// "." are skipped, ".." drops the last one there is.
void walk_segments(std::vector<std::string_view>& segments, std::string_view path) {
    // Worked: segments [a, b] and the path "../c/./d" give [a, c, d]. A ".." with nothing left is
    // dropped, so a path never climbs above the host.
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view segment = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
}

// The value of the first href attribute of a link tag's text (after "<link"),
// both in the original case; none without one or with an unclosed quote.
std::optional<std::string_view> href_value(std::string_view tag, std::string_view lowered) {
    // `lowered` must line up with `tag` position for position. A match preceded by a non-space
    // character, as in "data-href", is skipped.
    for (size_t at = lowered.find("href"); at != std::string_view::npos; at = lowered.find("href", at + 1)) {
        if (at > 0 && !is_html_space(lowered[at - 1])) continue;
        size_t pos = at + 4;
        while (pos < tag.size() && is_html_space(tag[pos])) ++pos;
        // A name such as "hreflang" has a letter after "href" rather than '=', so the search moves
        // on.
        if (pos >= tag.size() || tag[pos] != '=') continue;
        ++pos;
        while (pos < tag.size() && is_html_space(tag[pos])) ++pos;
        const std::string_view value = tag.substr(pos);
        // A quoted value runs to the same quote and may hold spaces. An unquoted value ends at the
        // first space or at the tag's end.
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
            const size_t close = value.find(value.front(), 1);
            if (close == std::string_view::npos) return std::nullopt;
            return value.substr(1, close - 1);
        }
        size_t end = 0;
        while (end < value.size() && !is_html_space(value[end])) ++end;
        return value.substr(0, end);
    }
    return std::nullopt;
}

}  // namespace

bool is_link(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    // The scheme check is case sensitive.
    if (!t.starts_with("http://") && !t.starts_with("https://")) return false;
    if (t.find('{') != std::string_view::npos) return false;
    // utf8::next moves pos past one decoded character each time, so white space is judged per
    // character rather than per byte.
    for (size_t pos = 0; pos < t.size();) {
        if (utf8::is_white_space(utf8::next(t, pos))) return false;
    }
    return true;
}

// Text starting with '<' is never CSS, even with braces in it. Otherwise ":root", "--" or any
// brace is enough.
bool looks_like_css(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    if (t.starts_with('<')) return false;
    if (t.find(":root") != std::string_view::npos || t.find("--") != std::string_view::npos) return true;
    return t.find('{') != std::string_view::npos;
}

// Absolute http(s) references pass through as they are. Empty, data: and fragment-only references
// give none, as does a base without "://".
std::optional<std::string> resolve_link(std::string_view base, std::string_view reference) {
    const std::string_view ref = utf8::trim(reference);
    if (ref.empty() || ref.starts_with("data:") || ref.starts_with('#')) return std::nullopt;
    if (ref.starts_with("http://") || ref.starts_with("https://")) return std::string(ref);
    const size_t marker = base.find("://");
    if (marker == std::string_view::npos) return std::nullopt;
    const std::string scheme(base.substr(0, marker));
    const std::string_view after = base.substr(marker + 3);
    const size_t slash = after.find('/');
    const std::string_view host = after.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : after.substr(slash + 1);
    // A reference starting with "//" keeps the base's scheme.
    if (ref.starts_with("//")) return scheme + "://" + std::string(ref.substr(2));
    if (ref.starts_with('/')) return scheme + "://" + std::string(host) + "/" + std::string(ref.substr(1));

    std::vector<std::string_view> segments;
    const std::string_view base_path = without_query(path);
    const size_t last_slash = base_path.rfind('/');
    if (last_slash != std::string_view::npos) walk_segments(segments, base_path.substr(0, last_slash));
    walk_segments(segments, without_query(ref));
    std::string out = scheme + "://" + std::string(host) + "/";
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) out += '/';
        out += segments[i];
    }
    return out;
}

HtmlSheets scan_html(std::string_view text) {
    const std::string lowered = ascii::lower(text);
    const std::string_view lower(lowered);
    HtmlSheets found;
    for (size_t pos = 0;;) {
        const size_t open = lower.find("<style", pos);
        if (open == std::string_view::npos) break;
        const size_t tag_end = lower.find('>', open);
        if (tag_end == std::string_view::npos) break;
        const size_t close = lower.find("</style", tag_end + 1);
        if (close == std::string_view::npos) break;
        // Offsets found in the lowercase copy index the original text, which holds only while
        // ascii::lower keeps the length.
        found.style_blocks.emplace_back(text.substr(tag_end + 1, close - tag_end - 1));
        // 7 is the length of "</style".
        pos = close + 7;
    }
    for (size_t pos = 0;;) {
        const size_t open = lower.find("<link", pos);
        if (open == std::string_view::npos) break;
        const size_t tag_end = lower.find('>', open);
        if (tag_end == std::string_view::npos) break;
        // 5 is the length of "<link". A link is kept when "stylesheet" appears anywhere in its
        // attributes and it has an href.
        const std::string_view tag_lower = lower.substr(open + 5, tag_end - open - 5);
        if (tag_lower.find("stylesheet") != std::string_view::npos) {
            if (auto href = href_value(text.substr(open + 5, tag_end - open - 5), tag_lower))
                found.links.emplace_back(*href);
        }
        pos = tag_end + 1;
    }
    return found;
}

}  // namespace slx::theme_ui
