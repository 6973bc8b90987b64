/*
 * Implements a session's item set-up, its playback clock and its controls. Each item is three jobs
 * (demux, audio decode, video decode) that share one `SessionShared` record; a prepared next item
 * gets its own set. The clock answers `clock_base` while held, and otherwise `clock_base` plus
 * host time elapsed since `clock_start`, scaled by `clock_speed`. `seek` is the common reset: it
 * empties the shared queues, bumps `seek_generation`, and holds the clock at the target. `play`,
 * `reopen_output` and `select_audio_track` all go through it.
 */
#include "player/session.hpp"

#include <algorithm>
#include <cmath>

#include "core/arith.hpp"
#include "core/picture/color.hpp"
#include "player/session_decode.hpp"
#include "player/session_demux.hpp"
#include "subs/cue.hpp"

namespace slx {

Session::Session(std::unique_ptr<MediaSource> source, std::shared_ptr<DecoderFactory> decoders)
    : factory(std::move(decoders)) {
    ItemJobs item = spawn_jobs(std::move(source), factory);
    jobs = std::move(item.jobs);
    shared = std::move(item.shared);
}

ItemJobs Session::spawn_jobs(std::unique_ptr<MediaSource> source, const std::shared_ptr<DecoderFactory>& factory) {
    ItemJobs item;
    item.shared = std::make_shared<SessionShared>();
    // The three jobs share `item.shared`, so they see one record and the caller keeps it through
    // the returned `shared`.
    item.jobs.push(std::make_unique<DemuxJob>(std::move(source), item.shared));
    item.jobs.push(std::make_unique<AudioDecodeJob>(item.shared, factory));
    item.jobs.push(std::make_unique<VideoDecodeJob>(item.shared, factory));
    return item;
}

void Session::prepare_next(std::unique_ptr<MediaSource> source, uint32_t entry, std::optional<LevelLoudness> loudness) {
    ItemJobs item = spawn_jobs(std::move(source), factory);
    next.reset();
    next.emplace(NextItem{std::move(item.jobs), loudness, std::move(item.shared), entry});
    // A fresh prepared item has no hand-over under way, so a later seek keeps it.
    handover_started = false;
}

int64_t Session::clock_position(int64_t now) const {
    if (clock_held) return clock_base;
    // Example: base 1,000,000, start 2,000,000, now 2,500,000 and speed 2.0 give 1,000,000
    // elapsed, so the position is 2,000,000; fractions truncate toward zero.
    const double elapsed = static_cast<double>(sat_sub(now, clock_start)) * clock_speed;
    return sat_add(clock_base, sat_cast<int64_t>(std::trunc(elapsed)));
}

void Session::seek(int64_t target) {
    const int64_t t = std::max<int64_t>(target, 0);
    // With an audio track the demuxer seeks 100 ms early for priming. A target of 5,000,000
    // demuxes from 4,900,000, while 50,000 or a negative target demuxes from 0.
    const int64_t demux_target = shared->audio_track ? std::max(target, audio_priming_us) - audio_priming_us : t;
    SessionShared& s = *shared;
    // A new generation tells the jobs that packets and frames from before the seek are stale.
    ++s.seek_generation;
    s.audio_packets.clear();
    s.pcm.clear();
    s.buffered_us = 0;
    s.audio_done = false;
    s.video_packets.clear();
    s.frames.clear();
    s.video_done = false;
    s.demux_done = false;
    s.position = t;
    s.seek_request = demux_target;
    s.seek_pending = true;
    sought = true;
    // Only a hand-over already begun is called off; a prepared item that has not started is kept.
    if (handover_started) {
        next.reset();
        handover_started = false;
    }
    // A crossfade past its take-over conditions the item that now plays
    // through the fade's own conditioner: that one carries on, with its level.
    if (audio && audio->fade && fade_jobs && fade_jobs->incoming == shared)
        audio->current = std::move(audio->fade->incoming);
    // Dropping the hold also releases any outgoing item's jobs kept by a crossfade.
    fade_jobs.reset();
    if (audio) {
        audio->flush(ChainFlush::seek(t));
        // A hand-over the seek called off had tagged the marks for the next
        // item; what follows the seek is this item's again.
        audio->mark_tag = item_serial;
    }
    // The clock is held at the target and stopped; it starts again only when playback resumes.
    ended = false;
    clock_running = false;
    flush_output = true;
    clock_base = t;
    clock_start = 0;
    clock_held = true;
    start_position = t;
    frame_shown_since_seek = false;
    last_frame_time.reset();
}

void Session::play() {
    // An ended item restarts from 0 on play.
    if (ended) {
        ended = false;
        seek(0);
    } else if (reseek_on_play && !clock_running) {
        reseek_on_play = false;
        // A pending re-seek restarts from the held clock, never before 0.
        seek(std::max<int64_t>(clock_base, 0));
    }
    play_wanted = true;
}

void Session::pause(int64_t now) {
    play_wanted = false;
    // A paused clock is left as it is, but `play_wanted` has already been cleared.
    if (!clock_running) return;
    if (!clock_held) {
        // The running position is frozen into `clock_base` before the clock stops.
        clock_base = clock_position(now);
        clock_start = now;
        clock_held = true;
    }
    clock_running = false;
}

void Session::reopen_output(int64_t now) {
    // The position is read before the chain goes, so playback resumes where it was heard.
    const int64_t p = std::max<int64_t>(clock_position(now), 0);
    audio.reset();
    output_open = false;
    seek(p);
    play();
}

SessionStatus Session::status() const {
    // The order decides: an item not yet ready is Failed only with an error, and Starting means
    // play was asked for but the clock is not running.
    if (!shared->ready) return shared->error ? SessionStatus::Failed : SessionStatus::Loading;
    if (ended) return SessionStatus::Ended;
    if (clock_running) return SessionStatus::Playing;
    if (play_wanted) return SessionStatus::Starting;
    return SessionStatus::Paused;
}

void Session::push_step_request(bool forward) {
    // Requests past 8 are dropped; each is stored as +1 forward or -1 back.
    if (step_requests.size() >= max_step_requests) return;
    step_requests.push_back(forward ? int8_t{1} : int8_t{-1});
}

void Session::select_audio_track(uint32_t id, int64_t now) {
    const int64_t p = clock_position(now);
    SessionShared& s = *shared;
    const auto found =
        std::ranges::find_if(s.tracks, [&](const TrackInfo& t) { return t.id == id && t.kind == TrackKind::Audio; });
    // An id that is not an audio track is ignored, as is the track already chosen, which avoids a
    // needless seek.
    if (found == s.tracks.end()) return;
    if (s.audio_track && s.audio_track->id == id) return;
    s.audio_track = *found;
    ++s.audio_generation;
    std::erase_if(s.warnings, [](const std::string& w) { return w.starts_with("audio disabled"); });
    // A finished audio job takes no more packets: the new track needs a new
    // one, and without a chain the output must be opened for it.
    if (s.audio_job_finished) {
        s.audio_job_finished = false;
        jobs.push(std::make_unique<AudioDecodeJob>(shared, factory));
        if (!audio) output_open = false;
    }
    // Seeking to the current position makes the new track decode from there.
    seek(std::max<int64_t>(p, 0));
}

void Session::set_volume(float level) {
    if (!std::isfinite(level)) return;
    // For example, 1.5 is held to 1.0 and -0.2 to 0.0.
    volume = std::clamp(level, 0.0f, 1.0f);
}

std::vector<TrackInfo> Session::audio_tracks() const {
    std::vector<TrackInfo> out;
    for (const TrackInfo& track : shared->tracks)
        if (track.kind == TrackKind::Audio) out.push_back(track);
    return out;
}

std::vector<SubtitleTrackInfo> Session::subtitle_tracks() const {
    std::vector<SubtitleTrackInfo> out;
    for (const SubtitleTrack& track : shared->subtitle_tracks)
        out.push_back({track.label, track.language, track.id, track.side_file});
    return out;
}

std::vector<std::reference_wrapper<const Cue>> Session::current_cues(int64_t t) const {
    if (!shared->subtitle_track) return {};
    const auto& tracks = shared->subtitle_tracks;
    const auto it = std::ranges::find(tracks, *shared->subtitle_track, &SubtitleTrack::id);
    if (it == tracks.end()) return {};
    // The references point into the shared record's cue list.
    return subs::active_cues(it->cues, t);
}

MediaResult<int64_t> video_frame_to_rgba(Picture& picture, const VideoFrame& frame) {
    // Four bytes per pixel: 1920 by 1080 needs 8,294,400 bytes.
    const size_t n = size_t{frame.width} * size_t{frame.height} * 4;
    picture.rgba.resize(n);
    auto converted = color::frame_to_rgba(frame, picture.rgba);
    picture.width = frame.width;
    picture.height = frame.height;
    picture.pts_us = frame.pts;
    ++picture.serial;
    ++picture.frames_converted;
    // Size, time and both counters are already updated when a failed conversion is reported.
    if (!converted) return std::unexpected(converted.error());
    return frame.pts;
}

}  // namespace slx
