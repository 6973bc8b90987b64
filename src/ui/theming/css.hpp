#pragma once

// A reader of style sheets that keeps only what a theme import needs: the
// custom properties ("--name: value") declared for the whole page, sorted
// by colour scheme, and the targets of "@import" statements. "var()"
// references in property values are resolved on request.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace slx {

enum class Scheme : uint8_t { Base = 0, Dark = 1, Light = 2 };

// Property name (with its "--") to trimmed value, ordered byte by byte.
using PropertyMap = std::map<std::string, std::string, std::less<>>;

struct StyleSheet {
    std::vector<std::string> imports;
    PropertyMap base;
    PropertyMap dark;
    PropertyMap light;

    // The base properties, with the dark ones laid over them when asked.
    // The light ones never take part.
    PropertyMap custom_properties(bool prefer_dark) const;
};

namespace css {

StyleSheet parse_style_sheet(std::string_view text);

// Adds the rules of a text without comments to the sheet. Blocks nested
// seven at-rules deep or deeper are not read.
void parse_rules(StyleSheet& sheet, std::string_view text, Scheme scheme, int depth);

// Removes every "/* ... */"; an unclosed comment runs to the end.
std::string strip_comments(std::string_view text);

// Removes every trailing "!important".
std::string_view strip_important(std::string_view text);

// The value with every "var(" reference replaced, or nothing when a name is
// missing without fallback, a "var(" is unclosed, substitutions nest more
// than ten deep, or one resolution would pass 65,536 bytes of output or
// 10,000 substitutions. With `import_substitutions`, the substitutions are
// also counted there and stop at `max_import_substitutions` in all, so a sheet
// built to make every property fan out costs bounded time however large it is.
std::optional<std::string> resolve_var(std::string_view text, const PropertyMap& properties, int depth,
                                       size_t* import_substitutions = nullptr);

// The substitutions one import may make over all its properties.
inline constexpr size_t max_import_substitutions = 1000000;

}  // namespace css
}  // namespace slx
