// The audio settings' commands: each changes one setting through its setter
// and says what it is now. The audio panel shows the values itself, so the
// message stays away while the panel is open.

#include <string>
#include <type_traits>

#include "app/app.hpp"

namespace slx {

void App::audio_setting_command(HostState& host, const Command& command, int64_t now_us) {
    const AudioSettings& a = playback_.audio_settings;
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, cmd::SetCrossfade>) {
                set_crossfade(host, c.on);
                show_setting_message(a.crossfade ? "Crossfade on (" + std::to_string(a.crossfade_secs) + " s)"
                                                 : std::string("Crossfade off"),
                                     now_us);
            } else if constexpr (std::is_same_v<C, cmd::SetCrossfadeSecs>) {
                set_crossfade_secs(host, c.secs);
                show_setting_message("Crossfade " + std::to_string(a.crossfade_secs) + " s", now_us);
            } else if constexpr (std::is_same_v<C, cmd::SetAutoLevel>) {
                set_auto_level(host, c.on);
                show_setting_message(a.auto_level ? "Auto-level on (" + std::to_string(a.target_lufs) + " LUFS)"
                                                  : std::string("Auto-level off"),
                                     now_us);
            } else if constexpr (std::is_same_v<C, cmd::SetTargetLufs>) {
                set_target_lufs(host, c.lufs);
                show_setting_message("Level target " + std::to_string(a.target_lufs) + " LUFS", now_us);
            } else if constexpr (std::is_same_v<C, cmd::SetLevelMode>) {
                set_level_mode(host, c.mode != 0);
                show_setting_message(c.mode != 0 ? "Leveling whole albums" : "Leveling each track", now_us);
            }
        },
        command);
}

}  // namespace slx
