#pragma once

// One playing media item: its jobs, the record they share, the playback
// clock, the audio chain and the flags that make up the playback state.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/decoder_factory.hpp"
#include "core/dsp/analyzer.hpp"
#include "core/error.hpp"
#include "demux/media_source.hpp"
#include "player/audio_chain.hpp"
#include "player/audio_settings.hpp"
#include "player/jobs.hpp"
#include "player/picture.hpp"
#include "player/session_shared.hpp"
#include "subs/cue.hpp"

namespace slx {

// Loudness measured by the library, in LUFS.
struct LevelLoudness {
    std::optional<float> track_lufs;
    std::optional<float> album_lufs;
    bool operator==(const LevelLoudness&) const = default;
};

// The jobs and shared record of an item started ahead of its hand-over.
struct NextItem {
    JobList jobs;
    std::optional<LevelLoudness> loudness;
    std::shared_ptr<SessionShared> shared;
    uint32_t entry_id = 0;
};

// A notice the App reads once a frame.
struct SessionEvent {
    struct NextItemFailed {
        MediaError error;
        uint32_t entry_id = 0;
    };
    struct SubtitleText {
        std::optional<std::string> text;
        int64_t position = 0;
    };
    struct NextItemStarted {
        uint32_t entry_id = 0;
    };
    std::variant<NextItemFailed, SubtitleText, NextItemStarted> kind;
};

struct SubtitleTrackInfo {
    std::string label;
    std::optional<std::string> language;
    uint32_t id = 0;
    bool side_file = false;
    bool operator==(const SubtitleTrackInfo&) const = default;
};

// The item's jobs (demux, audio, video) and the record they share.
struct ItemJobs {
    JobList jobs;
    std::shared_ptr<SessionShared> shared;
};

// The state `Session::status` derives.
enum class SessionStatus : uint8_t { Loading = 0, Paused = 1, Starting = 2, Playing = 3, Ended = 4, Failed = 5 };

// A running crossfade's hold on both items; once the session has taken the
// incoming item over, also the outgoing item's jobs, so it decodes to the end.
struct FadeHold {
    std::shared_ptr<SessionShared> outgoing;
    std::shared_ptr<SessionShared> incoming;
    JobList jobs;
};

// What the frame step uses of the host: the sound output, the picture buffer,
// the next wake-up (µs of host time) and the host's clock.
struct FrameHost {
    AudioOutput& output;
    Picture& picture;
    int64_t& wake_deadline;
    std::function<int64_t()> now;
};

// The loudness an item is known to have: file tags first, then the library;
// album mode falls back to the track value.
std::optional<float> known_loudness_for(const MediaTags& tags, const std::optional<LevelLoudness>& library,
                                        LevelMode mode);

class Session {
public:
    Session(std::unique_ptr<MediaSource> source, std::shared_ptr<DecoderFactory> factory);

    static ItemJobs spawn_jobs(std::unique_ptr<MediaSource> source, const std::shared_ptr<DecoderFactory>& factory);
    void prepare_next(std::unique_ptr<MediaSource> source, uint32_t entry_id, std::optional<LevelLoudness> loudness);

    // The clock at host time `now`.
    int64_t clock_position(int64_t now) const;
    void seek(int64_t target);
    void play();
    void pause(int64_t now);
    // After the sound device failed: the chain goes, the next frame step opens
    // the output anew, and playback goes on from the clock's position.
    void reopen_output(int64_t now);
    SessionStatus status() const;
    // At most 8 requests wait.
    void push_step_request(bool forward);
    void select_audio_track(uint32_t id, int64_t now);
    // A level that is not finite changes nothing; others are held to 0..1.
    void set_volume(float level);

    std::vector<TrackInfo> audio_tracks() const;
    std::vector<SubtitleTrackInfo> subtitle_tracks() const;
    std::vector<Chapter> chapters() const { return shared->chapters; }
    MediaTags media_info() const { return shared->tags; }
    // Can shrink: choosing another audio track drops the "audio disabled" texts.
    std::vector<std::string> warnings() const { return shared->warnings; }
    std::optional<MediaError> error() const { return shared->error; }
    // The chosen track's cues showing at t, valid until its cues change.
    std::vector<std::reference_wrapper<const Cue>> current_cues(int64_t t) const;
    // Registers a subtitle side file as a track at once and starts loading it.
    void add_subtitle_file(std::unique_ptr<MediaSource> source, std::string name);

