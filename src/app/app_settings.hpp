#pragma once

// The application's own preferences and the answers to its one-time
// questions, stored as the item "settings/app".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace slx {

// The answer to a one-time question.
enum class OfferState : uint8_t { Ask, Never, Done };

struct AppSettings {
    bool auto_check = false;
    int64_t last_check = 0;  // seconds since the Unix epoch; 0 means never
    std::string skipped;     // the version the user chose to skip
    OfferState integration = OfferState::Ask;
    OfferState default_player = OfferState::Ask;
    bool tooltips = true;
    bool viz_cycle = false;
    bool viz_random = false;
    uint16_t viz_secs = 60;  // one of 15, 30, 60, 120, 300, 600
    bool history_paused = false;

    // None when the header line is not "slx-app-settings 1"; a value that
    // cannot be used leaves its own default.
    static std::optional<AppSettings> parse(std::string_view text);

    bool operator==(const AppSettings&) const = default;
};

inline constexpr std::string_view app_settings_key = "settings/app";
inline constexpr std::string_view theme_key = "settings/theme";
inline constexpr std::string_view audio_settings_key = "settings/audio";

// The stored text: the header and every key, in order, on its own line.
std::string write_app_settings(const AppSettings& settings);

}  // namespace slx
