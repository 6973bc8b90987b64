#pragma once

// Scripted runs: key presses at given seconds, the screenshot and the JSON
// report that automated checks of the player read. The report's layout is a
// contract: 42 lines, byte for byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/cli.hpp"
#include "host/clock.hpp"
#include "host/input_event.hpp"
#include "ui/now_playing.hpp"

namespace slx {

class App;
class HostState;

struct ScriptedPress {
    Key key;
    double at_secs = 0;
    Modifiers modifiers;  // super is never set
};

namespace script {

// A (elapsed seconds, position) pair taken while playing.
struct ClockSample {
    double elapsed_secs = 0;
    int64_t position_us = 0;
};

}  // namespace script

// What a scripted run was asked to do and what it has seen so far.
struct ScriptedRun {
    std::optional<double> exit_after;
    std::optional<double> screenshot_after;
    std::optional<script::ClockSample> first_sample;
    std::optional<script::ClockSample> last_sample;
    std::vector<ScriptedPress> presses;  // ascending by time
    std::optional<std::string> screenshot;
    std::optional<std::string> report;
    // The titles of the queue entries that were current, in the order they
    // became so, and the id of the last.
    std::vector<std::string> played;
    std::optional<uint32_t> played_entry;
    MonotonicClock::Instant started;
    int64_t max_position_us = 0;
    uint32_t video_width = 0;
    uint32_t video_height = 0;
    bool screenshot_taken = false;
    bool saw_playing = false;
    bool saw_ended = false;
};

namespace script {

// A run when the command line asks for an exit time, a screenshot, a report
// or a key press (a screenshot time alone is not enough); `now` is its start.
std::optional<ScriptedRun> setup(const CommandLine& command_line, MonotonicClock::Instant now);

// Seconds since the run started; 0 when `now` is earlier.
double elapsed(const ScriptedRun& run, MonotonicClock::Instant now);

// "ctrl+shift+F", "space", "é": modifier prefixes in any order and case, a
// key name, or exactly one character as typed. None for anything else.
std::optional<std::pair<Key, Modifiers>> parse_key(std::string_view text);

// The presses that parse and have a time (NaN would block every later
// press), sorted by time; among equal times the command line's order stays.
std::vector<ScriptedPress> parse_presses(const std::vector<Press>& presses);

// Removes the presses due at `elapsed_secs` from the front and answers each
// as a press followed by its release.
std::vector<UiEvent> take_presses(ScriptedRun& run, double elapsed_secs);

// What the end-of-frame bookkeeping reads of the application.
struct PlaybackView {
    PlaybackState state = PlaybackState::Idle;
    int64_t position_us = 0;
    // The run's elapsed seconds at the frame time the position was read at;
    // the clock samples pair the position with it.
    double position_secs = 0;
    const QueueRow* current = nullptr;  // the current entry's queue row
};

// The view of the application's now-playing record, read at `position_secs`.
PlaybackView playback_view(const NowPlaying& np, double position_secs);

// The end of a frame: what playback reached, the entry that became current,
// the clock samples, the video size, the timed screenshot. True once the run's exit time has come.
bool tick(ScriptedRun& run, const PlaybackView& playback, const HostState& host, double elapsed_secs);

// Writes the last captured frame as the screenshot, once per run; messages
// on standard error say why when it cannot.
void screenshot(ScriptedRun& run, const HostState& host);

// The text as a JSON string literal: quotes and backslashes escaped, control
// characters as \u00xx, broken UTF-8 as U+FFFD so the report always parses.
std::string json_string(std::string_view text);

// Everything the report says, gathered at close.
struct ReportValues {
    uint8_t state = 0;  // the playback state's number, 0 Idle … 6 Failed
    bool saw_playing = false;
    bool saw_ended = false;
    int64_t position_us = 0;
    int64_t max_position_us = 0;
    std::optional<int64_t> duration_us;
    std::optional<ClockSample> first_sample;
    std::optional<ClockSample> last_sample;
    std::string title;
    std::string artist;
    uint64_t queue_len = 0;
    uint64_t video_frames = 0;
    uint32_t video_width = 0;
    uint32_t video_height = 0;
    uint64_t frames_presented = 0;
    uint32_t window_width = 0;
    uint32_t window_height = 0;
    double window_scale = 1.0;
    std::string audio_backend;
    uint64_t audio_frames_written = 0;
    uint64_t audio_frames_played = 0;
    bool audio_failed = false;
    bool media_controls = false;
    bool library_mode = false;
    bool fullscreen = false;
    uint64_t library_tracks = 0;
    uint64_t library_albums = 0;
    uint64_t library_videos = 0;
    uint64_t library_playable_tracks = 0;
    uint64_t library_playable_videos = 0;
    uint64_t library_roots_connected = 0;
    std::vector<std::string> library_roots;
    std::optional<std::string> dialog;  // the open dialog's title
    // Its check rows, then its buttons, as the card lists them.
    std::vector<std::string> dialog_labels;
    bool first_run = false;
    bool crossfade = false;
    uint32_t crossfade_secs = 5;
    bool auto_level = false;
    int32_t target_lufs = -14;
    bool album_level = false;
    std::vector<std::string> up_next;  // the titles of Now playing's Up next rows
    std::vector<std::string> played;
};

// "Idle", "Opening", "Paused", "Buffering", "Playing", "Ended", "Failed".
std::string_view state_name(uint8_t state);

// The 42-line report.
std::string format_report(const ReportValues& values);

// The report's values from the run, the application and the host.
ReportValues report_values(const ScriptedRun& run, const App& app, const HostState& host);

// At close: the screenshot when it is still due, then the report file.
void write_report(ScriptedRun& run, const App& app, const HostState& host);

}  // namespace script
}  // namespace slx
