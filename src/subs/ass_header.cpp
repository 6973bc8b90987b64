// The script-info and styles sections of an ASS/SSA script.

#include <algorithm>

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "subs/ass_script.hpp"
#include "subs/text_scan.hpp"

namespace slx::ass {

namespace {

// Styles and LegacyStyles share parsing and differ only in how Alignment is read.
enum class Section { None, Info, Styles, LegacyStyles, Events };

// Gets a line already trimmed by parse_header, and reads V4+ and V4++ style sections the same way.
Section section_named(std::string_view line) {
    const std::string name = ascii::lower(line);
    if (name == "[script info]") return Section::Info;
    if (name == "[v4+ styles]" || name == "[v4++ styles]") return Section::Styles;
    if (name == "[v4 styles]") return Section::LegacyStyles;
    if (name == "[events]") return Section::Events;
    return Section::None;
}

std::vector<std::string> parse_format(std::string_view value) {
    std::vector<std::string> names;
    // Names are trimmed and lowercased, so MarginL in a Format line matches the key marginl.
    for (const auto piece : subs::split(value, ',')) names.push_back(ascii::lower(utf8::trim(piece)));
    return names;
}

// The trimmed piece of a Style line at the position of `key` in the Format list.
std::optional<std::string_view> field(const std::vector<std::string>& format,
                                      const std::vector<std::string_view>& pieces, std::string_view key) {
    // A key missing from the Format list, or a Style line with too few pieces, gives nothing, and
    // the style keeps its default for that field.
    const auto at = std::ranges::find(format, key);
    if (at == format.end()) return std::nullopt;
    const auto index = static_cast<size_t>(at - format.begin());
    if (index >= pieces.size()) return std::nullopt;
    return utf8::trim(pieces[index]);
}

AssStyle parse_style(const std::vector<std::string>& format, std::string_view value, bool legacy) {
    AssStyle style;
    // The line is split on every comma, so each piece lines up with one Format name.
    const auto pieces = subs::split(value, ',');
    const auto get = [&](std::string_view key) { return field(format, pieces, key); };
    if (const auto name = get("name")) style.name = std::string(*name);
    if (const auto size = get("fontsize")) {
        const auto v = parse_float(*size);
        // Sizes are held to 1 through 1000, and a value that is not a number gives 20.
        style.font_size = v ? std::clamp(*v, 1.0f, 1000.0f) : 20.0f;
    }
    if (const auto colour = get("primarycolour")) style.primary_colour = parse_colour(*colour).value_or(0xFFFFFFFF);
    auto outline = get("outlinecolour");
    // TertiaryColour is used when OutlineColour is absent, and an unreadable outline colour gives
    // 0x000000FF.
    if (!outline) outline = get("tertiarycolour");
    if (outline) style.outline_colour = parse_colour(*outline).value_or(0x000000FF);
    const auto flag = [&](std::string_view key, uint8_t& out) {
        // Any nonzero number turns the flag on, so 1 and -1 both set it, and an unreadable value
        // turns it off.
        if (const auto piece = get(key)) out = parse_int(*piece).value_or(0) != 0 ? 1 : 0;
    };
    flag("bold", style.bold);
    flag("italic", style.italic);
    flag("underline", style.underline);
    flag("strikeout", style.strikeout);
    if (const auto piece = get("alignment")) {
        if (const auto v = parse_int(*piece)) {
            // Legacy sections map the older numbering. V4+ takes 1 to 9 and turns anything else
            // into 2, and an unreadable value keeps the default.
            if (legacy) style.alignment = legacy_alignment(*v);
            else style.alignment = *v >= 1 && *v <= 9 ? static_cast<uint8_t>(*v) : 2;
        }
    }
    const auto margin = [&](std::string_view key, int32_t& out) {
        // An unreadable margin gives 10.
        if (const auto piece = get(key)) out = parse_int(*piece).value_or(10);
    };
    margin("marginl", style.margin_l);
    margin("marginr", style.margin_r);
    margin("marginv", style.margin_v);
    return style;
}

void set_script_size(AssScript& script, int32_t read_x, int32_t read_y) {
    constexpr int32_t max_res = 100'000;
    // Values are held to 0 through 100,000, and a value of zero or less counts as missing.
    const auto x = static_cast<uint32_t>(std::clamp(read_x, 0, max_res));
    const auto y = static_cast<uint32_t>(std::clamp(read_y, 0, max_res));
    if (read_x > 0 && read_y > 0) {
        script.play_res_x = x;
        script.play_res_y = y;
    } else if (read_y > 0) {
        script.play_res_y = y;
        // Given only a height, the width is set at 4:3, so 480 gives 640.
        script.play_res_x = 4 * y / 3;
    } else if (read_x > 0) {
        script.play_res_x = x;
        // Given only a width, the height is three quarters of it and at least 1, so 640 gives 480
        // and 1 gives 1 rather than 0. With neither, the defaults stay.
        script.play_res_y = std::max<uint32_t>(3 * x / 4, 1);
    }
}

}  // namespace

AssScript parse_header(std::string_view text) {
    AssScript script;
    Section section = Section::None;
    std::vector<std::string> style_format;
    int32_t read_x = 0, read_y = 0;

    for (const auto raw : subs::split_lines(subs::skip_byte_order_marks(text))) {
        const std::string_view line = utf8::trim(raw);
        // Blank lines and lines starting with ! or ; are skipped.
        if (line.empty() || line.front() == '!' || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = section_named(line);
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // The key is what comes before the first colon, lowercased, so PlayResX and playresx
        // match.
        const std::string key = ascii::lower(utf8::trim(line.substr(0, colon)));
        const std::string_view value = utf8::trim(line.substr(colon + 1));
        switch (section) {
            case Section::Info:
                // Unreadable sizes count as 0, which means missing, and only the exact value 2
                // turns WrapStyle 2 on.
                if (key == "playresx") read_x = parse_int(value).value_or(0);
                else if (key == "playresy") read_y = parse_int(value).value_or(0);
                else if (key == "wrapstyle") script.wrap_style_2 = value == "2";
                break;
            case Section::Styles:
            case Section::LegacyStyles:
                // A Style line uses the Format line read before it, and before any Format every
                // field keeps its default. Styles past max_styles are ignored.
                if (key == "format") style_format = parse_format(value);
                else if (key == "style" && script.styles.size() < max_styles)
                    script.styles.push_back(parse_style(style_format, value, section == Section::LegacyStyles));
                break;
            case Section::Events:
                if (key == "format") script.event_format = parse_format(value);
                break;
            case Section::None: break;  // before the first section, or an unknown one
        }
    }
    // The size is settled once after all lines, so PlayResX and PlayResY may come in either order
    // or in different Script Info sections.
    set_script_size(script, read_x, read_y);
    // A script with no styles still gets one default style, so the list is never empty on return.
    if (script.styles.empty()) script.styles.emplace_back();
    return script;
}

}  // namespace slx::ass
