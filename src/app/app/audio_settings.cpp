// The five audio-setting setters share one rule: replace the one field, keep
// the ranges, and store and pass on the record only when it changed.

#include "app/app.hpp"
#include "app/app_settings.hpp"
#include "app/settings_item.hpp"

namespace slx {

namespace {

// The record with one field replaced.
template <class T>
AudioSettings replaced(AudioSettings settings, T AudioSettings::*field, T value) {
    settings.*field = value;
    return settings;
}

}  // namespace

void App::change_audio_settings(HostState& host, const AudioSettings& wanted) {
    auto change = audio_settings::change(playback_.audio_settings, wanted);
    if (!change) return;
    playback_.audio_settings = change->settings;
    settings_item::write(host.storage, audio_settings_key, change->text);
    if (playback_.session) playback_.session->audio_settings = playback_.audio_settings;
}

void App::set_crossfade(HostState& host, bool on) {
    change_audio_settings(host, replaced(playback_.audio_settings, &AudioSettings::crossfade, on));
}

void App::set_crossfade_secs(HostState& host, uint8_t seconds) {
    change_audio_settings(host, replaced(playback_.audio_settings, &AudioSettings::crossfade_secs, seconds));
}

void App::set_auto_level(HostState& host, bool on) {
    change_audio_settings(host, replaced(playback_.audio_settings, &AudioSettings::auto_level, on));
}

void App::set_target_lufs(HostState& host, int8_t lufs) {
    change_audio_settings(host, replaced(playback_.audio_settings, &AudioSettings::target_lufs, lufs));
}

void App::set_level_mode(HostState& host, bool album) {
    change_audio_settings(host, replaced(playback_.audio_settings, &AudioSettings::level_mode,
                                         album ? LevelMode::Album : LevelMode::Track));
}

}  // namespace slx
