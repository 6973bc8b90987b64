/*
 * Gathers every request the screens can make into one std::variant of small structs. Alternatives
 * with nothing to carry are empty tags; the others hold a few integers, floats, flags or an
 * optional id, each with a default so every struct default-constructs. Each struct defaults
 * operator==, which std::variant's own == needs from every alternative. A default-constructed
 * Command holds the first alternative, OpenFile, and the order of the list fixes each
 * alternative's index, so reordering it changes what index() reports.
 */
#pragma once

// Command: what the screens ask of the application. Screens never change
// playback, the queue or the settings themselves; every key, row, button and
// slider gives one of these, and the application's handler carries it out.
// A plain value: copied, compared, kept in the key table and in menu rows.
// Two commands are equal when they are the same variant with equal payloads
// (floats by numeric equality, optional payloads by presence, then value).

#include <cstdint>
#include <optional>
#include <variant>

#include "ui/library_command.hpp"

namespace slx {
namespace cmd {

struct OpenFile {
    bool operator==(const OpenFile&) const = default;
};
struct PlayPause {
    bool operator==(const PlayPause&) const = default;
};
struct SeekBy {
    // Signed, so one type covers steps both ways; an int32 count of ms reaches about 24 days
    // either way.
    int32_t ms = 0;
    bool operator==(const SeekBy&) const = default;
};
struct SeekToFraction {
    // Compared as a float, so 0 and -0 are equal, and a NaN fraction equals no command, itself
    // included.
    float fraction = 0;
    bool operator==(const SeekToFraction&) const = default;
};
struct JumpToStart {
    bool operator==(const JumpToStart&) const = default;
};
struct JumpToEnd {
    bool operator==(const JumpToEnd&) const = default;
};
struct VolumeStep {
    // A signed step in percent, within -128..127.
    int8_t percent = 0;
    bool operator==(const VolumeStep&) const = default;
};
struct SetVolume {
    // Equality is float equality, as for SeekToFraction.
    float level = 0;
    bool operator==(const SetVolume&) const = default;
};
struct ToggleMute {
    bool operator==(const ToggleMute&) const = default;
};
struct ToggleFullscreen {
    bool operator==(const ToggleFullscreen&) const = default;
};
struct SpeedStep {
    // A signed count of steps; SetSpeed gives a factor instead and SpeedNormal carries nothing.
    int8_t steps = 0;
    bool operator==(const SpeedStep&) const = default;
};
struct SetSpeed {
    // Defaults to 1, unlike the other floats here, which default to 0.
    float factor = 1;
    bool operator==(const SetSpeed&) const = default;
};
struct SpeedNormal {
    bool operator==(const SpeedNormal&) const = default;
};
struct NextAudioTrack {
    bool operator==(const NextAudioTrack&) const = default;
};
struct NextSubtitles {
    bool operator==(const NextSubtitles&) const = default;
};
struct SelectAudioTrack {
    // A plain id that defaults to 0, unlike SelectSubtitles, whose optional can also carry no id
    // at all.
    uint32_t id = 0;
    bool operator==(const SelectAudioTrack&) const = default;
};
struct SelectSubtitles {
    std::optional<uint32_t> id;
    bool operator==(const SelectSubtitles&) const = default;
};  // none: off
struct FrameStep {
    int8_t direction = 0;
    bool operator==(const FrameStep&) const = default;
};  // above 0: forward
struct LoopMark {
    bool operator==(const LoopMark&) const = default;
};
struct LoopSetStart {
    bool operator==(const LoopSetStart&) const = default;
};
struct LoopSetEnd {
    bool operator==(const LoopSetEnd&) const = default;
};
struct LoopClear {
    bool operator==(const LoopClear&) const = default;
};
struct Next {
    bool operator==(const Next&) const = default;
};
struct Previous {
    bool operator==(const Previous&) const = default;
};
struct CycleRepeat {
    bool operator==(const CycleRepeat&) const = default;
};
struct ToggleShuffle {
    bool operator==(const ToggleShuffle&) const = default;
};
struct PlayQueueEntry {
    // PlayQueueEntry, RemoveQueueEntry and MoveQueueEntry all name their entry by an entry_id
    // field.
    uint32_t entry_id = 0;
    bool operator==(const PlayQueueEntry&) const = default;
};
struct RemoveQueueEntry {
    uint32_t entry_id = 0;
    bool operator==(const RemoveQueueEntry&) const = default;
};
struct MoveQueueEntry {
    uint32_t entry_id = 0;
    // A signed number of places, within -128..127, for one move.
    int8_t places = 0;
    bool operator==(const MoveQueueEntry&) const = default;
};
struct ClearQueue {
    bool operator==(const ClearQueue&) const = default;
};
struct AddFilesToQueue {
    bool operator==(const AddFilesToQueue&) const = default;
};
struct ShowQueue {
    bool operator==(const ShowQueue&) const = default;
};
struct SeekTo {
    // Held in 64 bits, unlike SeekBy's 32-bit ms, so any absolute position fits.
    int64_t us = 0;
    bool operator==(const SeekTo&) const = default;
};
struct ChapterStep {
    int8_t direction = 0;
    bool operator==(const ChapterStep&) const = default;
};  // above 0: forward
struct SetLibraryMode {
    // Names the wanted mode outright, while ToggleLibrary only flips it.
    bool library = false;
    bool operator==(const SetLibraryMode&) const = default;
};
struct ToggleLibrary {
    bool operator==(const ToggleLibrary&) const = default;
};
struct ShowSection {
    uint8_t section = 0;
    bool operator==(const ShowSection&) const = default;
};
struct ToggleVisualizer {
    bool operator==(const ToggleVisualizer&) const = default;
};
struct OpenLibraryItem {
    uint32_t kind = 0;  // 0 album, 1 artist, 2 playlist
    // Read together with kind, so equal ids of different kinds are different commands.
    uint32_t id = 0;
    bool operator==(const OpenLibraryItem&) const = default;
};
struct GoBack {
    bool operator==(const GoBack&) const = default;
};
struct CheckForUpdates {
    bool operator==(const CheckForUpdates&) const = default;
};
struct ToggleAppMenuEntry {
    bool operator==(const ToggleAppMenuEntry&) const = default;
};
struct ApplySetting {
    // A uint8 index, so at most 256 buttons can be told apart.
    uint8_t button = 0;
    bool operator==(const ApplySetting&) const = default;
};  // of the open dialog
struct ToggleDialogRow {
    // A uint8 row index, like ApplySetting's button.
    uint8_t row = 0;
    bool operator==(const ToggleDialogRow&) const = default;
};
struct CloseDialog {
    bool operator==(const CloseDialog&) const = default;
};
struct DialogBack {
    bool operator==(const DialogBack&) const = default;
};
struct BackToSettings {
    bool operator==(const BackToSettings&) const = default;
};
struct TypeText {
    // One code point per command, so typed text arrives as one TypeText per code point; EraseText
    // carries no payload.
    uint32_t code_point = 0;
    bool operator==(const TypeText&) const = default;
};
struct EraseText {
    bool operator==(const EraseText&) const = default;
};
struct ToggleFavorite {
    bool operator==(const ToggleFavorite&) const = default;
};
struct ShowHelp {
    bool operator==(const ShowHelp&) const = default;
};
struct Quit {
    bool operator==(const Quit&) const = default;
};
struct OpenSettings {
    bool operator==(const OpenSettings&) const = default;
};
struct OpenAudioSettings {
    bool operator==(const OpenAudioSettings&) const = default;
};
struct SetCrossfade {
    // Switching crossfade and setting its length are separate commands, so each changes without
    // touching the other.
    bool on = false;
    bool operator==(const SetCrossfade&) const = default;
};
struct SetCrossfadeSecs {
    // Whole seconds within 0..255.
    uint8_t secs = 0;
    bool operator==(const SetCrossfadeSecs&) const = default;
};
struct SetAutoLevel {
    bool on = false;
    bool operator==(const SetAutoLevel&) const = default;
};
struct SetTargetLufs {
    // Signed, since loudness targets in LUFS are usually negative numbers.
    int8_t lufs = 0;
    bool operator==(const SetTargetLufs&) const = default;
};
struct SetLevelMode {
    uint8_t mode = 0;
    bool operator==(const SetLevelMode&) const = default;
};  // 0 each track, 1 albums
// What the library screen asks of the library, the queue and its settings.
struct Library {
    // Compared with LibraryCommand's own ==, which the defaulted == here requires.
    LibraryCommand command;
    bool operator==(const Library&) const = default;
};

}  // namespace cmd

using Command = std::variant<
    cmd::OpenFile, cmd::PlayPause, cmd::SeekBy, cmd::SeekToFraction, cmd::JumpToStart, cmd::JumpToEnd, cmd::VolumeStep,
    cmd::SetVolume, cmd::ToggleMute, cmd::ToggleFullscreen, cmd::SpeedStep, cmd::SetSpeed, cmd::SpeedNormal,
    cmd::NextAudioTrack, cmd::NextSubtitles, cmd::SelectAudioTrack, cmd::SelectSubtitles, cmd::FrameStep, cmd::LoopMark,
    cmd::LoopSetStart, cmd::LoopSetEnd, cmd::LoopClear, cmd::Next, cmd::Previous, cmd::CycleRepeat, cmd::ToggleShuffle,
    cmd::PlayQueueEntry, cmd::RemoveQueueEntry, cmd::MoveQueueEntry, cmd::ClearQueue, cmd::AddFilesToQueue,
    cmd::ShowQueue, cmd::SeekTo, cmd::ChapterStep, cmd::SetLibraryMode, cmd::ToggleLibrary, cmd::ShowSection,
    cmd::ToggleVisualizer, cmd::OpenLibraryItem, cmd::GoBack, cmd::CheckForUpdates, cmd::ToggleAppMenuEntry,
    cmd::ApplySetting, cmd::ToggleDialogRow, cmd::CloseDialog, cmd::DialogBack, cmd::BackToSettings, cmd::TypeText,
    cmd::EraseText, cmd::ToggleFavorite, cmd::ShowHelp, cmd::Quit, cmd::OpenSettings, cmd::OpenAudioSettings,
    cmd::SetCrossfade, cmd::SetCrossfadeSecs, cmd::SetAutoLevel, cmd::SetTargetLufs, cmd::SetLevelMode, cmd::Library>;

}  // namespace slx
