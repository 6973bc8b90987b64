/*
 * Writes a Theme as line-based key=value text and reads it back. parse_text first checks the
 * header line, then takes the name, note, radius and any colour line whose key set_by_key knows,
 * and finally runs the contrast fix-ups on the result. Lines lacking '=' and unknown keys are
 * skipped. A bad radius refuses the whole text, and so does a text with no colour or no name.
 * Darkness for the fix-ups comes from ink_900 once every line has been read.
 */
#include "ui/theming/theme.hpp"

#include <algorithm>
#include <cstdio>

#include "core/utf8.hpp"
#include "ui/color.hpp"
#include "ui/theming/contrast.hpp"
#include "ui/theming/mix.hpp"
#include "ui/theming/palette.hpp"

namespace slx {

namespace {

constexpr std::string_view header = "slx-theme 1";

// The line starting at `pos` without its line feed and a carriage return
// before it; `pos` moves past the line feed.
std::string_view next_line(std::string_view text, size_t& pos) {
    // find returns npos on a last line with no line feed, so min caps the end at the size. pos
    // then moves past the size, which ends the caller's loop.
    const size_t end = std::min(text.find('\n', pos), text.size());
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

Theme Theme::builtin() {
    Theme theme;
    theme.name = "Moonflax";
    return theme;
}

std::string Theme::to_text() const {
    char radius_text[64];
    std::snprintf(radius_text, sizeof radius_text, "%.3f", double(radius));
    std::string out;
    out.append(header).append("\nname=").append(theme::one_line(name));
    out.append("\nradius=").append(radius_text);
    out.append("\nnote=").append(theme::one_line(note)).append("\n");
    for (const auto& [key, color] : colors.entries())
        out.append(key).append("=").append(theme::hex_text(color)).append("\n");
    return out;
}

std::optional<Theme> Theme::parse_text(std::string_view text) {
    // With no line feed there can be no line after the header, so such text is refused at once.
    if (text.empty() || text.find('\n') == std::string_view::npos) return std::nullopt;
    size_t pos = 0;
    if (utf8::trim(next_line(text, pos)) != header) return std::nullopt;

    Theme theme;
    bool any_color = false;
    while (pos < text.size()) {
        const std::string_view line = next_line(text, pos);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = utf8::trim(line.substr(0, equals));
        // The value goes to color::parse untrimmed, unlike the key, the name and the note.
        const std::string_view value = line.substr(equals + 1);
        if (key == "name") {
            theme.name = utf8::trim(value);
        } else if (key == "note") {
            theme.note = utf8::trim(value);
        } else if (key == "radius") {
            // Strict reading: "nan", "inf" and hex floats are no numbers; a
            // huge value saturates and then clamps like any large one.
            const std::optional<float> radius = color::parse_decimal_saturating(utf8::trim(value));
            if (!radius) return std::nullopt;
            theme.radius = std::clamp(*radius, 0.0f, 2.0f) + 0.0f;  // + 0 turns -0 into 0
        } else if (const std::optional<Rgba> color = color::parse(value)) {
            // A colour under an unknown key is ignored and does not count toward any_color.
            if (theme.colors.set_by_key(key, *color)) any_color = true;
        }
    }
    if (!any_color || theme.name.empty()) return std::nullopt;

    const bool dark = color::oklab_lightness(theme.colors.ink_900) < 0.55f;
    theme::fix_contrast(theme.colors, dark, theme.adjustments);
    return theme;
}

namespace theme {

std::string one_line(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return out;
}

void install(const Theme& theme) { install(theme.colors); }

}  // namespace theme
}  // namespace slx
