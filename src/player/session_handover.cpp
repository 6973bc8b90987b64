// How the sound passes from the current item to the prepared next one:
// crossfade, gapless switch or plain advance, and the level settings kept in
// step with the items' known loudness.

#include <algorithm>
#include <cmath>

#include "core/arith.hpp"
#include "player/audio_chain.hpp"
#include "player/session.hpp"
#include "player/session_text.hpp"

namespace slx {

namespace {

// Fades shorter than a quarter second are not started.
constexpr int64_t min_fade_us = 250'000;
constexpr int64_t half_way_mark_from_us = 2'000'000;
constexpr float limiter_ceiling_db = -1.0f;

bool has_video(const SessionShared& s) {
    return std::ranges::any_of(s.tracks, [](const TrackInfo& t) { return t.kind == TrackKind::Video; });
}

// The audio track's own duration, else the container's.
std::optional<int64_t> item_duration(const SessionShared& s) {
    if (s.audio_track && s.audio_track->duration) return s.audio_track->duration;
    return s.duration;
}

// The setting is widened before multiplying: 5 s gives 5,000,000 µs.
int64_t crossfade_us(const AudioSettings& settings) { return int64_t{settings.crossfade_secs} * 1'000'000; }

}  // namespace

// Track mode uses the tag's track value, else the library's. Album mode prefers the tag's album
// value, then the library's, then that track value. For example, with tags at -7 track and no
// album, and a library album value of -11, album mode answers -11.
std::optional<float> known_loudness_for(const MediaTags& tags, const std::optional<LevelLoudness>& library,
                                        LevelMode mode) {
    std::optional<float> track = tags.track_lufs;
    if (!track && library) track = library->track_lufs;
    if (mode != LevelMode::Album) return track;
    if (tags.album_lufs) return tags.album_lufs;
    if (library && library->album_lufs) return library->album_lufs;
    return track;
}

Session::CrossfadeChance Session::can_crossfade() const {
    // An entry never fades into itself, and no new fade starts while a hand-over or fade hold is
    // under way.
    if (!audio_settings.crossfade || handover_started || fade_jobs || !next || next->entry_id == entry_id) return {};
    const SessionShared& cur = *shared;
    const SessionShared& nxt = *next->shared;
    if (!cur.ready || !nxt.ready || !cur.audio_track || !nxt.audio_track) return {};
    if (has_video(cur) || has_video(nxt)) return {};
    // Items for which continues_album holds are joined without a fade.
    if (continues_album(cur.tags, nxt.tags)) return {};
    const std::optional<int64_t> a = item_duration(cur);
    const std::optional<int64_t> b = item_duration(nxt);
    if (!a || !b) return {};
    // The fade is a third of the shorter item, capped by the setting. With 16 s items and a 5 s
    // setting the fade is 5 s and starts at 11 s; with a 4.5 s item it is 1.5 s.
    const int64_t fade = std::min(std::min(*a, *b) / 3, crossfade_us(audio_settings));
    if (fade < min_fade_us) return {};
    return {true, sat_sub(*a, fade)};
}

bool Session::check_crossfade_start() {
    const CrossfadeChance chance = can_crossfade();
    if (!chance.possible || !audio) return false;
    AudioChain& chain = *audio;
    // The time of the last queued frame marks where the outgoing audio has reached, falling back
    // to the planned start when there are no marks. Because the fade is recomputed from the time
    // left, a fade that starts late is shorter.
    const int64_t end_time = chain.marks.empty() ? chance.start : chain.time_at_position(chain.frames_queued);
    const int64_t duration = item_duration(*shared).value_or(0);
    const int64_t fade = std::min(sat_sub(duration, end_time), crossfade_us(audio_settings));
    if (fade < min_fade_us) return false;

    const std::optional<float> known =
        known_loudness_for(next->shared->tags, next->loudness, audio_settings.level_mode);
    Crossfade f;
    f.incoming.in_rate = chain.rate;
    f.incoming.known_lufs = known;
    if (audio_settings.auto_level && known)
        f.incoming.gain_db = std::clamp(float(audio_settings.target_lufs) - *known, min_gain_db, max_gain_db);
    // Microseconds are converted to frames with 128-bit arithmetic, with at least one frame:
    // 5,000,000 µs at 8 kHz gives 40,000.
    f.fade_frames = std::max<uint64_t>(1, static_cast<uint64_t>(static_cast<__int128>(fade) * chain.rate / 1'000'000));
    // This is the serial the next item takes once advance_to_next increments it.
    f.fade_tag = item_serial + 1;
    f.fade_switched = fade < half_way_mark_from_us;
    chain.fade = std::move(f);
    // A short fade counts the next item as heard from its start; longer ones
    // switch at their half-way point.
    if (chain.fade->fade_switched) {
        chain.mark_tag = chain.fade->fade_tag;
        chain.mark_pending = true;
    }
    // The hold keeps both items' shared states so that the outgoing item can still be drained.
    // Setting level_loudness here stops set_auto_level from replacing it during the fade.
    fade_jobs = FadeHold{shared, next->shared, {}};
    handover_started = true;
    level_loudness = known;
    return true;
}

// Each round takes at most one chunk from each side, and only while that side's buffer is below
// the target, then mixes. It stops once enough frames are waiting, or when a round neither took
// nor mixed anything, so it never waits on the decoders.
void Session::fill_crossfade(uint64_t target_frames) {
    if (!fade_jobs || !audio) return;
    AudioChain& chain = *audio;
    const auto fade_frames = [&](const std::vector<float>& buffer) { return buffer.size() / chain.channels; };
    for (;;) {
        if (chain.frames_waiting() >= target_frames) return;
        bool took = false;
        // Chunks are only taken while the fade can hold them.
        if (chain.fade && fade_frames(chain.fade->fade_out) < target_frames) {
            if (auto chunk = fade_jobs->outgoing->pop_pcm()) {
                chain.push_outgoing(std::move(*chunk));
                took = true;
            }
        }
        if (chain.fade && fade_frames(chain.fade->fade_in) < target_frames) {
            if (auto chunk = fade_jobs->incoming->pop_pcm()) {
                chain.push_incoming(std::move(*chunk));
                took = true;
            }
        }
        const SessionShared& out = *fade_jobs->outgoing;
        const SessionShared& in = *fade_jobs->incoming;
        const uint64_t queued_before = chain.frames_queued;
        // A side counts as finished only once its decoding is done and its PCM queue is empty. A
        // true result means the fade is complete, and the hold is dropped.
        if (chain.mix_fade(out.audio_done && out.pcm.empty(), in.audio_done && in.pcm.empty())) {
            fade_jobs.reset();
            return;
        }
        if (!took && chain.frames_queued == queued_before) return;
    }
}

void Session::gapless_switch() {
    if (handover_started || shared->seek_pending || !next || !audio) return;
    // The switch waits until the current item's decoding is done and every chunk has been drained.
    if (!shared->audio_done || !shared->pcm.empty()) return;
    const SessionShared& nxt = *next->shared;
    if (!nxt.ready || !nxt.audio_track) return;
    handover_started = true;
    const std::optional<float> known = known_loudness_for(nxt.tags, next->loudness, audio_settings.level_mode);
    AudioChain& chain = *audio;
    chain.mark_tag = item_serial + 1;
    chain.mark_pending = true;
    // The stream state is reset so that the next item's first chunk is taken afresh, with no skip
    // and no measured or known level carried over.
    StreamPrep& prep = chain.current;
    prep.next_pts.reset();
    prep.skip_until = 0;
    prep.known_lufs.reset();
    prep.meter.reset();
    prep.measured_gain.reset();
    chain.set_known_loudness(known);
    level_loudness = known;
}

void Session::advance_to_next(int64_t now, bool after_handover, int64_t heard) {
    if (!next) return;
    NextItem incoming = std::move(*next);
    next.reset();
    // After a hand-over, the outgoing jobs are parked in the fade hold so the fading item keeps
    // being read.
    JobList outgoing_jobs = std::exchange(jobs, std::move(incoming.jobs));
    if (after_handover && fade_jobs) fade_jobs->jobs = std::move(outgoing_jobs);
    shared = std::move(incoming.shared);
    library_loudness = incoming.loudness;
    entry_id = incoming.entry_id;
    ++item_serial;
    handover_started = false;
    // After a hand-over, the level chosen when it began stays in place.
    if (!after_handover) level_loudness.reset();

    start_position.reset();
    last_frame_time.reset();
    ab_loop.reset();
    step_requests.clear();
    shown_cues.clear();
    cue_text.reset();
    reseek_on_play = false;
    frame_shown_since_seek = false;
    output_open = false;

    // A hand-over continues the clock from the heard position. A plain advance flushes the chain
    // for the new serial and holds the clock at zero until playback resumes.
    if (after_handover) {
        clock_base = heard;
        clock_start = now;
    } else {
        if (audio) audio->flush(ChainFlush::new_item(item_serial));
        play_wanted = true;
        clock_running = false;
        ended = false;
        clock_base = 0;
        clock_start = now;
        clock_held = true;
    }
    events.push_back({SessionEvent::NextItemStarted{entry_id}});
}

void Session::set_auto_level() {
    if (!audio) return;
    AudioChain& chain = *audio;
    const bool on = audio_settings.auto_level;
    const float target = audio_settings.target_lufs;
    // The chain is reconfigured only when the setting or target changes.
    if (applied_auto_level != uint8_t{on} || applied_target_lufs != target) {
        applied_auto_level = on;
        applied_target_lufs = target;
        chain.auto_level = on;
        chain.target_lufs = target;
        if (!on) {
            chain.limiter.reset();
        } else if (!chain.limiter) {
            // What is queued already goes out unlimited.
            chain.limiter.emplace(chain.channels, chain.rate, limiter_ceiling_db);
            // Samples already queued before limit_pos are sent out unlimited.
            chain.limit_pos = chain.queue.size();
        }
    }
    // During a hand-over, the loudness chosen for the incoming item is kept.
    if (handover_started || fade_jobs || !shared->ready) return;
    const std::optional<float> known = known_loudness_for(shared->tags, library_loudness, audio_settings.level_mode);
    // An empty outer optional means no level has been applied yet, so even an unknown loudness is
    // applied once.
    if (level_loudness && *level_loudness == known) return;
    level_loudness = known;
    chain.set_known_loudness(known);
}

}  // namespace slx
