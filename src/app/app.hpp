#pragma once

// The application object: what the player is doing (the session and the play
// queue), the user's settings, the screens' state with its two canvases, the
// now-playing record they draw from and the requests waiting for the host.
// The desktop host makes it once and hands it to every frame and command.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/app_settings.hpp"
#include "app/cover_view.hpp"
#include "app/file_head_job.hpp"
#include "app/host_request.hpp"
#include "app/media_controls_bridge.hpp"
#include "app/parts/dialogs.hpp"
#include "app/parts/persistence.hpp"
#include "app/parts/playback.hpp"
#include "app/parts/screen_composer.hpp"
#include "app/parts/visualizer.hpp"
#include "app/play_tracker.hpp"
#include "app/queue_snapshot.hpp"
#include "app/services_dialog.hpp"
#include "app/setup_state.hpp"
#include "app/tag_save.hpp"
#include "app/theme_import_state.hpp"
#include "core/decoder_factory.hpp"
#include "host/file_source.hpp"
#include "host/host_state.hpp"
#include "library/library.hpp"
#include "library/persist/keep_files.hpp"
#include "library/work/library_work.hpp"
#include "player/audio_settings.hpp"
#include "player/playlist.hpp"
#include "player/session.hpp"
#include "ui/command.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/now_playing.hpp"
#include "ui/theming/theme.hpp"
#include "ui/ui_state.hpp"

namespace slx {

// A cover picture taken for the tag form, waiting for its save.
struct PendingCover {
    std::string media_type;  // "image/jpeg" or "image/png"
    std::vector<uint8_t> bytes;
};

// The queue rows last built and what they were built from: the queue's change
// counter, its current entry and the library's change counter.
struct QueueRowCache {
    std::optional<std::tuple<uint32_t, std::optional<uint32_t>, uint64_t>> key;
    SharedQueueRows rows;
};

// What the library screens show of the background work.
struct LibraryStatus {
    std::string label;  // the folder being scanned; empty for posters and measuring
    uint64_t done = 0;
    uint64_t total = 0;
    bool measuring = false;
    bool probing = false;
};

// What the library step remembers between frames: the last auto-level
// setting seen, the library's change counter at the last loudness and
// poster checks, the change test of the videos, and the thumbnails that
// did not read back (not asked for again in this run).
struct LibraryMarks {
    bool auto_level_seen = false;
    uint64_t loudness_checked_at = 0;
    uint64_t posters_checked_at = 0;
    std::optional<uint64_t> videos_hash;
    std::set<uint64_t> thumbs_tried;
};

class App {
public:
    // A new, idle application: no session, an empty queue, the settings at
    // their defaults. Nothing is read from storage here.
    App(std::shared_ptr<DecoderFactory> factory, bool reduce_motion);

    // After every change of the queue's entries, order or modes: the item the
    // session prepared as the next one may no longer be next. A hand-over that
    // has begun is left alone.
    void queue_changed();

    // The on-screen message until now + 1.4 s.
    void show_message(std::string text, int64_t now_us);
    // As show_message, but only while the audio panel is closed: the open
    // panel shows the values itself.
    void show_setting_message(std::string text, int64_t now_us);

    // Rebuilds the now-playing record from the App, its queue and its session.
    void refresh_now_playing(int64_t now_us);
    // The display text of a queue entry; the current media's name when the
    // queue has no such entry.
    std::string queue_entry_title(uint32_t entry_id) const;

    // The whole per-frame work: stored settings on the first frames, input,
    // playback and its follow-up, stored positions, the now-playing record,
    // and drawing a new frame when something visible changed, which is handed
    // to the host's frame sink (and capture buffer).
    void update(HostState& host);

