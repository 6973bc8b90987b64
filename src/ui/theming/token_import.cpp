/*
 * Turns one or more CSS style sheets into a Theme by reading their custom properties as design
 * tokens. All sheets are parsed into one StyleSheet, and each custom property's value is resolved
 * through its var() references. Each value is then filed under a normalised key as a colour, a
 * length or a font family. Each colour role then takes the first of its candidate names that is
 * present, with translucent colours flattened over black. derive_palette and fix_contrast complete
 * the palette, and the corner radius and a typeface note come from the length and font tokens.
 */
#include "ui/theming/token_import.hpp"

#include <algorithm>

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "ui/color.hpp"
#include "ui/theming/contrast.hpp"
#include "ui/theming/css.hpp"

namespace slx::theme {

namespace {

using Names = std::span<const std::string_view>;

// Each list is in priority order: the first name present wins, so "bg-page" beats "background".
// Names are matched against normalised keys, so they are lowercase, carry no leading "--" and no
// colour prefix such as "color-".
constexpr std::string_view page_names[] = {"bg-page",   "background", "bg",      "page",           "canvas", "base",
                                           "surface-0", "ink-900",    "bg-base", "app-background", "body-bg"};
constexpr std::string_view text_names[] = {"text-strong",   "foreground", "text",    "fg",  "text-primary",
                                           "on-background", "color-text", "content", "ink", "body-color"};
constexpr std::string_view accent_names[] = {"accent-primary", "primary",       "brand",
                                             "brand-primary",  "accent",        "magenta-500",
                                             "primary-500",    "color-primary", "main"};
constexpr std::string_view surface_names[] = {"bg-surface", "surface",   "card",    "panel",    "ink-800",
                                              "popover",    "surface-1", "bg-card", "bg-panel", "bg-secondary"};
constexpr std::string_view raised_names[] = {"bg-surface-raised", "surface-raised", "raised",
                                             "elevated",          "surface-2",      "ink-700",
                                             "bg-elevated",       "bg-tertiary",    "muted"};
constexpr std::string_view hover_names[] = {"bg-surface-hover", "surface-hover", "hover",    "ink-600",
                                            "surface-3",        "bg-hover",      "accent-bg"};
constexpr std::string_view border_names[] = {"border-default", "border", "ink-500", "outline",
                                             "divider",        "stroke", "input",   "border-color"};
constexpr std::string_view body_names[] = {"text-body",  "card-foreground", "text-default",
                                           "on-surface", "body-text",       "text-secondary"};
constexpr std::string_view muted_names[] = {"text-muted",  "muted-foreground", "text-secondary", "subtle",
                                            "text-subtle", "fg-muted",         "muted-text",     "secondary-text"};
constexpr std::string_view dim_names[] = {"text-dim", "text-tertiary", "dim", "fg-dim", "text-quaternary", "caption"};
constexpr std::string_view disabled_names[] = {"text-disabled", "disabled", "placeholder", "text-placeholder",
                                               "fg-disabled"};
constexpr std::string_view second_names[] = {"accent-secondary",
                                             "secondary-accent",
                                             "secondary-brand",
                                             "cyan-500",
                                             "info",
                                             "secondary-500",
                                             "highlight",
                                             "link"};
constexpr std::string_view third_names[] = {"accent-tertiary", "tertiary",     "violet-500",
                                            "purple-500",      "tertiary-500", "accent-3"};
constexpr std::string_view focus_names[] = {"focus-ring", "ring", "focus", "outline-color"};
constexpr std::string_view warning_names[] = {"warning", "warn", "caution", "amber-500", "yellow-500"};
constexpr std::string_view danger_names[] = {"danger", "destructive", "error", "negative", "red-500", "critical"};
constexpr std::string_view success_names[] = {"success", "positive", "ok", "green-500", "lime-500"};

// Pairs a TokenRoles field, as a pointer to member, with its names, so a single loop in
// import_tokens fills every role.
struct Role {
    std::optional<Rgba> TokenRoles::*field;
    Names names;
};

// Each role is looked up on its own, so a name listed for two roles fills both. "text-secondary"
// appears under body and muted, and a sheet defining it counts towards colors_found twice.
const Role roles_table[] = {
    {&TokenRoles::page, page_names},         {&TokenRoles::text, text_names},
    {&TokenRoles::accent, accent_names},     {&TokenRoles::surface, surface_names},
    {&TokenRoles::raised, raised_names},     {&TokenRoles::hover, hover_names},
    {&TokenRoles::border, border_names},     {&TokenRoles::body, body_names},
    {&TokenRoles::muted, muted_names},       {&TokenRoles::dim, dim_names},
    {&TokenRoles::disabled, disabled_names}, {&TokenRoles::second, second_names},
    {&TokenRoles::third, third_names},       {&TokenRoles::focus, focus_names},
    {&TokenRoles::warning, warning_names},   {&TokenRoles::danger, danger_names},
    {&TokenRoles::success, success_names},
};

// Priority matters when several are set: with "--border-radius: 7px; --radius: 14px" the "radius"
// token wins.
constexpr std::string_view radius_names[] = {"radius",  "radius-md",   "radius-lg",      "border-radius",
                                             "rounded", "radius-base", "radius-default", "corner-radius"};
constexpr std::string_view font_names[] = {"font-sans", "font-body", "font-family",
                                           "font-base", "font-ui",   "font-display"};
// Compared after lowercasing, so "Sans-Serif" also counts as generic and produces no typeface
// note.
constexpr std::string_view generic_families[] = {"serif",      "system-ui",    "monospace",
                                                 "sans-serif", "ui-monospace", "-apple-system"};

// Roundness of 14 pixels is the scale 1.0.
constexpr float usual_radius_px = 14.0f;

// Each classify call writes a key into at most one of the three maps. When two properties
// normalise to the same key, the one visited later overwrites the earlier.
struct Tokens {
    ColorTokens colors;
    std::map<std::string, float, std::less<>> lengths;
    std::map<std::string, std::string, std::less<>> fonts;
};

// Strips every leading "--" pair, so "----clr-accent" becomes "clr-accent" and then "accent". The
// key is lowercased before the prefix check, so "--Color-BG-Page" becomes "bg-page". At most one
// prefix is removed, and only when text follows it, so "--color-" keeps the key "color-" rather
// than becoming empty.
std::string token_key(std::string_view property) {
    while (property.starts_with("--")) property.remove_prefix(2);
    std::string key = ascii::lower(property);
    static constexpr std::pair<std::string_view, size_t> prefixes[] = {
        {"color-", 6}, {"colour-", 7}, {"clr-", 4}, {"c-", 2}};
    for (const auto& [prefix, length] : prefixes) {
        if (key.size() > length && key.starts_with(prefix)) {
            key.erase(0, length);
            break;
        }
    }
    return key;
}

// Pixels of "0", "12px", "0.5rem" or "1em"; huge values saturate.
std::optional<float> length_px(std::string_view value) {
    // Besides "0", a bare number such as "12" has no unit and is rejected.
    value = utf8::trim(value);
    if (value == "0") return 0.0f;
    // "rem" must come before "em": a failed parse returns at once instead of trying the next unit,
    // so "0.5rem" checked as "em" would fail on "0.5r". Both count 16 px, so "0.5rem" is 8 px.
    static constexpr std::pair<std::string_view, float> units[] = {{"px", 1.0f}, {"rem", 16.0f}, {"em", 16.0f}};
    for (const auto& [unit, factor] : units) {
        if (!value.ends_with(unit)) continue;
        // The space before the unit is trimmed, so "7 px" gives 7. Negative values pass through
        // and are clamped later by the caller.
        const auto number = color::parse_decimal_saturating(utf8::trim(value.substr(0, value.size() - unit.size())));
        if (!number) return std::nullopt;
        return *number * factor;
    }
    return std::nullopt;
}

std::optional<std::string> font_family(std::string_view value) {
    // Only the text before the first comma is kept. Quote characters of either kind are stripped
    // from both ends, so "'Inter', system-ui" gives "Inter" and "''" gives nothing.
    std::string_view family = utf8::trim(value.substr(0, value.find(',')));
    while (!family.empty() && (family.front() == '\'' || family.front() == '"')) family.remove_prefix(1);
    while (!family.empty() && (family.back() == '\'' || family.back() == '"')) family.remove_suffix(1);
    family = utf8::trim(family);
    if (family.empty()) return std::nullopt;
    return std::string(family);
}

// Tests are tried in order: colour, then length, then font family. A font family is only
// considered for keys starting with "font" that name neither a size nor a weight, so
// "--font-weight: Bold" is dropped. Values that fit none of these are discarded.
void classify(Tokens& tokens, std::string key, std::string_view value) {
    std::optional<Rgba> colour = color::parse(value);
    if (!colour) colour = color::parse_bare_hsl(value);
    if (colour) {
        tokens.colors.insert_or_assign(std::move(key), *colour);
        return;
    }
    if (const auto px = length_px(value)) {
        tokens.lengths.insert_or_assign(std::move(key), *px);
        return;
    }
    const bool font_key = key.size() >= 4 && key.starts_with("font") && key.find("size") == std::string::npos &&
                          key.find("weight") == std::string::npos;
    if (!font_key) return;
    if (auto family = font_family(value)) tokens.fonts.insert_or_assign(std::move(key), std::move(*family));
}

// Composites over black by scaling the channel by alpha/255. For example, channels 255,128,0 at
// alpha 128 become 128,64,0.
uint8_t flatten(uint8_t channel, uint8_t alpha) { return color::to_byte(float(channel) * float(alpha) / 255.0f); }

// Goes by the order of names, not by map order. The returned pointer points into the map and is
// null when no name is present or the list is empty.
template <typename Map>
const typename Map::mapped_type* first_present(const Map& map, Names names) {
    for (const std::string_view name : names)
        if (const auto it = map.find(name); it != map.end()) return &it->second;
    return nullptr;
}

// Looks only at the first font token present. "--font-ui" outranks "--font-display", so Roboto is
// reported over Playfair Display. There is no note when the family contains "space grotesk" in any
// case, since those faces are already used, or when it is a generic family.
std::string typeface_note(const Tokens& tokens) {
    const std::string* family = first_present(tokens.fonts, font_names);
    if (family == nullptr) return {};
    const std::string lower = ascii::lower(*family);
    if (lower.find("space grotesk") != std::string::npos ||
        std::find(std::begin(generic_families), std::end(generic_families), lower) != std::end(generic_families))
        return {};
    return "Typeface " + *family +
           ": Solvane keeps its own faces (Space Grotesk and JetBrains Mono); a link cannot bring a font.";
}

}  // namespace

// An opaque colour is returned unchanged. Otherwise each channel is flattened over black and alpha
// becomes 255.
std::optional<Rgba> find_role(const ColorTokens& tokens, Names names) {
    const Rgba* found = first_present(tokens, names);
    if (found == nullptr) return std::nullopt;
    if (found->a == 255) return *found;
    return Rgba{flatten(found->r, found->a), flatten(found->g, found->a), flatten(found->b, found->a), 255};
}

std::expected<Theme, TokenImportError> import_tokens(std::span<const std::string> sheets, std::string_view name) {
    StyleSheet sheet;
    // Every sheet adds its rules into the same StyleSheet after its comments are stripped, so
    // later sheets can redefine earlier properties.
    for (const std::string& text : sheets) css::parse_rules(sheet, css::strip_comments(text), Scheme::Base, 0);
    // This is checked on the parsed rule sets, before any value is resolved or classified.
    if (sheet.base.empty() && sheet.dark.empty() && sheet.light.empty())
        return std::unexpected(TokenImportError::NoTokens);

    // Values are resolved against this same map, so a var() may point at any property. The
    // substitutions counter is shared by every call and accumulates over the whole sheet. A
    // property whose value fails to resolve, such as var(--missing), is skipped.
    const PropertyMap properties = sheet.custom_properties(true);
    Tokens tokens;
    size_t substitutions = 0;
    for (const auto& [property, raw] : properties) {
        const std::optional<std::string> value = css::resolve_var(raw, properties, 0, &substitutions);
        if (value) classify(tokens, token_key(property), *value);
    }

    TokenRoles roles;
    uint32_t found = 0;
    for (const Role& role : roles_table) {
        roles.*role.field = find_role(tokens.colors, role.names);
        // Counts roles, not distinct tokens.
        if (roles.*role.field) ++found;
    }
    // The import fails only when all three of page, text and accent are missing. A sheet with just
    // a surface colour, for example, is rejected.
    if (!roles.page && !roles.text && !roles.accent) return std::unexpected(TokenImportError::NoUsableColors);

    DerivedPalette palette = derive_palette(roles);
    Theme theme;
    // Any notes from the contrast pass, such as the tinted-surface notice, go into
    // theme.adjustments.
    fix_contrast(palette.colors, palette.dark, theme.adjustments);
    if (const float* px = first_present(tokens.lengths, radius_names))
        theme.radius = std::clamp(*px / usual_radius_px, 0.0f, 2.0f) + 0.0f;
    theme.note = typeface_note(tokens);
    theme.name = name;
    theme.colors_found = found;
    theme.colors = palette.colors;
    return theme;
}

}  // namespace slx::theme
