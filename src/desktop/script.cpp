// The scripted run's life: set up from the command line, kept up to date at
// the end of every frame, and finished with the screenshot and the report.

#include <algorithm>
#include <cstdio>
#include <functional>

#include "app/app.hpp"
#include "core/file_write.hpp"
#include "desktop/script.hpp"
#include "host/file_source.hpp"
#include "host/host_state.hpp"
#include "host/png_write.hpp"
#include "ui/library/now_playing_view.hpp"

namespace slx::script {
namespace {

// Builds the whole line first so it goes out in a single fputs call.
void print_error(const std::string& text) {
    const std::string line = "solvane: " + text + "\n";
    std::fputs(line.c_str(), stderr);
}

void could_not_write(const std::string& path, const std::string& reason) {
    print_error("could not write " + path + ": " + reason);
}

}  // namespace

std::optional<ScriptedRun> setup(const CommandLine& line, MonotonicClock::Instant now) {
    // A screenshot time alone yields no run; run.cpp reads an empty result as an unscripted run.
    if (!line.exit_after && !line.screenshot && !line.report && line.presses.empty()) return std::nullopt;
    ScriptedRun run;
    // parse_presses drops presses that fail to parse or have a NaN time, and sorts the rest, which
    // take_presses depends on.
    run.presses = parse_presses(line.presses);
    run.exit_after = line.exit_after;
    run.screenshot_after = line.screenshot_after;
    run.screenshot = line.screenshot;
    run.report = line.report;
    run.started = now;
    return run;
}

double elapsed(const ScriptedRun& run, MonotonicClock::Instant now) {
    // The clamp keeps a clock reading earlier than the start from giving a negative time.
    if (now < run.started) return 0;
    return std::chrono::duration<double>(now - run.started).count();
}

PlaybackView playback_view(const NowPlaying& np, double position_secs) {
    PlaybackView view{np.state, np.position, position_secs};
    // Finds the first row whose `current` flag is set; with none, `current` stays null and tick
    // records no entry.
    const auto row = std::ranges::find(*np.queue_rows, true, &QueueRow::current);
    if (row != np.queue_rows->end()) view.current = &*row;
    return view;
}

bool tick(ScriptedRun& run, const PlaybackView& playback, const HostState& host, double elapsed_secs) {
    // Compares entry ids rather than titles. Two different entries with the same title are both
    // recorded, while the same entry staying current adds nothing. The first current entry is
    // always recorded, since played_entry starts empty.
    if (playback.current && playback.current->entry_id != run.played_entry) {
        run.played_entry = playback.current->entry_id;
        run.played.push_back(playback.current->title);
    }
    if (playback.state == PlaybackState::Ended) run.saw_ended = true;
    if (playback.state == PlaybackState::Playing) {
        run.saw_playing = true;
        // Positions under one second are never sampled. first_sample is set once and last_sample
        // on every later frame, so the report's clock figures span from the first sampled frame to
        // the latest one.
        if (playback.position_us >= 1'000'000) {
            const ClockSample sample{playback.position_secs, playback.position_us};
            if (!run.first_sample) run.first_sample = sample;
            run.last_sample = sample;
        }
    }
    // Taken in every state, so a seek backwards or a reset does not lower the maximum.
    run.max_position_us = std::max(run.max_position_us, playback.position_us);
    // A width of 0 means no picture, so the last non-zero size seen is kept.
    if (host.picture.width != 0) {
        run.video_width = host.picture.width;
        run.video_height = host.picture.height;
    }
    // Fires on the first frame at or after the time, once, because screenshot sets
    // screenshot_taken.
    if (run.screenshot_after && !run.screenshot_taken && elapsed_secs >= *run.screenshot_after) screenshot(run, host);
    // Without an exit time this is never true.
    return run.exit_after && elapsed_secs >= *run.exit_after;
}

void screenshot(ScriptedRun& run, const HostState& host) {
    // Marked before the checks, so a missing path or missing picture is not retried at later
    // frames or in write_report.
    run.screenshot_taken = true;
    if (!run.screenshot) return;
    // The buffer must match the window size exactly: a 640x360 window needs 921,600 bytes, and
    // anything else counts as no picture yet.
    if (host.capture_buffer.size() != size_t{host.width} * host.height * 4) {
        print_error("no picture to save yet");
        return;
    }
    // write_rgba returns an error text on failure and nothing on success.
    if (const auto error = png::write_rgba(*run.screenshot, host.width, host.height, host.capture_buffer))
        could_not_write(*run.screenshot, *error);
}

ReportValues report_values(const ScriptedRun& run, const App& app, const HostState& host) {
    const NowPlaying& np = app.now_playing;
    ReportValues v;
    v.state = static_cast<uint8_t>(np.state);
    v.saw_playing = run.saw_playing;
    v.saw_ended = run.saw_ended;
    v.position_us = np.position;
    // A close between the App's frame and the tick (a quit key, the window's
    // close button) reports a position the tick never saw.
    v.max_position_us = std::max(run.max_position_us, np.position);
    v.duration_us = np.duration;
    v.first_sample = run.first_sample;
    v.last_sample = run.last_sample;
    v.title = np.title;
    v.artist = np.artist;
    // Counts the queue's entries, while up_next below lists only the Up next rows.
    v.queue_len = app.queue().entries().size();
    v.video_frames = host.picture.frames_converted;
    v.video_width = run.video_width;
    v.video_height = run.video_height;
    v.frames_presented = host.frames_presented;
    v.window_width = host.width;
    v.window_height = host.height;
    v.window_scale = host.scale;
    v.audio_backend = host.audio->backend_label();
    v.audio_frames_written = host.audio->frames_written();
    v.audio_frames_played = host.audio->ring()->frames_played.load();
    v.audio_failed = host.audio->ring()->failed.load();
    v.media_controls = host.media_controls != nullptr;
    v.fullscreen = app.fullscreen;
    v.library_mode = app.library_shown();
    // Tracks become playable once a walk of their folder gives them a path.
    const Library& library = app.library;
    v.library_tracks = library.listed.size();
    v.library_albums = library.albums.size();
    // Videos marked unreadable are left out of the count.
    v.library_videos =
        static_cast<uint64_t>(std::ranges::count_if(library.videos, std::not_fn(&VideoEntry::unreadable)));
    v.library_playable_tracks = static_cast<uint64_t>(
        std::ranges::count_if(library.listed, [&library](size_t i) { return !library.tracks[i].file_path.empty(); }));
    v.library_roots_connected = static_cast<uint64_t>(std::ranges::count_if(library.roots, &LibraryRoot::connected));
    for (const LibraryRoot& root : library.roots) v.library_roots.push_back(root.path);
    if (np.dialog) {
        v.dialog = np.dialog->title;
        for (const DialogRow& row : np.dialog->rows) v.dialog_labels.push_back(row.label);
        for (const DialogButton& button : np.dialog->buttons) v.dialog_labels.push_back(button.label);
    }
    v.first_run = app.setup.first_run;
    const AudioSettings& audio = app.audio_settings();
    v.crossfade = audio.crossfade;
    v.crossfade_secs = audio.crossfade_secs;
    v.auto_level = audio.auto_level;
    v.target_lufs = audio.target_lufs;
    v.album_level = audio.level_mode == LevelMode::Album;
    for (const QueueRow* row : lib_ui::up_next_rows(np)) v.up_next.push_back(row->title);
    v.played = run.played;
    return v;
}

void write_report(ScriptedRun& run, const App& app, const HostState& host) {
    // A screenshot path with no time therefore still gets its picture, taken at close.
    if (!run.screenshot_taken) screenshot(run, host);
    if (!run.report) return;
    const std::string text = format_report(report_values(run, app, host));
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // Written in place, so a link or a descriptor path such as /dev/stdout
    // receives it.
    const auto written = file_write::overwrite(*run.report, bytes, 0644);
    // The report is not retried; the failure is only printed to standard error.
    if (!written) could_not_write(*run.report, source::os_error_text(written.error()));
}

}  // namespace slx::script