    // Opening media. Plays the queue entry with that id in a new session; an
    // unknown id does nothing, a failed open leaves the playing session alone.
    void play_queue_item(HostState& host, uint32_t entry_id);
    // Replaces the session by a new one over the opened source.
    void start_session(HostState& host, std::unique_ptr<FileSource> source, uint32_t entry_id);
    // Media files the host was handed (command line, drop, file dialog): each
    // is opened first and only those that open join the queue, replacing it
    // or, with `add`, behind it; the first plays unless something already
    // does and they are only added. A file that does not open is named in
    // the on-screen message.
    void open_media_files(HostState& host, const std::vector<std::string>& paths, bool add);
    // Paths the host was handed (command line, drop, dialogs): folders join
    // the library and are walked, play lists are read and imported as
    // playlists, subtitle files go to the playing session and media files to
    // open_media_files.
    void open_paths(HostState& host, std::vector<std::string> paths, bool add);
    // Installs the host's source of system faces into the screens' fonts.
    void set_font_fallback(std::unique_ptr<FontLoader> loader);
    // The library's loudness values for a queue entry; none without a library id.
    std::optional<LevelLoudness> loudness_for_entry(uint32_t entry_id) const;
    // After the session's frame step: skipped next items, item changes, the
    // next entry to prepare and the entry to start after an ended item.
    void follow_session(HostState& host, int64_t now);

    // Following the item as it becomes ready.
    void refresh_cover();
    void pick_screen_for_media();
    // The visualizer on screen: the session's analysis fed to the renderer,
    // scenes cycled when asked, and a picture drawn at most every 30 ms
    // (45 ms for large windows).
    void feed_visualizer(const HostState& host, int64_t now_us);
    // Whether the visualizer's picture shows behind the library face.
    bool visualizer_visible() const;
    // A cover picture dropped or picked for the tag form: kept for its save
    // while the form is open (a refused one is named in the message), let go
    // otherwise.
    void accept_cover_drop(std::string_view name, std::vector<uint8_t> bytes, int64_t now_us);

    // --- tag editing -------------------------------------------------------------

    // The key of the library folder a track lies in; none when its folder
    // index is past the library's folders.
    std::optional<std::string> track_root_path(const Track& track) const;
    // The tracks a tag edit applies to: a track's id, an album's tracks;
    // none for other targets.
    std::vector<uint32_t> tag_target_tracks(LibraryTarget target) const;
    // Opens the tag form with the target's values and whether its folder
    // may be written; nothing while a save runs.
    void edit_tags(const HostState& host, LibraryTarget target, int64_t now_us);
    // A saved form: one file edit per track of the target, queued as the
    // tag save that the library step carries out.
    void save_tag_edit(const lib_request::SaveTagEdit& request, int64_t now_us);
    // Closing: the files not yet written keep their old tags and the save
    // ends; only a file being written is let finish, by the library step,
    // and the save stays until then.
    void stop_tag_save(HostState& host);
    // Closing without waiting: the file being written is left as it was
    // and the save ends; what the files written before it changed is stored.
    void abandon_tag_save(HostState& host);

    // The stored queue and positions.
    QueueSnapshot queue_snapshot() const;
    // Stores "library/queue" when the queue changed, and "session/position"
    // when due (or at once when forced).
    void persist_queue(HostState& host, int64_t now, bool force);
    void store_position(HostState& host, int64_t now);
    // Stores or deletes the current item's resume item, every 5 s or at once
    // when forced.
    void save_position(HostState& host, bool force);
    // Keeps the video progress of the current item's library video: the
    // fraction of a written position, removed near the end or without one.
    void update_video_resume(int64_t position_us, int64_t duration_us, bool written);

    // The audio settings' setters: a change is stored as "settings/audio" and
    // copied into the session; no change writes nothing.
    void set_crossfade(HostState& host, bool on);
    void set_crossfade_secs(HostState& host, uint8_t seconds);
    void set_auto_level(HostState& host, bool on);
    void set_target_lufs(HostState& host, int8_t lufs);
    void set_level_mode(HostState& host, bool album);