    // Everything the session does once per frame; `now` is the frame's start.
    void frame_step(FrameHost& host, int64_t now);

    // Hand-over to the next item.
    struct CrossfadeChance {
        bool possible = false;
        int64_t start = 0;  // the current item's media time where the fade begins
    };
    CrossfadeChance can_crossfade() const;
    bool check_crossfade_start();
    void fill_crossfade(uint64_t target_frames);
    void advance_to_next(int64_t now, bool after_handover, int64_t heard = 0);
    void set_auto_level();

    // Media.
    std::shared_ptr<SessionShared> shared;
    std::shared_ptr<DecoderFactory> factory;
    JobList jobs;
    uint32_t entry_id = 0;
    uint32_t item_serial = 0;
    // Clock.
    double clock_speed = 1.0;
    int64_t clock_base = 0;
    int64_t clock_start = 0;
    bool clock_held = true;
    bool clock_from_output = false;
    std::optional<int64_t> start_position;
    double speed = 1.0;
    // Playback flags.
    bool play_wanted = false;
    bool clock_running = false;
    bool ended = false;
    bool reseek_on_play = false;
    bool sought = false;
    bool frame_shown_since_seek = false;
    // Output.
    std::optional<AudioChain> audio;
    bool output_open = false;
    bool output_paused = true;
    bool flush_output = false;
    float volume = 1.0f;
    bool muted = false;
    uint8_t applied_auto_level = 2;  // 0 off, 1 on, 2 never given
    std::optional<float> applied_target_lufs;
    // Outer none: never set up; inner: the loudness it was set up with.
    std::optional<std::optional<float>> level_loudness;
    std::optional<LevelLoudness> library_loudness;
    AudioSettings audio_settings;
    // Loop and stepping.
    std::optional<std::pair<int64_t, int64_t>> ab_loop;
    std::deque<int8_t> step_requests;
    std::optional<int64_t> last_frame_time;
    // Next item.
    std::optional<NextItem> next;
    std::optional<FadeHold> fade_jobs;
    bool handover_started = false;
    // Visualizer.
    bool viz_wanted = false;
    // Made at the chain's rate while the visualizer is wanted.
    std::optional<Analyzer> analyzer;
    // The newest 512 analysis frames (gone with the analyser) and 2,048 mono samples heard.
    std::deque<AnalysisFrame> viz_blocks;
    std::vector<float> viz_samples;
    // Subtitles.
    std::vector<Cue> shown_cues;
    std::optional<std::string> cue_text;
    // Notices.
    std::deque<SessionEvent> events;

    static constexpr size_t max_step_requests = 8;
    static constexpr int64_t audio_priming_us = 100'000;

private:
    // The frame step's phases.
    void run_job_passes(FrameHost& host, int64_t t0);
    bool audio_short(AudioOutput& output) const;
    void drop_failed_next();
    // Answers whether it opened the output in this frame.
    bool prepare_output(FrameHost& host, int64_t now1);
    void gapless_switch();
    void fill_chain();
    void flush_final_tail();
    void send_to_output(AudioOutput& output);
    void start_when_buffered(AudioOutput& output, int64_t now1, bool output_opened);
    void follow_output(AudioOutput& output, int64_t now1);
    void resume_after_read_stall(int64_t now1);
    void show_due_frame(Picture& picture, int64_t now1);
    void step_frames(Picture& picture, int64_t now1);
    void end_item_when_done(AudioOutput& output, int64_t now1);
    void feed_visualizer(AudioOutput& output);
    void report_cues(FrameHost& host, int64_t now1);
    void rebase(int64_t t);
    void show_frame(Picture& picture, const VideoFrame& frame);
    // Takes the frames at or before `c` out of the queue; answers the last.
    std::optional<VideoFrame> pop_due_frame(int64_t c);
};

// Converts a frame into the picture, reusing its buffer; answers the frame's time.
MediaResult<int64_t> video_frame_to_rgba(Picture& picture, const VideoFrame& frame);

}  // namespace slx
