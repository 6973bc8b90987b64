/*
 * Reads CSS text for custom properties and import targets. parse_style_sheet strips comments once,
 * then parse_rules walks the statements. A statement ending in ";" is checked only for "@import".
 * A block is either an at-rule, which is read again with a scheme that prefers-color-scheme may
 * change, or a style rule whose selectors choose the base, dark or light map for its "--"
 * declarations. scan_to and block_end skip quoted runs while counting parentheses or braces.
 * resolve_var separately expands var() references under depth, output and substitution limits,
 * optionally charging a counter shared across one import.
 */
#include "ui/theming/css.hpp"

#include <algorithm>

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "ui/color.hpp"

namespace slx {

namespace {

// parse_rules returns at this depth, so blocks inside six nested at-rules are still read and a
// seventh is not.
constexpr int max_rule_depth = 7;
// resolve gives up when called at this depth, which also ends self-references and reference
// cycles.
constexpr int max_var_depth = 11;
// One top-level resolution stops past these, so a sheet whose references
// fan out cannot take unbounded time or memory.
constexpr size_t max_var_output = 65536;
constexpr size_t max_var_substitutions = 10000;

bool is_css_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_quote(char c) { return c == '"' || c == '\''; }

// Follows quoted runs: a double or single quote opens one that ends at the
// next quote of the same kind.
struct QuotedRuns {
    // Zero outside a quoted run, otherwise the quote character that will close it.
    char quote = 0;

    // Whether `c` belongs to a quoted run, its quotes included.
    bool consume(char c) {
        if (quote != 0) {
            if (c == quote) quote = 0;
            return true;
        }
        if (is_quote(c)) quote = c;
        return quote != 0;
    }
};

// Where the first of `stops` stands outside quoted runs and at parenthesis
// depth 0 or less, from `pos`; the end of the text when none does.
size_t scan_to(std::string_view text, size_t pos, std::string_view stops) {
    QuotedRuns runs;
    // Signed, so a stray ")" drives the count negative and stops still match at that point. Inside
    // "url(a;b)" the ";" sits at depth 1 and does not stop the scan.
    int64_t parens = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (runs.consume(c)) continue;
        if (c == '(') {
            ++parens;
        } else if (c == ')') {
            --parens;
        } else if (parens <= 0 && stops.find(c) != std::string_view::npos) {
            return pos;
        }
    }
    return pos;
}

// The "}" that closes the block opened just before `pos`, ignoring braces in
// quoted runs; the end of the text when it is missing.
size_t block_end(std::string_view text, size_t pos) {
    QuotedRuns runs;
    // Starts at 1 because the caller has already passed the opening "{". Nested braces raise the
    // depth so that only the matching "}" returns.
    int64_t depth = 1;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (runs.consume(c)) continue;
        if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return pos;
        }
    }
    return pos;
}