    // The first frame's start step: reads "settings/setup", "settings/theme",
    // "settings/audio", "settings/app" and the library's stored items, once
    // in a run.
    void start_step(HostState& host);
    // The frame's setup step after the start: the record follows the screen
    // shown and is written whenever it is dirty.
    void setup_step(HostState& host);
    // Stores the whole app settings record after a change of one of its fields.
    void store_app_settings(HostState& host) const;

    // --- commands -------------------------------------------------------------

    // Carries out one command of the screens, the media controls or the host.
    void handle_command(HostState& host, const Command& command, int64_t now_us);
    // The library face shows when chosen, and whenever nothing is loaded.
    bool library_shown() const;
    // Switches the face, drawing the layer and the frame anew.
    void set_face(LibFace face);
    // The library's background work as the side rail shows it; none while idle.
    std::optional<LibJobProgress> library_job_progress() const;
    void set_loop_point(bool is_start, int64_t now_us);
    void clear_ab_loop(int64_t now_us);
    // The session, when there is one, switches tracks; the message shows anyway.
    void select_audio_track(uint32_t id, const std::string& name, int64_t now_us);
    void select_subtitle_track(bool on, uint32_t id, int64_t now_us);
    // Held to 0.25..4; a value that is not finite changes nothing.
    void set_speed(int64_t now_us, double wanted);

    // --- the library screen's commands -------------------------------------------

    // Carries out one library command at once.
    void library_command(HostState& host, const LibraryCommand& command, int64_t now_us);
    // The library screen's requests of this frame, in order; its outbox is empty afterwards.
    void library_requests(HostState& host, int64_t now_us);

    // --- the services dialog ---------------------------------------------------

    void open_settings();
    void apply_setting(HostState& host, uint8_t button, int64_t now_us);
    void toggle_dialog_row(HostState& host, uint8_t row, int64_t now_us);
    void close_dialog(HostState& host);
    void dismiss_dialog(HostState& host);
    void dialog_back();
    void return_from_audio_panel();
    // Rebuilds the open dialog's model with its action and toggle lists; the
    // model also goes into the now-playing record.
    std::optional<DialogModel> rebuild_dialog();

    // --- the update service: offers, checks and the dialogs' actions ----------

    // Each frame once "settings/app" is loaded: the service's state copied,
    // the automatic check, and the offers this run still makes.
    void offer_step(HostState& host);
    // Opens the Updates dialog and checks unless a check or an update runs.
    void check_for_updates_now(HostState& host);
    // Adds the app-menu entry when absent, removes it when present.
    void set_app_menu_entry(HostState& host, int64_t now_us);
    // Runs an action that needs the update service; false without one.
    bool apply_service_action(HostState& host, DialogAction action, int64_t now_us);

    // --- the theme dialog's text field and theme -------------------------------

    void text_entry_type(uint32_t code_point);
    void text_entry_backspace();
    void text_entry_paste(std::string_view text);
    // Opens the theme dialog with the import state emptied.
    void reset_theme_import();
    // Ends a preview: the kept theme (or the built-in one) goes back in.
    void revert_theme_preview();
    // Installs a theme's colours into the live palette and its corner radius,
    // held to 0..2, into the scale; everything is drawn again.
    void install_theme(const Theme& theme);

    // The listen under way into its history entry, and the history written
    // when it changed; once when the program ends.
    void flush_listen_progress(HostState& host);

    // What the library knows of an id or an entry: the absolute path of a
    // library track (empty while its folder is not reached), its loudness.
    std::optional<std::string> library_path(uint32_t library_id) const;
    std::optional<LevelLoudness> library_loudness(const QueueEntry& entry) const;
    bool is_short_library_song(std::optional<int64_t> duration, bool has_video) const;
    // Whether the item has a video track, which decides the screen it shows on.
    static bool item_has_video(const SessionShared& shared);
    uint64_t library_changes() const;

