#pragma once

// NowPlaying: the snapshot of what plays that the application rebuilds after
// every change and the screens read (never write). Copying it is the record's
// clone: every field is copied deeply except the queue rows, which copies
// share. Equality compares every field, the queue rows by content, and
// decides whether a new frame must be drawn.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/tags.hpp"
#include "subs/cue.hpp"
#include "ui/dialog_model.hpp"

namespace slx {

// Buffering: play requested, the clock not yet running.
enum class PlaybackState : uint8_t {
    Idle = 0,
    Opening = 1,
    Paused = 2,
    Buffering = 3,
    Playing = 4,
    Ended = 5,
    Failed = 6
};

// The states in which the play control shows a pause symbol.
inline bool is_playing(PlaybackState state) {
    return state == PlaybackState::Buffering || state == PlaybackState::Playing;
}

struct TrackChoice {
    std::string label;
    uint32_t id = 0;
    bool operator==(const TrackChoice&) const = default;
};

struct QueueRow {
    std::string title;
    std::string subtitle;
    bool has_library_id = false;
    uint32_t library_id = 0;
    int64_t duration_us = 0;  // 0 without a library track
    uint64_t art_key = 0;     // 0 without a library track
    uint32_t entry_id = 0;
    bool current = false;
    bool operator==(const QueueRow&) const = default;
};

// The queue rows, one list shared by the record, its copies and the
// application's cache; never changed once made. Compared by content.
class SharedQueueRows {
public:
    SharedQueueRows() : rows_(std::make_shared<const std::vector<QueueRow>>()) {}
    explicit SharedQueueRows(std::shared_ptr<const std::vector<QueueRow>> rows)
        : rows_(rows ? std::move(rows) : std::make_shared<const std::vector<QueueRow>>()) {}

    const std::vector<QueueRow>& operator*() const { return *rows_; }
    const std::vector<QueueRow>* operator->() const { return rows_.get(); }
    const std::shared_ptr<const std::vector<QueueRow>>& shared() const { return rows_; }

    bool operator==(const SharedQueueRows& other) const { return rows_ == other.rows_ || *rows_ == *other.rows_; }

private:
    std::shared_ptr<const std::vector<QueueRow>> rows_;
};

struct PictureSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// Flags the application sets for the screens: what it offers in this run.
struct OfferFlags {
    uint8_t update_check_offered = 0;
    uint8_t tag_editing_offered = 0;  // the desktop program sets it every frame
    uint8_t quit_offered = 0;         // the desktop program sets it every frame
    uint8_t app_menu_entry = 0;       // the app-menu entry: can add, can remove, does not apply
    uint8_t links_offered = 0;        // web links can be handed to the desktop's browser
    bool operator==(const OfferFlags&) const = default;
};

// How many of the entries that play next the record lists.
constexpr size_t up_next_count = 5;

struct NowPlaying {
    std::optional<int64_t> duration;  // µs, when known
    std::optional<int64_t> loop_a;
    std::optional<int64_t> loop_b;
    std::optional<DialogModel> dialog;
    std::string title;
    std::vector<TrackChoice> audio_tracks;
    std::vector<TrackChoice> subtitle_tracks;
    std::vector<Cue> cues;  // the cues showing now
    std::vector<Chapter> chapters;
    std::string artist;
    std::string album;
    std::string version;
    std::string build;
    std::optional<std::string> cue_text;
    std::optional<std::string> error_text;
    std::optional<uint32_t> audio_track;
    std::optional<uint32_t> subtitle_track;  // none: subtitles off
    std::optional<uint32_t> library_id;
    std::optional<float> level_gain_db;
    SharedQueueRows queue_rows;
    std::vector<uint32_t> up_next;  // entry ids in the order they play next
    int64_t position = 0;           // µs
    PictureSize picture_size;
    uint64_t art_key = 0;
    uint64_t change_hash = 0;
    float volume = 0;
    float speed = 0;
    bool muted = false;
    bool fullscreen = false;
    bool has_video = false;
    bool favorite = false;
    bool viz_cycle = false;
    bool shuffle = false;
    bool has_next = false;
    bool crossfade = false;
    bool auto_level = false;
    uint8_t level_mode = 0;  // 0 each track, 1 whole albums
    uint8_t crossfade_secs = 5;
    int8_t target_lufs = -14;
    OfferFlags offer_state;
    uint8_t update_check = 2;
    PlaybackState state = PlaybackState::Idle;
    uint8_t repeat = 0;  // 0 off, 1 all, 2 one
    // An emptied queue lands on the player face rather than the library.
    bool player_landing = false;

    bool operator==(const NowPlaying&) const = default;
};

}  // namespace slx
