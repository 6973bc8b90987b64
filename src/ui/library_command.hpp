#pragma once

// What the library screen asks of the application: a library command (play,
// add, heart, edit, sort, the visualizer's switches), carried inside one
// Command, and the requests that carry text (a playlist's name, a tag edit),
// which the screen queues and the application drains once a frame.
// Plain values, copied and compared.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace slx {

// What an action applies to; the screen turns it into library ids only when
// the command runs. Unknown kinds name nothing.
enum class TargetKind : uint32_t {
    Track = 0,
    Video = 1,
    Album = 2,
    Artist = 3,
    Playlist = 4,
    PlaylistFrom = 5,
    AllTracks = 6,
    Favorites = 7,
    FavoriteVideos = 8,
    ViewFrom = 9,  // the id is the position in the shown list to start at
    View = 10,
    Queue = 11,
    None = 0xFFFF'FFFF,  // a new playlist that starts empty
};

struct LibraryTarget {
    TargetKind kind = TargetKind::None;
    uint32_t id = 0;
    bool operator==(const LibraryTarget&) const = default;
};

// How Play fills the queue; every value from AddToQueue up acts as it.
enum class PlayMode : uint8_t { Play = 0, Shuffle = 1, PlayNext = 2, AddToQueue = 3 };

enum class LibraryCommandTag : uint8_t {
    Play = 0,                    // a = PlayMode; x, y = target; z = item index
    AddToPlaylist = 1,           // x = playlist id; y, z = target
    NewPlaylistFrom = 2,         // x, y = target
    NewPlaylist = 3,             //
    AddFolder = 4,               //
    Rescan = 5,                  // x = folder index, 0xFFFFFFFF every folder
    RemoveFolder = 6,            // x = folder index
    ImportPlaylist = 7,          //
    ExportPlaylist = 8,          // a = 0 M3U8, else PLS; x = playlist id
    DeletePlaylist = 9,          // x = playlist id
    RenamePlaylist = 10,         // x = playlist id
    RemoveFromPlaylist = 11,     // x = playlist id; y = item index
    MovePlaylistItem = 12,       // a = signed step; x = playlist id; y = item index
    PlayEntryNext = 13,          // x = queue entry id
    OpenAboutLink = 14,          // a = link kind
    EditTags = 15,               // x, y = target
    ToggleFavorite = 16,         // x = track or video id
    ToggleFavorites = 17,        // x, y = target
    RemoveFromHistory = 18,      // y, z = the history entry's seq (high, low)
    AskClearHistory = 19,        //
    SetSort = 20,                // a = sort key; b = 1 ascending
    Reserved21 = 21,             // accepted, changes nothing
    Reserved22 = 22,             // accepted, changes nothing
    StepVisualizerScene = 23,    // a = signed step
    NextVisualizerPalette = 24,  //
    ToggleVisualizerNames = 25,  //
    SwitchVisualizer = 26,       //
    ToggleSceneCycling = 27,     //
};

// One library command: a tag and five payload slots, read as the tag says.
struct LibraryCommand {
    LibraryCommandTag tag = LibraryCommandTag::Play;
    uint8_t a = 0;
    uint8_t b = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;

    static LibraryCommand play(PlayMode mode, LibraryTarget target, uint32_t item_index = 0) {
        return {LibraryCommandTag::Play,
                static_cast<uint8_t>(mode),
                0,
                static_cast<uint32_t>(target.kind),
                target.id,
                item_index};
    }
    // The history entry is named by its seq, which stays with it while
    // older entries leave the stored list.
    static LibraryCommand remove_from_history(uint64_t seq) {
        return {LibraryCommandTag::RemoveFromHistory,
                0,
                0,
                0,
                static_cast<uint32_t>(seq >> 32),
                static_cast<uint32_t>(seq)};
    }
    uint64_t history_seq() const { return (static_cast<uint64_t>(y) << 32) | z; }
    // The target in slots x and y (Play, NewPlaylistFrom, EditTags, ToggleFavorites).
    LibraryTarget target_xy() const { return {static_cast<TargetKind>(x), y}; }
    // The target in slots y and z (AddToPlaylist).
    LibraryTarget target_yz() const { return {static_cast<TargetKind>(y), z}; }

    bool operator==(const LibraryCommand&) const = default;
};

// One field of a tag edit: the tag's key and its new text, none to clear it.
struct FieldEdit {
    uint8_t key = 0;
    std::optional<std::string> value;
    bool operator==(const FieldEdit&) const = default;
};

// Whether a tag edit is of one track or of every track of an album. Not a
// LibraryTarget, whose kind 1 is a video.
enum class TagFormKind : uint32_t { Track = 0, Album = 1 };

// What a tag save does with the cover.
enum class CoverAction : uint8_t { Keep = 0, Remove = 1, Replace = 2 };

namespace lib_request {

struct CreatePlaylist {
    LibraryTarget target;  // kind None: an empty playlist
    std::string name;
    bool operator==(const CreatePlaylist&) const = default;
};
struct SaveTagEdit {
    CoverAction cover_action = CoverAction::Keep;  // Replace: with the picture picked
    TagFormKind kind = TagFormKind::Track;
    uint32_t id = 0;
    std::vector<FieldEdit> edits;
    bool operator==(const SaveTagEdit&) const = default;
};
struct ChooseCover {
    bool operator==(const ChooseCover&) const = default;
};
struct RenamePlaylist {
    uint32_t playlist_id = 0;
    std::string name;
    bool operator==(const RenamePlaylist&) const = default;
};

}  // namespace lib_request

using LibraryRequest = std::variant<lib_request::CreatePlaylist, lib_request::SaveTagEdit, lib_request::ChooseCover,
                                    lib_request::RenamePlaylist>;

}  // namespace slx