    // The parts of the App's state, each owned here.
    Playback& playback() { return playback_; }
    const Playback& playback() const { return playback_; }
    Persistence& persistence() { return persistence_; }
    const Persistence& persistence() const { return persistence_; }
    Dialogs& dialogs() { return dialogs_; }
    const Dialogs& dialogs() const { return dialogs_; }
    const ScreenComposer& composer() const { return composer_; }
    Visualizer& visualizer() { return visualizer_; }
    const Visualizer& visualizer() const { return visualizer_; }
    // What the window shell's scripted runs report.
    const PlayQueue& queue() const { return playback_.queue; }
    const AudioSettings& audio_settings() const { return playback_.audio_settings; }
    // The stored items of the first frame have been read.
    bool started() const { return persistence_.started; }
    // The background layer and the whole frame are drawn again on the next frame.
    void redraw_all() { composer_.redraw_all(); }

    // Screen.
    UiState ui;
    bool fullscreen = false;
    bool first_frame_done = false;
    bool pick_screen = false;

    // The media library, loaded from its stored items on the first frame,
    // and its background work.
    Library library;
    LibraryWork library_work;
    LibraryMarks library_marks;
    std::optional<LibraryStatus> library_status;  // none while no work runs
    std::map<uint32_t, float> video_progress;     // video id: how far it was watched

    // Now playing.
    NowPlaying now_playing;
    CoverView cover_view;
    std::optional<PendingCover> pending_cover;
    std::string media_name;
    uint64_t warnings_shown = 0;
    bool failure_shown = false;  // the session's failure has been reported

    // Settings.
    AppSettings app_settings;
    SetupState setup;

    // Media controls.
    PublishedMedia published_media;

    // Host.
    std::vector<HostRequest> host_requests;

    // The tag save under way, and what its edit jobs hand back.
    std::optional<TagEditBatch> tag_save;
    TagResults tag_results = std::make_shared<std::vector<TagResult>>();

    // Frame bookkeeping.
    int64_t frame_time_us = 0;

private:
    // Frame steps that belong to the command handler: the queued input events
    // turned into commands, and the desktop media controls.
    void input_step(HostState& host);
    void media_controls_step(HostState& host);

