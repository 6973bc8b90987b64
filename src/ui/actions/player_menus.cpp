/*
 * Builds the player's menus as lists of MenuRow values from a NowPlaying record, with no state
 * kept between calls. Small helpers in the unnamed namespace make the row kinds: command rows with
 * key text, tickable choice rows, submenu rows and disabled compact headings. The public builders
 * put these together, and player_menu nests most of the others as submenus. The queue and chapter
 * lists share window_start, which keeps a long list to twelve rows around the current entry. A
 * separator flag on a row marks the start of a new group.
 */
#include "ui/actions/player_menus.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/arith.hpp"
#include "ui/actions/hint_texts.hpp"
#include "ui/actions/key_table.hpp"

namespace slx::actions {

namespace {

// Both window_start and the row loops of chapters_menu and queue_menu use this limit, so changing
// it moves the window and its "earlier"/"more" counts together.
constexpr size_t window_rows = 12;         // queue entries or chapters listed at most
constexpr size_t rows_before_current = 4;  // the current one is normally fifth
// Chapter starts and positions are in microseconds, so this is the half-second lead that
// current_chapter allows.
constexpr int64_t chapter_lead_us = 500'000;
// These are the speed choices in speed_rows, in order; a speed is ticked only when it lies within
// 0.001 of one of them.
constexpr float ladder[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 4.0f};

// Only these two values of offer_state.app_menu_entry add an app-menu row to player_menu; any
// other value leaves the row out.
constexpr uint8_t app_menu_can_add = 0;
constexpr uint8_t app_menu_can_remove = 1;

// A row that runs a command, showing the keys bound to it.
MenuRow command_row(std::string label, Command command, bool enabled = true, bool separator = false) {
    MenuRow row;
    row.label = std::move(label);
    // The key text comes from key_text for the command, so the label and the shortcut the row
    // shows always belong to the same command.
    row.key_text = key_text(command);
    row.command = std::move(command);
    row.enabled = enabled;
    row.separator = separator;
    return row;
}

// A row that picks a value: no key text, ticked when it is the current one.
MenuRow choice_row(std::string label, Command command, bool ticked) {
    MenuRow row;
    row.label = std::move(label);
    row.command = std::move(command);
    row.check_mark = ticked;
    return row;
}

// A submenu row has no command; it is opened through its submenu, and it can be disabled even when
// the submenu has rows.
MenuRow submenu_row(std::string label, std::vector<MenuRow> submenu, bool enabled, bool separator = false) {
    MenuRow row;
    row.label = std::move(label);
    row.submenu = std::move(submenu);
    row.enabled = enabled;
    row.separator = separator;
    return row;
}

// Headings are disabled and compact; tracks_menu finds its headings by the compact flag, and
// queue_menu uses them for its "earlier"/"more" counts.
MenuRow heading_row(std::string label) {
    MenuRow row;
    row.label = std::move(label);
    row.enabled = false;
    row.compact = true;
    return row;
}

// Any state other than Idle counts as open, so a paused file enables the same rows as a playing
// one.
bool media_open(const NowPlaying& np) { return np.state != PlaybackState::Idle; }

// The first index of a window of at most 12 of n items that shows `current`
// fifth where it can.
size_t window_start(size_t n, size_t current) {
    // Example with 20 items and current 10: last_start is 8 and wanted is 6, so rows 6 to 17 show.
    // With current 19, wanted is 15, but the window is held at 8 so it does not run past the end.
    // With 12 or fewer items, the window always starts at 0.
    const size_t last_start = n > window_rows ? n - window_rows : 0;
    const size_t wanted = current > rows_before_current ? current - rows_before_current : 0;
    return std::min(last_start, wanted);
}

// The chapter playing: the last one starting at most half a second after the
// position, else the first.
size_t current_chapter(const std::vector<Chapter>& chapters, int64_t position) {
    // sat_add keeps a position near the int64 maximum from wrapping around to a negative limit,
    // which would give chapter 0.
    const int64_t limit = sat_add(position, chapter_lead_us);
    // Scanning from the end returns the highest index whose start is within the limit, whether or
    // not the starts are sorted. Example: starts of min, max, -3, 30 s and so on at position 0
    // give index 2.
    for (size_t i = chapters.size(); i-- > 0;) {
        if (chapters[i].start <= limit) return i;
    }
    // When no chapter qualifies, and also when there are none, the result is 0. With an empty list
    // the caller's loop never reads it.
    return 0;
}

}  // namespace

std::vector<MenuRow> player_menu(const NowPlaying& np) {
    const bool open = media_open(np);
    std::vector<MenuRow> rows;
    rows.push_back(command_row("Open file…", cmd::OpenFile{}));
    // The label depends on is_playing, so a paused file shows "Play". The separator flags on this
    // row and the later rows split the menu into groups.
    rows.push_back(command_row(is_playing(np.state) ? "Pause" : "Play", cmd::PlayPause{}, open, true));
    rows.push_back(submenu_row("Seek", seek_menu(), open));
    rows.push_back(submenu_row("A-B loop", loop_menu(np), open));
    rows.push_back(submenu_row("Speed", speed_rows(np), open));
    rows.push_back(submenu_row("Volume", volume_menu(np), true));
    rows.push_back(submenu_row("Audio effects", audio_effects_menu(np), true));
    rows.push_back(submenu_row("Audio track", audio_track_rows(np), open, true));
    rows.push_back(submenu_row("Subtitles", subtitle_rows(np), open));
    // The Chapters submenu is enabled by having chapters, not by media_open.
    rows.push_back(submenu_row("Chapters", chapters_menu(np), !np.chapters.empty()));
    rows.push_back(command_row("Library", cmd::ToggleLibrary{}, true, true));
    rows.push_back(command_row("Visualizer", cmd::ToggleVisualizer{}));
    rows.push_back(command_row("Show playlist", cmd::ShowQueue{}));
    rows.push_back(submenu_row("Playlist", playlist_menu(np), true));
    // Favourites need a library id; without one the row is shown but disabled.
    rows.push_back(command_row(np.favorite ? "Remove from favorites" : "Add to favorites", cmd::ToggleFavorite{},
                               np.library_id.has_value()));
    rows.push_back(command_row(np.fullscreen ? "Leave fullscreen" : "Fullscreen", cmd::ToggleFullscreen{}, true, true));
    rows.push_back(command_row("Keyboard shortcuts", cmd::ShowHelp{}, true, true));
    rows.push_back(command_row("Settings…", cmd::OpenSettings{}));
    const bool update_row = np.offer_state.update_check_offered != 0;
    if (update_row) rows.push_back(command_row("Check for updates…", cmd::CheckForUpdates{}, true, true));
    const uint8_t entry = np.offer_state.app_menu_entry;
    // The app-menu row gets a separator only when there is no update row above it, so the last
    // group always starts with a separator.
    if (entry == app_menu_can_add || entry == app_menu_can_remove) {
        rows.push_back(command_row(entry == app_menu_can_add ? "Add to the app menu" : "Remove from the app menu",
                                   cmd::ToggleAppMenuEntry{}, true, !update_row));
    }
    if (np.offer_state.quit_offered) rows.push_back(command_row("Quit", cmd::Quit{}, true, true));
    return rows;
}

std::vector<MenuRow> seek_menu() {
    return {
        command_row("Back 5 s", cmd::SeekBy{-5000}),
        command_row("Forward 5 s", cmd::SeekBy{5000}),
        command_row("Back 10 s", cmd::SeekBy{-10000}, true, true),
        command_row("Forward 10 s", cmd::SeekBy{10000}),
        command_row("Back 30 s", cmd::SeekBy{-30000}, true, true),
        command_row("Forward 30 s", cmd::SeekBy{30000}),
        command_row("To start", cmd::JumpToStart{}, true, true),
        command_row("To end", cmd::JumpToEnd{}),
        command_row("Next frame", cmd::FrameStep{1}, true, true),
        command_row("Previous frame", cmd::FrameStep{-1}),
    };
}

std::vector<MenuRow> loop_menu(const NowPlaying& np) {
    // A set end point B reads as "on" even without checking A; A alone reads "A set".
    const char* state = np.loop_b ? "Loop: on" : np.loop_a ? "Loop: A set" : "Loop: off";
    return {
        command_row(state, cmd::LoopMark{}),
        command_row("Set start (A)", cmd::LoopSetStart{}, true, true),
        command_row("Set end (B)", cmd::LoopSetEnd{}),
        command_row("Clear loop", cmd::LoopClear{}, np.loop_a.has_value(), true),
    };
}

std::vector<MenuRow> volume_menu(const NowPlaying& np) {
    return {
        command_row("Louder", cmd::VolumeStep{5}),
        command_row("Quieter", cmd::VolumeStep{-5}),
        command_row(np.muted ? "Unmute" : "Mute", cmd::ToggleMute{}, true, true),
    };
}

std::vector<MenuRow> speed_rows(const NowPlaying& np) {
    std::vector<MenuRow> rows;
    for (const float factor : ladder) {
        // NaN compares false, so an unusable speed ticks nothing.
        rows.push_back(choice_row(format_speed(factor), cmd::SetSpeed{factor}, std::fabs(np.speed - factor) < 0.001f));
    }
    rows.push_back(command_row("Faster", cmd::SpeedStep{1}, true, true));
    rows.push_back(command_row("Slower", cmd::SpeedStep{-1}));
    rows.push_back(command_row("Normal speed", cmd::SpeedNormal{}));
    return rows;
}

void crossfade_length_row(std::vector<MenuRow>& rows, uint8_t secs, uint8_t current) {
    rows.push_back(choice_row(std::to_string(secs) + " s", cmd::SetCrossfadeSecs{secs}, secs == current));
}

void level_target_row(std::vector<MenuRow>& rows, int8_t lufs, int8_t current) {
    rows.push_back(choice_row(std::to_string(lufs) + " LUFS", cmd::SetTargetLufs{lufs}, lufs == current));
}

std::vector<MenuRow> audio_effects_menu(const NowPlaying& np) {
    std::vector<MenuRow> lengths;
    for (uint8_t secs = 2; secs <= 10; ++secs) crossfade_length_row(lengths, secs, np.crossfade_secs);
    std::vector<MenuRow> targets;
    // int8_t is enough here: the loop runs from -10 down to -23, giving 14 rows, and stops at -24.
    for (int8_t lufs = -10; lufs >= -23; --lufs) level_target_row(targets, lufs, np.target_lufs);

    std::vector<MenuRow> rows;
    rows.push_back(command_row("Audio settings…", cmd::OpenAudioSettings{}));
    rows.push_back(
        command_row(np.crossfade ? "Crossfade: on" : "Crossfade: off", cmd::SetCrossfade{!np.crossfade}, true, true));
    rows.push_back(submenu_row("Crossfade length", std::move(lengths), true));
    rows.push_back(command_row(np.auto_level ? "Auto-level: on" : "Auto-level: off", cmd::SetAutoLevel{!np.auto_level},
                               true, true));
    rows.push_back(submenu_row("Target level", std::move(targets), true));
    // Only level_mode 1 ticks the album row; any other value ticks "Level each track", so exactly
    // one of the two is always ticked.
    rows.push_back(choice_row("Level each track", cmd::SetLevelMode{0}, np.level_mode != 1));
    rows.push_back(choice_row("Level whole albums", cmd::SetLevelMode{1}, np.level_mode == 1));
    return rows;
}

std::vector<MenuRow> audio_track_rows(const NowPlaying& np) {
    // With no tracks, a single disabled row takes the place of the list and of the "Next track"
    // row.
    if (np.audio_tracks.empty()) return {command_row("No audio tracks", cmd::NextAudioTrack{}, false)};
    std::vector<MenuRow> rows;
    for (const TrackChoice& track : np.audio_tracks) {
        rows.push_back(choice_row(track.label, cmd::SelectAudioTrack{track.id}, np.audio_track == track.id));
    }
    rows.push_back(command_row("Next track", cmd::NextAudioTrack{}, true, true));
    return rows;
}

std::vector<MenuRow> subtitle_rows(const NowPlaying& np) {
    std::vector<MenuRow> rows;
    // "Off" is ticked when no subtitle track is set, and it runs SelectSubtitles with no argument.
    rows.push_back(choice_row("Off", cmd::SelectSubtitles{}, !np.subtitle_track));
    for (const TrackChoice& track : np.subtitle_tracks) {
        rows.push_back(choice_row(track.label, cmd::SelectSubtitles{track.id}, np.subtitle_track == track.id));
    }
    rows.push_back(command_row("Next subtitle track", cmd::NextSubtitles{}, true, true));
    return rows;
}

std::vector<MenuRow> chapters_menu(const NowPlaying& np) {
    const std::vector<Chapter>& chapters = np.chapters;
    const size_t n = chapters.size();
    std::vector<MenuRow> rows;
    // The step rows are disabled without chapters; player_menu disables the whole submenu in that
    // case as well.
    rows.push_back(command_row("Next chapter", cmd::ChapterStep{1}, n > 0));
    rows.push_back(command_row("Previous chapter", cmd::ChapterStep{-1}, n > 0));
    const size_t current = current_chapter(chapters, np.position);
    const size_t first = window_start(n, current);
    for (size_t i = first; i < std::min(n, first + window_rows); ++i) {
        const Chapter& chapter = chapters[i];
        // Untitled chapters are numbered from 1. Titled ones show their start clamped at 0 before
        // formatting, so a negative start shows as 0:00 while SeekTo still gets the original
        // value.
        std::string label = chapter.title.empty()
                                ? "Chapter " + std::to_string(i + 1)
                                : format_duration(std::max<int64_t>(chapter.start, 0)) + "  " + chapter.title;
        MenuRow row = choice_row(std::move(label), cmd::SeekTo{chapter.start}, i == current);
        // Only the first listed chapter gets a separator, which sets the chapter list apart from
        // the two step rows.
        row.separator = i == first;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<MenuRow> playlist_menu(const NowPlaying& np) {
    const bool open = media_open(np);
    std::vector<MenuRow> rows{command_row("Next", cmd::Next{}, open), command_row("Previous", cmd::Previous{}, open)};
    // Every row taken from queue_menu loses its separator, so no row of the Playlist submenu has
    // one.
    for (MenuRow& row : queue_menu(np)) {
        row.separator = false;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<MenuRow> queue_menu(const NowPlaying& np) {
    const std::vector<QueueRow>& queue = *np.queue_rows;
    const size_t n = queue.size();
    std::vector<MenuRow> rows;
    std::optional<uint32_t> current_id;
    if (n == 0) {
        rows.push_back(command_row("The playlist is empty", cmd::AddFilesToQueue{}, false));
    } else {
        // The first entry flagged current counts; when none is flagged, the window starts at 0 and
        // the current-entry rows stay disabled.
        const auto current = std::find_if(queue.begin(), queue.end(), [](const QueueRow& r) { return r.current; });
        if (current != queue.end()) current_id = current->entry_id;
        // Example with 20 entries and current 10: first is 6 and end is 18, giving "6 earlier",
        // Track 6 to Track 17 and "2 more".
        const size_t first = window_start(n, current == queue.end() ? 0 : size_t(current - queue.begin()));
        const size_t end = std::min(n, first + window_rows);
        if (first > 0) rows.push_back(heading_row(std::to_string(first) + " earlier"));
        for (size_t i = first; i < end; ++i) {
            rows.push_back(choice_row(queue[i].title, cmd::PlayQueueEntry{queue[i].entry_id}, queue[i].current));
        }
        if (end < n) rows.push_back(heading_row(std::to_string(n - end) + " more"));
    }
    // Without a current entry, the move and remove rows carry id 0, but they are disabled.
    const uint32_t id = current_id.value_or(0);
    const bool has_current = current_id.has_value();
    rows.push_back(command_row("Add files…", cmd::AddFilesToQueue{}, true, true));
    rows.push_back(command_row("Move current up", cmd::MoveQueueEntry{id, -1}, has_current));
    rows.push_back(command_row("Move current down", cmd::MoveQueueEntry{id, 1}, has_current));
    rows.push_back(command_row("Remove current", cmd::RemoveQueueEntry{id}, has_current));
    rows.push_back(command_row("Clear playlist", cmd::ClearQueue{}, n > 0));
    // repeat 1 reads as all, 2 as one, and any other value as off.
    const char* repeat = np.repeat == 1 ? "Repeat: all" : np.repeat == 2 ? "Repeat: one" : "Repeat: off";
    rows.push_back(command_row(repeat, cmd::CycleRepeat{}, true, true));
    rows.push_back(command_row(np.shuffle ? "Shuffle: on" : "Shuffle: off", cmd::ToggleShuffle{}));
    return rows;
}

std::vector<MenuRow> tracks_menu(const NowPlaying& np) {
    std::vector<MenuRow> rows{heading_row("Audio")};
    for (MenuRow& row : audio_track_rows(np)) rows.push_back(std::move(row));
    rows.push_back(heading_row("Subtitles"));
    for (MenuRow& row : subtitle_rows(np)) rows.push_back(std::move(row));
    // Each heading except the first gets a separator, and every other row loses its own. So "Next
    // track" shows no separator and the Subtitles heading starts the second group.
    for (size_t i = 0; i < rows.size(); ++i) rows[i].separator = rows[i].compact && i != 0;
    return rows;
}

}  // namespace slx::actions