// Strips any number of quotes of either kind from each end, so '"a"' and "'a" both become a.
std::string_view trim_quotes(std::string_view text) {
    while (!text.empty() && is_quote(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
    return text;
}

void read_import(StyleSheet& sheet, std::string_view statement) {
    // Skips the seven bytes of "@import"; the caller only matches a prefix, so "@importx y" yields
    // the target x.
    const std::string_view rest = utf8::trim(statement.substr(7));
    std::string_view target;
    if (rest.starts_with("url(")) {
        target = rest.substr(4);
        // With no ")" the rest of the statement is kept, so "url(noclose" gives noclose.
        target = target.substr(0, target.find(')'));
    } else {
        const size_t end = std::find_if(rest.begin(), rest.end(), is_css_space) - rest.begin();
        target = rest.substr(0, end);
    }
    target = trim_quotes(utf8::trim(target));
    if (!target.empty()) sheet.imports.emplace_back(target);
}

// The scheme one selector gives, if any.
std::optional<Scheme> selector_scheme(std::string_view raw) {
    // The selector is lowercased with whitespace and quotes dropped, so "[data-theme='dark']" is
    // tested as "[data-theme=dark]".
    std::string s;
    for (const char c : ascii::lower(utf8::trim(raw)))
        if (!is_css_space(c) && !is_quote(c)) s += c;
    // Substring tests: "dark" or "night" anywhere, as in "html.night", marks a dark selector, and
    // dark is checked before light.
    const bool dark = s.find("dark") != std::string::npos || s.find("night") != std::string::npos;
    const bool light = s.find("light") != std::string::npos;
    const bool anchored = s == "*" || s == ":host" || s.starts_with(":root") || s.starts_with("html") ||
                          s.starts_with("body") || s.starts_with(".");
    // A "[data-" selector can only name a dark or light scheme, never Base. Anchored selectors
    // without either word, such as ".btn", give nothing unless they are one of the bare forms
    // below.
    if (anchored || (s.size() >= 6 && s.starts_with("[data-"))) {
        if (dark) return Scheme::Dark;
        if (light) return Scheme::Light;
    }
    // Only these exact bare selectors give Base; ":host(.dark)" matches none of the anchored forms
    // and is ignored.
    if (anchored && (s == "*" || s == "html" || s == "body" || s == ":root" || s == ":host")) return Scheme::Base;
    return std::nullopt;
}

// The first selector giving Base wins; otherwise the last one giving a
// scheme decides.
std::optional<Scheme> rule_scheme(std::string_view prelude) {
    // For example, ":root, .dark" gives Base at once, while ".light, .dark" gives Dark because the
    // last scheme seen wins.
    std::optional<Scheme> found;
    size_t pos = 0;
    // The loop runs while pos <= size so that the selector after the last comma is read. When no
    // comma is left, comma equals size, and pos becomes size + 1 to end the loop.
    while (pos <= prelude.size()) {
        const size_t comma = std::min(prelude.find(',', pos), prelude.size());
        const std::optional<Scheme> scheme = selector_scheme(prelude.substr(pos, comma - pos));
        if (scheme == Scheme::Base) return Scheme::Base;
        if (scheme) found = scheme;
        pos = comma + 1;
    }
    return found;
}

PropertyMap& map_of(StyleSheet& sheet, Scheme scheme) {
    switch (scheme) {
        case Scheme::Dark: return sheet.dark;
        case Scheme::Light: return sheet.light;
        default: return sheet.base;
    }
}

void read_declarations(PropertyMap& properties, std::string_view block) {
    size_t pos = 0;
    while (pos < block.size()) {
        // Splitting with scan_to keeps semicolons inside quotes or parentheses in the value. An
        // unclosed quote or "(" runs to the end of the block and swallows the later declarations.
        const size_t end = scan_to(block, pos, ";");
        const std::string_view declaration = block.substr(pos, end - pos);
        pos = end + 1;
        const size_t colon = declaration.find(':');
        // A declaration is dropped when it has no colon, when its name lacks "--", or when its
        // value is empty. A repeated name replaces the earlier value, and names are compared
        // case-sensitively.
        if (colon == std::string_view::npos) continue;
        const std::string_view name = utf8::trim(declaration.substr(0, colon));
        const std::string_view value = utf8::trim(css::strip_important(utf8::trim(declaration.substr(colon + 1))));
        if (name.starts_with("--") && !value.empty())
            properties.insert_or_assign(std::string(name), std::string(value));
    }
}

void read_at_rule(StyleSheet& sheet, std::string_view prelude, std::string_view block, Scheme scheme, int depth) {
    // The at-rule name runs from after "@" up to the first whitespace or "(".
    const std::string_view after_at = prelude.substr(1);
    const size_t name_end =
        std::find_if(after_at.begin(), after_at.end(), [](char c) { return is_css_space(c) || c == '('; }) -
        after_at.begin();
    const std::string_view name = after_at.substr(0, name_end);
    // Other at-rules, such as @font-face, @keyframes or a bare "@", are skipped together with
    // their blocks. Because the comparison is case-sensitive, "@MEDIA" is skipped too.
    if (name != "media" && name != "layer" && name != "supports" && name != "document" && name != "container") return;
    // The whole prelude is lowercased, so "PREFERS-COLOR-SCHEME: DARK" still matches. Without
    // prefers-color-scheme the enclosing scheme carries into the block unchanged.
    const std::string condition = ascii::lower(after_at);
    if (condition.find("prefers-color-scheme") != std::string::npos) {
        if (condition.find("dark") != std::string::npos) {
            scheme = Scheme::Dark;
        } else if (condition.find("light") != std::string::npos) {
            scheme = Scheme::Light;
        }
    }
    css::parse_rules(sheet, block, scheme, depth + 1);
}

// Shared by reference through one top-level resolution, so nested references draw from the same
// count.
struct VarBudget {
    size_t substitutions = 0;
    size_t limit = max_var_substitutions;
};

std::optional<std::string> resolve(std::string_view text, const PropertyMap& properties, int depth, VarBudget& budget) {
    if (depth >= max_var_depth) return std::nullopt;
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t at = text.find("var(", pos);
        // Appends the literal text up to the next "var(" or the end. Matching is case-sensitive,
        // so "VAR(--c)" stays as it is.
        out.append(text.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos));
        if (out.size() > max_var_output) return std::nullopt;
        // The result is trimmed at every level, so "  var( --c )  x " becomes "red  x".
        if (at == std::string_view::npos) return std::string(utf8::trim(out));

        const size_t inner_start = at + 4;
        size_t close = inner_start;
        // Finds the ")" that matches the "var(" by counting nested parentheses.
        for (int64_t parens = 1; close < text.size(); ++close) {
            if (text[close] == '(') ++parens;
            if (text[close] == ')' && --parens == 0) break;
        }
        if (close >= text.size()) return std::nullopt;
        // Counts each reference before it is looked up, including the one that passes the limit.
        if (++budget.substitutions > budget.limit) return std::nullopt;

        const std::string_view inner = text.substr(inner_start, close - inner_start);
        const size_t comma = inner.find(',');
        // The name is the text before the first comma and the fallback is what follows it.
        // "var(--missing,)" therefore resolves to an empty string, while "var(--missing)" fails.
        const std::string_view name = utf8::trim(inner.substr(0, comma));
        std::optional<std::string> value;
        // A defined name wins over its fallback. Its value is resolved one level deeper, so a
        // failure anywhere inside makes the whole result fail.
        if (const auto it = properties.find(name); it != properties.end()) {
            value = resolve(it->second, properties, depth + 1, budget);
        } else if (comma != std::string_view::npos) {
            value = resolve(utf8::trim(inner.substr(comma + 1)), properties, depth + 1, budget);
        }
        if (!value) return std::nullopt;
        out.append(*value);
        if (out.size() > max_var_output) return std::nullopt;
        pos = close + 1;
    }
}

}  // namespace

