// The five audio-setting setters share one rule: replace the one field, keep
// the ranges, and store and pass on the record only when it changed.

#include <span>

#include "app/app.hpp"
#include "host/storage.hpp"

namespace slx {

namespace {
constexpr std::string_view audio_settings_key = "settings/audio";
}

void App::change_audio_settings(HostState& host, const AudioSettings& wanted) {
    auto change = audio_settings::change(audio_settings, wanted);
    if (!change) return;
    audio_settings = change->settings;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(change->text.data()), change->text.size());
    // A failed write keeps the new settings for this run; the next change writes again.
    storage::write_atomic(host.storage, audio_settings_key, bytes);
    if (session) session->audio_settings = audio_settings;
}

void App::set_crossfade(HostState& host, bool on) {
    AudioSettings wanted = audio_settings;
    wanted.crossfade = on;
    change_audio_settings(host, wanted);
}

void App::set_crossfade_secs(HostState& host, uint8_t seconds) {
    AudioSettings wanted = audio_settings;
    wanted.crossfade_secs = seconds;
    change_audio_settings(host, wanted);
}

void App::set_auto_level(HostState& host, bool on) {
    AudioSettings wanted = audio_settings;
    wanted.auto_level = on;
    change_audio_settings(host, wanted);
}

void App::set_target_lufs(HostState& host, int8_t lufs) {
    AudioSettings wanted = audio_settings;
    wanted.target_lufs = lufs;
    change_audio_settings(host, wanted);
}

void App::set_level_mode(HostState& host, bool album) {
    AudioSettings wanted = audio_settings;
    wanted.level_mode = album ? LevelMode::Album : LevelMode::Track;
    change_audio_settings(host, wanted);
}

}  // namespace slx
