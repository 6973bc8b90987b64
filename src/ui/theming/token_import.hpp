#pragma once

// Design-token import: the style sheets of a design system become a
// complete, readable theme. Custom properties are read with the dark scheme
// preferred, 17 colour roles are looked up by their common token names, the
// rest of the palette is derived, and the corner radius and typeface are
// read from tokens of their own.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/theming/derive_palette.hpp"
#include "ui/theming/theme.hpp"

namespace slx {

enum class TokenImportError : uint8_t {
    NoTokens,        // no custom property in any sheet
    NoUsableColors,  // tokens, but no page, text or accent colour
};

namespace theme {

// Token key (normalised property name) to colour.
using ColorTokens = std::map<std::string, Rgba, std::less<>>;

// The colour of the first name present, flattened over black when it is
// translucent.
std::optional<Rgba> find_role(const ColorTokens& tokens, std::span<const std::string_view> names);

std::expected<Theme, TokenImportError> import_tokens(std::span<const std::string> sheets, std::string_view name);

}  // namespace theme
}  // namespace slx
