#pragma once

// The player's menus, built afresh from the now-playing record each time one
// opens: the player menu with its submenus, and the speed, tracks and queue
// popups of the control bar. The builders only read the record.

#include <cstdint>
#include <vector>

#include "ui/now_playing.hpp"
#include "ui/ui_state.hpp"

namespace slx::actions {

std::vector<MenuRow> player_menu(const NowPlaying& np);
std::vector<MenuRow> seek_menu();
std::vector<MenuRow> loop_menu(const NowPlaying& np);
std::vector<MenuRow> volume_menu(const NowPlaying& np);
std::vector<MenuRow> speed_rows(const NowPlaying& np);
std::vector<MenuRow> audio_effects_menu(const NowPlaying& np);
std::vector<MenuRow> audio_track_rows(const NowPlaying& np);
std::vector<MenuRow> subtitle_rows(const NowPlaying& np);
std::vector<MenuRow> chapters_menu(const NowPlaying& np);
std::vector<MenuRow> playlist_menu(const NowPlaying& np);
std::vector<MenuRow> queue_menu(const NowPlaying& np);
std::vector<MenuRow> tracks_menu(const NowPlaying& np);

// Append one value row of the "Crossfade length" (seconds) and "Target
// level" (LUFS) submenus, ticked when it is the current value.
void crossfade_length_row(std::vector<MenuRow>& rows, uint8_t secs, uint8_t current);
void level_target_row(std::vector<MenuRow>& rows, int8_t lufs, int8_t current);

}  // namespace slx::actions
