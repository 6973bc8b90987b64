#pragma once

// The library screen's commands as its menus, keys and clicks send them:
// one maker per action, so every place that offers an action sends the
// same payload.

#include <cstdint>

#include "ui/command.hpp"

namespace slx::lib_cmd {

inline Command library(LibraryCommandTag tag, uint32_t x = 0, uint32_t y = 0, uint32_t z = 0, uint8_t a = 0,
                       uint8_t b = 0) {
    return cmd::Library{{tag, a, b, x, y, z}};
}

inline Command play(PlayMode mode, LibraryTarget target, uint32_t item_index = 0) {
    return cmd::Library{LibraryCommand::play(mode, target, item_index)};
}

// The targets in slots x and y.
inline Command with_target(LibraryCommandTag tag, LibraryTarget target) {
    return library(tag, static_cast<uint32_t>(target.kind), target.id);
}

inline Command add_to_playlist(uint32_t playlist_id, LibraryTarget target) {
    return library(LibraryCommandTag::AddToPlaylist, playlist_id, static_cast<uint32_t>(target.kind), target.id);
}

inline Command toggle_favorite(uint32_t id) { return library(LibraryCommandTag::ToggleFavorite, id); }

// A playlist item one place up (-1) or down (+1); the step rides in slot a.
inline Command move_playlist_item(int8_t step, uint32_t playlist_id, uint32_t item) {
    return library(LibraryCommandTag::MovePlaylistItem, playlist_id, item, 0, static_cast<uint8_t>(step));
}

inline Command set_sort(uint8_t key, bool ascending) {
    return library(LibraryCommandTag::SetSort, 0, 0, 0, key, ascending ? 1 : 0);
}

inline Command remove_from_history(uint64_t seq) { return cmd::Library{LibraryCommand::remove_from_history(seq)}; }

// The visualizer's effect one step back (-1) or on (+1).
inline Command step_visualizer(int8_t step) {
    return library(LibraryCommandTag::StepVisualizerScene, 0, 0, 0, static_cast<uint8_t>(step));
}

inline constexpr uint32_t every_folder = 0xFFFF'FFFF;

}  // namespace slx::lib_cmd
