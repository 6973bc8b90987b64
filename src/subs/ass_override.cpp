// The override tags inside "{...}" blocks of ASS dialogue text.

#include <algorithm>
#include <array>

#include "core/arith.hpp"
#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "subs/ass_event_impl.hpp"
#include "subs/text_scan.hpp"

namespace slx::ass {

namespace {

// The kind of change a matched tag makes; Drop stands for tags that are recognised only so that
// they change nothing.
enum class Effect {
    Position,
    Drop,
    NumpadAlign,
    Alpha,
    Colour,
    FontSize,
    Bold,
    LegacyAlign,
    Italic,
    Underline,
    Strikeout,
    Drawing,
    Reset
};

// Pairs a lower-cased tag-name prefix with its effect. Because match takes the first hit, a prefix
// must come after any longer prefix that shares its start. For example "fscx120" matches "fsc" and
// is dropped, while "fs40" fails "fsc" on its third byte and reaches "fs" as a font size.
struct Prefix {
    std::string_view name;
    Effect effect;
};

// Tested in this order; the first prefix of the lower-cased tag decides.
constexpr std::array<Prefix, 39> prefixes{{
    {"pos(", Effect::Position}, {"move(", Effect::Position}, {"t(", Effect::Drop},        {"fad(", Effect::Drop},
    {"fade(", Effect::Drop},    {"clip(", Effect::Drop},     {"iclip(", Effect::Drop},    {"org(", Effect::Drop},
    {"fn", Effect::Drop},       {"fsc", Effect::Drop},       {"fsp", Effect::Drop},       {"fr", Effect::Drop},
    {"fa", Effect::Drop},       {"fe", Effect::Drop},        {"an", Effect::NumpadAlign}, {"alpha", Effect::Alpha},
    {"1a", Effect::Alpha},      {"1c", Effect::Colour},      {"c", Effect::Colour},       {"2c", Effect::Drop},
    {"3c", Effect::Drop},       {"4c", Effect::Drop},        {"2a", Effect::Drop},        {"3a", Effect::Drop},
    {"4a", Effect::Drop},       {"fs", Effect::FontSize},    {"be", Effect::Drop},        {"bord", Effect::Drop},
    {"blur", Effect::Drop},     {"b", Effect::Bold},         {"a", Effect::LegacyAlign},  {"iclip", Effect::Drop},
    {"i", Effect::Italic},      {"u", Effect::Underline},    {"shad", Effect::Drop},      {"s", Effect::Strikeout},
    {"pbo", Effect::Drop},      {"p", Effect::Drawing},      {"r", Effect::Reset},
}};

// The tags of a block: cut at backslashes outside parentheses, the piece
// before the first one dropped.
std::vector<std::string_view> split_tags(std::string_view block) {
    std::vector<std::string_view> tags;
    size_t depth = 0, start = 0;
    bool first = true;
    // The loop runs one step past the end and treats that step as a backslash, so the last tag is
    // cut too.
    for (size_t i = 0; i <= block.size(); ++i) {
        const bool at_end = i == block.size();
        const char c = at_end ? '\\' : block[i];
        // A ')' with no open '(' leaves depth at zero instead of wrapping the unsigned counter.
        if (c == '(') ++depth;
        else if (c == ')') depth = depth > 0 ? depth - 1 : 0;
        else if (c == '\\' && (depth == 0 || at_end)) {
            // Only the text before the first backslash is skipped. An empty piece from "\\"
            // matches no prefix later and is ignored.
            if (!first) tags.push_back(block.substr(start, i - start));
            first = false;
            start = i + 1;
        }
    }
    return tags;
}

// An empty argument restores the style's value. Any other argument becomes 1 when it reads as a
// nonzero integer, so "\b700" gives 1, and it becomes 0 otherwise, so "\bx" gives 0.
void set_flag(uint8_t& flag, std::string_view rest, uint8_t style_value) {
    if (rest.empty()) flag = style_value;
    else flag = parse_int(rest).value_or(0) != 0 ? 1 : 0;
}

// Only the AA byte changes. ASS alpha counts transparency, so it is inverted: "&H80&" gives 255 -
// 0x80 = 0x7F. Text that does not read as hex leaves the colour as it was.
void set_alpha(subs::Rgba& colour, std::string_view rest) {
    while (rest.starts_with("&H")) rest.remove_prefix(2);
    while (rest.starts_with("&h")) rest.remove_prefix(2);
    while (rest.ends_with('&')) rest.remove_suffix(1);
    const auto v = subs::parse_hex_u32(rest);
    if (v) colour = (colour & 0xFFFFFF00) | (255 - (*v & 0xFF));
}

void set_position(EventState& state, std::string_view tag) {
    // The find always succeeds, because both Position prefixes end in '('.
    std::string_view args = tag.substr(tag.find('(') + 1);
    while (args.ends_with(')')) args.remove_suffix(1);
    // Only the first two pieces are read, so for \move the start point becomes the position. Fewer
    // than two readable numbers leave pos unchanged.
    const auto pieces = subs::split_n(args, ',', 3);
    if (pieces.size() < 2) return;
    const auto x = parse_float(utf8::trim(pieces[0]));
    const auto y = parse_float(utf8::trim(pieces[1]));
    if (!x || !y) return;
    state.pos = std::pair{sat_cast<int32_t>(static_cast<double>(*x)), sat_cast<int32_t>(static_cast<double>(*y))};
}

// A linear scan in table order; the first prefix that fits wins.
std::optional<Prefix> match(std::string_view lower) {
    for (const Prefix& p : prefixes) {
        if (lower.starts_with(p.name)) return p;
    }
    return std::nullopt;
}

void apply_tag(std::string_view tag, EventState& state, const AssStyle& event_style,
               const std::vector<AssStyle>& styles) {
    // Only the lower-cased copy is matched. rest is cut from the original tag at the prefix's
    // length, so its case is kept.
    const auto prefix = match(ascii::lower(tag));
    if (!prefix) return;
    const std::string_view rest = utf8::trim(tag.substr(prefix->name.size()));
    RunLook& look = state.look;
    switch (prefix->effect) {
        case Effect::Drop: break;
        case Effect::Position: set_position(state, tag); break;
        case Effect::Bold: set_flag(look.bold, rest, event_style.bold); break;
        case Effect::Italic: set_flag(look.italic, rest, event_style.italic); break;
        case Effect::Underline: set_flag(look.underline, rest, event_style.underline); break;
        case Effect::Strikeout: set_flag(look.strikeout, rest, event_style.strikeout); break;
        // An empty argument restores the style's primary colour, alpha included. Otherwise the
        // current alpha byte is kept, so with 0xFFFFFF7F, "\c&H0000FF&" gives 0xFF00007F.
        case Effect::Colour:
            if (rest.empty()) {
                look.colour = event_style.primary_colour;
            } else if (const auto c = parse_colour(rest)) {
                look.colour = (*c & 0xFFFFFF00) | (look.colour & 0xFF);
            }
            break;
        case Effect::Alpha: set_alpha(look.colour, rest); break;
        // Unreadable, zero or negative sizes are ignored. Other sizes are capped at 1000, the same
        // range that styles keep.
        case Effect::FontSize:
            if (rest.empty()) {
                look.font_size = event_style.font_size;
            } else if (const auto size = parse_float(rest); size && *size > 0) {
                look.font_size = std::min(*size, 1000.0f);
            }
            break;
        case Effect::NumpadAlign:
            // A readable value outside 1..9 falls back to 2 (bottom centre); an unreadable one
            // changes nothing.
            if (const auto v = parse_int(rest)) state.alignment = *v >= 1 && *v <= 9 ? static_cast<uint8_t>(*v) : 2;
            break;
        case Effect::LegacyAlign:
            if (const auto v = parse_int(rest)) state.alignment = legacy_alignment(*v);
            break;
        // Any value that is not a positive integer, unreadable text included, turns drawing off.
        case Effect::Drawing: state.drawing = parse_int(rest).value_or(0) > 0; break;
        // Only the run's look is reset; pos, alignment and drawing keep their values. An unknown
        // style name falls back to the first style in the list.
        case Effect::Reset: look = RunLook::of(rest.empty() ? event_style : find_style(styles, rest)); break;
    }
}

}  // namespace

void apply_override_block(std::string_view block, EventState& state, const AssStyle& event_style,
                          const std::vector<AssStyle>& styles) {
    // Tags are applied in block order, so a later tag overrides an earlier one of the same kind.
    for (const std::string_view piece : split_tags(block)) {
        apply_tag(utf8::trim(piece), state, event_style, styles);
    }
}

}  // namespace slx::ass
