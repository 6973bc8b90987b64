/*
 * Reads and writes audio settings as a header line followed by key=value lines, using
 * key_value::split. Parsing begins from default AudioSettings and applies the entries in order;
 * unknown keys and values that fail to parse leave the field as it was. Every parsed or requested
 * value is passed through clamp. change compares the clamped request with the current settings and
 * returns the text to store only when something differs.
 */
#include "player/audio_settings.hpp"

#include <algorithm>

#include "core/key_value_text.hpp"
#include "player/decimal_impl.hpp"

namespace slx::audio_settings {

namespace {

// Parsing requires the header text to start with this name. to_text writes it followed by version
// 1.
constexpr std::string_view header = "slx-audio-settings";

// Only these six spellings are accepted; anything else returns nullopt and the field keeps its
// value.
std::optional<bool> parse_flag(std::string_view value) {
    if (value == "1" || value == "on" || value == "true") return true;
    if (value == "0" || value == "off" || value == "false") return false;
    return std::nullopt;
}

std::optional<LevelMode> parse_level_mode(std::string_view value) {
    if (value == "track") return LevelMode::Track;
    if (value == "album") return LevelMode::Album;
    return std::nullopt;
}

template <class T>
void set_if(T& field, std::optional<T> value) {
    if (value) field = *value;
}

// Keys are matched exactly. Because entries are applied in order, a repeated key ends with its
// last valid value.
void apply_entry(AudioSettings& s, std::string_view key, std::string_view value) {
    if (key == "crossfade") set_if(s.crossfade, parse_flag(value));
    else if (key == "auto_level") set_if(s.auto_level, parse_flag(value));
    else if (key == "crossfade_secs") set_if(s.crossfade_secs, decimal::parse_int<uint8_t>(value));
    else if (key == "target_lufs") set_if(s.target_lufs, decimal::parse_int<int8_t>(value));
    else if (key == "level_mode") set_if(s.level_mode, parse_level_mode(value));
}

}  // namespace

// Only the two numeric fields have ranges; the flags and the level mode pass through unchanged.
AudioSettings clamp(AudioSettings s) {
    s.crossfade_secs = std::clamp(s.crossfade_secs, min_crossfade_secs, max_crossfade_secs);
    s.target_lufs = std::clamp(s.target_lufs, min_target_lufs, max_target_lufs);
    return s;
}

// Returns nullopt only when the header is wrong. A valid header with no entries yields clamped
// defaults.
std::optional<AudioSettings> parse(std::string_view text) {
    const key_value::Text lines = key_value::split(text);
    // The version after the name is not compared.
    if (!lines.header.starts_with(header)) return std::nullopt;
    AudioSettings s;
    for (const auto& [key, value] : lines.entries) apply_entry(s, key, value);
    return clamp(s);
}

std::string to_text(const AudioSettings& s) {
    std::string out(header);
    // Every field is written, in a fixed order, so parse reads back exactly what this produced.
    out += " 1\ncrossfade=";
    out += s.crossfade ? '1' : '0';
    out += "\ncrossfade_secs=" + std::to_string(s.crossfade_secs);
    out += "\nauto_level=";
    out += s.auto_level ? '1' : '0';
    out += "\ntarget_lufs=" + std::to_string(s.target_lufs);
    out += "\nlevel_mode=";
    out += s.level_mode == LevelMode::Album ? "album" : "track";
    out += '\n';
    return out;
}

// Comparing after clamping means a request outside the range that clamps to the current values
// counts as no change.
std::optional<AudioSettingsChange> change(const AudioSettings& current, const AudioSettings& wanted) {
    const AudioSettings next = clamp(wanted);
    if (next == current) return std::nullopt;
    return AudioSettingsChange{next, to_text(next)};
}

}  // namespace slx::audio_settings