    // Command helpers.
    int64_t position(int64_t now_us) const;  // the clock, at least 0; 0 without a session
    void seek_clamped(int64_t target);       // within 0 and 1 ms before a known end
    void seek_by(int32_t ms, int64_t now_us);
    void seek_to_fraction(float fraction);
    void jump_to_end();
    void play_pause(HostState& host, int64_t now_us);
    void frame_step_request(int8_t direction, int64_t now_us);
    void step_chapter(int8_t direction, int64_t now_us);
    void step_volume(int8_t percent, int64_t now_us);
    void set_volume_level(float level);
    void toggle_mute(int64_t now_us);
    void mirror_volume();
    std::string audio_track_name(uint32_t id) const;
    void next_audio_track(int64_t now_us);
    void next_subtitles(int64_t now_us);
    void queue_command(HostState& host, const Command& command, int64_t now_us);
    void previous(HostState& host, int64_t now_us);
    void remove_queue_entry(HostState& host, uint32_t entry_id);
    void audio_setting_command(HostState& host, const Command& command, int64_t now_us);
    // Library commands: no session, or one that is idle or failed.
    bool playback_idle() const;
    void library_play(HostState& host, PlayMode mode, LibraryTarget target, uint32_t item_index, int64_t now_us);
    void store_playlists(HostState& host, int64_t now_us);
    void add_to_playlist(HostState& host, uint32_t playlist_id, LibraryTarget target, int64_t now_us);
    void create_playlist(HostState& host, const lib_request::CreatePlaylist& request, int64_t now_us);
    void delete_playlist(HostState& host, uint32_t playlist_id, int64_t now_us);
    void export_playlist(uint32_t playlist_id, bool pls);
    void rescan(uint32_t folder_index, int64_t now_us);
    void remove_folder(HostState& host, uint32_t folder_index, int64_t now_us);
    void toggle_favorite(HostState& host, uint32_t id, int64_t now_us);
    void toggle_favorites(HostState& host, LibraryTarget target, int64_t now_us);
    void visualizer_command(HostState& host, const LibraryCommand& command, int64_t now_us);
    // Theme actions; apply answers false when there was no preview to keep.
    // Preview starts an import from the text field's text; the fetch step
    // takes the fetches that finished, once a frame.
    void preview_theme(HostState& host);
    void theme_fetch_step(HostState& host);
    bool apply_theme(HostState& host, int64_t now_us);
    void reset_theme(HostState& host);
    // Media controls.
    void publish_metadata(MediaControlsHost& controls);
    void publish_volume(MediaControlsHost& controls);
    void publish_playback(MediaControlsHost& controls);
    void media_control_event(HostState& host, const MediaKeyEvent& event);
    void media_control_seek(int64_t target);
    // The frame update's own steps.
    // The start step's reads; a missing or rejected item keeps the defaults.
    void load_setup(HostState& host);
    void load_theme(HostState& host);
    void load_audio_settings(HostState& host);
    void load_app_settings(HostState& host);
    void session_settings_step();
    void playback_step(HostState& host);
    void library_step(HostState& host);
    // Reads "library/index", then the playlists, favourites and history; a
    // damaged item is kept aside.
    void load_library(HostState& host);
    // One stored item of the playlists, favourites or history read into the
    // library; one its reader refuses is kept aside.
    void read_kept(ItemStore& store, std::string_view key,
                   persist::Result<void> (*reader)(Library&, std::span<const uint8_t>));
    // The wall clock for the library, and the play under way followed.
    void play_history_step(HostState& host);
    // A changed library gives the playing item its loudness anew.
    void level_library_step();
    // Play-list files to read, each by a job on file_jobs_.
    void read_play_lists(const std::vector<std::string>& paths, int64_t now_us);
    // The file jobs polled, and the finished reads imported as playlists.
    void playlist_import_step(HostState& host);
    // One frame of the tag save: at most one edit's outcome taken and
    // written; the message, the save and the walks when the last file is done.
    void advance_tag_save(HostState& host);
    void finish_tag_save(HostState& host, TagEditBatch batch);
    // Walk results to the library's work; a frame of the folder scan; the
    // messages and the save when one ends.
    void library_scan_step(HostState& host);
    // No scan runs or waits and no poster or loudness work is queued.
    bool library_idle() const;
    // The current item has video and is opening or playing.
    bool video_busy() const;
    // What to measure, which posters to make, the video progress.
    void library_checks(HostState& host);
    // A frame of posters or else measuring, saving when due.
    void library_background(HostState& host);
    void library_status_step();
    // Thumbnails the cache wants read back, at most 12 a frame.
    void thumbnail_step(HostState& host);
    void restore_queue(HostState& host, int64_t now);
    void open_pending_start(HostState& host);
    void resume_decision(HostState& host, int64_t now);
    bool is_short_library_item() const;
    // The queue's present state, as compared with what was stored.
    StoredQueueMark queue_mark() const;
    // The current entry as the stored queue keeps it: none once its session
    // failed, so the next start does not open on the failure again.
    const QueueEntry* restorable_current() const;

    void open_subtitle(const std::string& path, const std::string& name, int64_t now_us);
    void change_audio_settings(HostState& host, const AudioSettings& wanted);
    SharedQueueRows queue_rows();

    QueueRowCache row_cache_;
    PictureSize shown_picture_;  // the size of the video picture shown last
    uint64_t levelled_library_version_ = 0;
    PlayTracker play_tracker_;
    // Play-list reads and tag edits beside the library's jobs.
    JobList file_jobs_;
    PlaylistReads playlist_reads_ = std::make_shared<std::vector<PlaylistRead>>();

    Playback playback_;
    Persistence persistence_;
    void refresh_update_snapshot(UpdateServiceHost& service);
    void start_update_check(HostState& host, UpdateServiceHost& service);
    void set_default_player(HostState& host, UpdateServiceHost& service, int64_t now_us);
    Dialogs dialogs_;
    ScreenComposer composer_;
    Visualizer visualizer_;
};

}  // namespace slx