PropertyMap StyleSheet::custom_properties(bool prefer_dark) const {
    // Starts from a copy of base and overwrites it with the dark entries, so dark values replace
    // base values of the same name.
    PropertyMap merged = base;
    if (prefer_dark)
        for (const auto& [name, value] : dark) merged.insert_or_assign(name, value);
    return merged;
}

namespace css {

StyleSheet parse_style_sheet(std::string_view text) {
    StyleSheet sheet;
    // Comments are stripped once for the whole text, so nested blocks never see them.
    parse_rules(sheet, strip_comments(text), Scheme::Base, 0);
    return sheet;
}

void parse_rules(StyleSheet& sheet, std::string_view text, Scheme scheme, int depth) {
    // Ends the recursion through read_at_rule: each at-rule adds one to depth.
    if (text.empty() || depth >= max_rule_depth) return;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (is_css_space(text[pos]) || text[pos] == ';')) ++pos;
        if (pos >= text.size()) break;
        const size_t stop = scan_to(text, pos, ";{");
        const std::string_view prelude = utf8::trim(text.substr(pos, stop - pos));
        // A statement ended by ";" or by the end of the text has no block, and only a prefix
        // "@import" (case-sensitive) is read from it.
        if (stop >= text.size() || text[stop] == ';') {
            if (prelude.starts_with("@import")) read_import(sheet, prelude);
            pos = stop + 1;
            continue;
        }
        // An unclosed block reads to the end of the text, so ":root { --a: 1" still yields --a.
        const size_t close = block_end(text, stop + 1);
        const std::string_view block = text.substr(stop + 1, close - stop - 1);
        pos = close + 1;
        if (prelude.starts_with("@")) {
            read_at_rule(sheet, prelude, block, scheme, depth);
        } else if (const std::optional<Scheme> selected = rule_scheme(prelude)) {
            // A Base selector takes the enclosing scheme: "html" inside a dark media query fills
            // the dark map, while an explicit ".light" there fills the light map.
            read_declarations(map_of(sheet, *selected == Scheme::Base ? scheme : *selected), block);
        }
    }
}

std::string strip_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find("/*", pos);
        if (open == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, open - pos));
        const size_t close = text.find("*/", open + 2);
        if (close == std::string_view::npos) break;
        pos = close + 2;
    }
    return out;
}

std::string_view strip_important(std::string_view text) {
    while (text.ends_with("!important")) text.remove_suffix(10);
    return text;
}

std::optional<std::string> resolve_var(std::string_view text, const PropertyMap& properties, int depth,
                                       size_t* import_substitutions) {
    VarBudget budget;
    // Takes whatever the import has left, or zero once the count reaches the cap without
    // underflowing, and lowers this call's own limit of 10,000 to it when that is smaller.
    if (import_substitutions != nullptr)
        budget.limit = std::min(budget.limit,
                                max_import_substitutions - std::min(*import_substitutions, max_import_substitutions));
    std::optional<std::string> value = resolve(text, properties, depth, budget);
    // Adds this call's count even when it failed, including the reference that crossed the limit.
    if (import_substitutions != nullptr) *import_substitutions += budget.substitutions;
    return value;
}

}  // namespace css
}  // namespace slx
