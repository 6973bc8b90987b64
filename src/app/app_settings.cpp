/*
 * Reads and writes the "settings/app" text. The format is a header line followed by key=value
 * lines. Parsing starts from the defaults and applies each known key. Unknown keys are ignored,
 * and a repeated key takes its last value. Writing emits every field in a fixed order, so
 * parse(write_app_settings(s)) returns the same values.
 */
#include "app/app_settings.hpp"

#include <algorithm>
#include <array>

#include "core/key_value_text.hpp"
#include "player/decimal_impl.hpp"

namespace slx {
namespace {

constexpr std::string_view header = "slx-app-settings 1";
// The only scene lengths accepted, in seconds.
constexpr std::array<uint16_t, 6> scene_lengths = {15, 30, 60, 120, 300, 600};

OfferState parse_offer(std::string_view value) {
    if (value == "done") return OfferState::Done;
    if (value == "never") return OfferState::Never;
    // Any other text, including an empty one, means Ask.
    return OfferState::Ask;
}

std::string_view offer_name(OfferState state) {
    switch (state) {
        case OfferState::Never: return "never";
        case OfferState::Done: return "done";
        case OfferState::Ask: break;
    }
    return "ask";
}

uint16_t parse_scene_length(std::string_view value) {
    const auto secs = decimal::parse_int<uint16_t>(value);
    // A number not in the list falls back to 60, so "45" gives 60.
    return secs && std::ranges::find(scene_lengths, *secs) != scene_lengths.end() ? *secs : 60;
}

void apply_entry(AppSettings& s, std::string_view key, std::string_view value) {
    // Most flags are on only for "1". Tooltips stay on unless the value is "0".
    if (key == "auto_check") s.auto_check = value == "1";
    else if (key == "last_check") s.last_check = decimal::parse_int<int64_t>(value).value_or(0);
    else if (key == "skipped") s.skipped = value;
    else if (key == "integration") s.integration = parse_offer(value);
    else if (key == "default_player") s.default_player = parse_offer(value);
    else if (key == "tooltips") s.tooltips = value != "0";
    else if (key == "viz_cycle") s.viz_cycle = value == "1";
    else if (key == "viz_random") s.viz_random = value == "1";
    else if (key == "viz_secs") s.viz_secs = parse_scene_length(value);
    else if (key == "history_paused") s.history_paused = value == "1";
}

void add_line(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += '=';
    out += value;
    out += '\n';
}

std::string_view flag(bool on) { return on ? "1" : "0"; }

}  // namespace

std::optional<AppSettings> AppSettings::parse(std::string_view text) {
    const key_value::Text lines = key_value::split(text);
    // A wrong header rejects the whole text.
    if (lines.header != header) return std::nullopt;
    AppSettings settings;
    for (const auto& [key, value] : lines.entries) apply_entry(settings, key, value);
    return settings;
}

std::string write_app_settings(const AppSettings& s) {
    std::string skipped = s.skipped;
    // Line breaks are removed so the skipped value stays on its own line.
    std::erase_if(skipped, [](char c) { return c == '\r' || c == '\n'; });
    std::string out(header);
    out += '\n';
    add_line(out, "auto_check", flag(s.auto_check));
    add_line(out, "last_check", std::to_string(s.last_check));
    add_line(out, "skipped", skipped);
    add_line(out, "integration", offer_name(s.integration));
    add_line(out, "default_player", offer_name(s.default_player));
    add_line(out, "tooltips", flag(s.tooltips));
    add_line(out, "viz_cycle", flag(s.viz_cycle));
    add_line(out, "viz_random", flag(s.viz_random));
    add_line(out, "viz_secs", std::to_string(s.viz_secs));
    add_line(out, "history_paused", flag(s.history_paused));
    return out;
}

}  // namespace slx
