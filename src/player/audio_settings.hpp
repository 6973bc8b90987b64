#pragma once

// The user's audio preferences (crossfade, auto-level) and their stored text,
// the item "settings/audio".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace slx {

enum class LevelMode : uint8_t { Track = 0, Album = 1 };

struct AudioSettings {
    bool crossfade = false;
    bool auto_level = false;
    LevelMode level_mode = LevelMode::Track;
    uint8_t crossfade_secs = 5;  // 2..10
    int8_t target_lufs = -14;    // -23..-10

    bool operator==(const AudioSettings&) const = default;
};

// A changed record and the text to store for it.
struct AudioSettingsChange {
    AudioSettings settings;
    std::string text;
};

namespace audio_settings {

inline constexpr uint8_t min_crossfade_secs = 2;
inline constexpr uint8_t max_crossfade_secs = 10;
inline constexpr int8_t min_target_lufs = -23;
inline constexpr int8_t max_target_lufs = -10;

// The record with its crossfade length and loudness target in range.
AudioSettings clamp(AudioSettings settings);

// Reads the stored text; none when it is not an audio settings text. Values
// that cannot be used leave the defaults.
std::optional<AudioSettings> parse(std::string_view text);

// The stored text: a header line and one key=value line per field.
std::string to_text(const AudioSettings& settings);

// The rule of every setter: `wanted` is `current` with one field replaced.
// Answers the clamped record and its text when it differs from `current`,
// none when nothing changes (and nothing is to be written).
std::optional<AudioSettingsChange> change(const AudioSettings& current, const AudioSettings& wanted);

}  // namespace audio_settings

}  // namespace slx
