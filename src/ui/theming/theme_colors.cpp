/*
 * Maps theme keys to ThemeColors fields through two parallel tables, color_fields and color_keys,
 * where index i names the same colour that ColorKey uses. entries() zips the tables together for
 * writing, and set_by_key runs them the other way for reading. The first 28 keys must match
 * exactly. The last nine are found by a family word plus a stop number added to the family's first
 * index.
 */
#include "ui/theming/theme_colors.hpp"

#include <algorithm>
#include <optional>

namespace slx {

namespace theme {

const std::array<Rgba ThemeColors::*, ThemeColors::count> color_fields = {
    &ThemeColors::ink_900,     &ThemeColors::ink_850,     &ThemeColors::ink_800,       &ThemeColors::ink_700,
    &ThemeColors::ink_600,     &ThemeColors::ink_500,     &ThemeColors::magenta_700,   &ThemeColors::magenta_500,
    &ThemeColors::magenta_400, &ThemeColors::cyan_600,    &ThemeColors::cyan_500,      &ThemeColors::cyan_400,
    &ThemeColors::violet_600,  &ThemeColors::violet_500,  &ThemeColors::violet_400,    &ThemeColors::lime_500,
    &ThemeColors::white,       &ThemeColors::pink_white,  &ThemeColors::text_strong,   &ThemeColors::text_body,
    &ThemeColors::text_muted,  &ThemeColors::text_dim,    &ThemeColors::text_disabled, &ThemeColors::border_subtle,
    &ThemeColors::focus_ring,  &ThemeColors::warning,     &ThemeColors::danger,        &ThemeColors::bg_page,
    &ThemeColors::moonflax0,   &ThemeColors::moonflax1,   &ThemeColors::moonflax2,     &ThemeColors::moonflax_v0,
    &ThemeColors::moonflax_v1, &ThemeColors::moonflax_v2, &ThemeColors::night0,        &ThemeColors::night1,
    &ThemeColors::night2,
};

const std::array<std::string_view, ThemeColors::count> color_keys = {
    "ink_900",     "ink_850",       "ink_800",       "ink_700",     "ink_600",     "ink_500",     "magenta_700",
    "magenta_500", "magenta_400",   "cyan_600",      "cyan_500",    "cyan_400",    "violet_600",  "violet_500",
    "violet_400",  "lime_500",      "white",         "pink_white",  "text_strong", "text_body",   "text_muted",
    "text_dim",    "text_disabled", "border_subtle", "focus_ring",  "warning",     "danger",      "bg_page",
    "moonflax0",   "moonflax1",     "moonflax2",     "moonflax_v0", "moonflax_v1", "moonflax_v2", "night0",
    "night1",      "night2",
};

}  // namespace theme

std::array<std::pair<std::string_view, Rgba>, ThemeColors::count> ThemeColors::entries() const {
    std::array<std::pair<std::string_view, Rgba>, count> out;
    for (size_t i = 0; i < count; ++i) out[i] = {theme::color_keys[i], this->*theme::color_fields[i]};
    return out;
}

namespace {

// Indices 0 to 27 are the single keys; from 28 on come the three gradient families.
constexpr size_t single_key_count = 28;

// The stop an unsigned decimal names ("2", "02", "+2"), when it is 0..2.
std::optional<size_t> stop_index(std::string_view digits) {
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    size_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // Saturating at 3 keeps long digit strings from overflowing while still exceeding 2, so
        // "night99999999999999999999" is refused.
        value = std::min<size_t>(value * 10 + size_t(c - '0'), 3);
    }
    if (value > 2) return std::nullopt;
    return value;
}

}  // namespace

bool ThemeColors::set_by_key(std::string_view key, Rgba color) {
    for (size_t i = 0; i < single_key_count; ++i) {
        if (key == theme::color_keys[i]) {
            this->*theme::color_fields[i] = color;
            return true;
        }
    }
    // The families in the order they are tried, with the field index of
    // their first stop.
    static constexpr std::pair<std::string_view, size_t> families[] = {
        {"moonflax", 28}, {"moonflax_v", 31}, {"night", 34}};
    // Order matters here. "moonflax_v1" first matches "moonflax", which leaves "_v1", and that is
    // no number. The key then matches "moonflax_v" with stop 1.
    for (const auto& [word, first] : families) {
        if (!key.starts_with(word)) continue;
        if (const auto stop = stop_index(key.substr(word.size()))) {
            // For example, "night2" gives first index 34 plus stop 2, which is field 36, night2.
            this->*theme::color_fields[first + *stop] = color;
            return true;
        }
    }
    // Keys are compared case-sensitively and untrimmed here; parse_text trims them before the
    // call.
    return false;
}

}  // namespace slx
