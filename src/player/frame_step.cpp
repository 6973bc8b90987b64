// The session's work once per frame: jobs within a time budget, the audio
// output fed through the chain, the clock kept on what is heard, the due
// picture, the end of the item and the hand-over, the visualizer's samples,
// the A-B loop and the subtitle text.

#include <algorithm>
#include <cmath>

#include "core/arith.hpp"
#include "player/audio_ring.hpp"
#include "player/session.hpp"
#include "player/session_text.hpp"

namespace slx {

namespace {

constexpr int max_job_passes = 256;
constexpr int64_t job_budget_us = 8'000;
constexpr int64_t short_audio_extension_us = 25'000;
constexpr int64_t short_audio_us = 900'000;
constexpr uint32_t requested_rate = 48'000;
constexpr uint16_t requested_channels = 2;
constexpr uint64_t chain_fill_frames = 9'600;
constexpr int64_t limiter_hold_back_from_us = 20'000;
constexpr size_t limiter_extra_frames = 8;
constexpr uint64_t compact_after_samples = 65'536;
// Sound starts with this much queued: the ring is the only cushion against a
// frame that runs long (a stored item written to a slow disk, a first
// drawing), and with half a second in it such a frame passes unheard.
constexpr int64_t start_buffered_us = 500'000;
constexpr int64_t clock_snap_us = 200'000;
constexpr double clock_correction = 0.1;
constexpr size_t viz_samples_kept = 2'048;
constexpr size_t viz_blocks_kept = 512;
constexpr int64_t wake_ahead_us = 10'000;

int64_t frames_to_us(uint64_t frames, uint32_t rate) {
    return sat_i64(static_cast<__int128>(frames) * 1'000'000 / std::max<uint32_t>(rate, 1));
}

// Drops the samples read from the front of a queue: all of them once it is
// read to its end, else only past compact_after_samples, so that a queue
// read a little each frame is not moved each frame. Returns how many were
// dropped.
uint64_t drop_read_samples(std::vector<float>& samples, uint64_t& read) {
    if (read != samples.size() && read <= compact_after_samples) return 0;
    samples.erase(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(read));
    const uint64_t dropped = read;
    read = 0;
    return dropped;
}

}  // namespace

void Session::frame_step(FrameHost& host, int64_t now) {
    run_job_passes(host, now);
    const int64_t now1 = host.now();
    drop_failed_next();
    const bool output_opened = prepare_output(host, now1);
    if (audio) {
        set_auto_level();
        gapless_switch();
        if (!shared->seek_pending) {
            fill_chain();
            flush_final_tail();
            send_to_output(host.output);
        }
        host.output.ring()->set_volume(muted ? 0.0f : std::clamp(volume, 0.0f, 1.0f));
    }
    start_when_buffered(host.output, now1, output_opened);
    follow_output(host.output, now1);
    resume_after_read_stall(now1);
    if (step_requests.empty() || clock_running) {
        show_due_frame(host.picture, now1);
    } else {
        step_frames(host.picture, now1);
    }
    end_item_when_done(host.output, now1);
    feed_visualizer(host.output);
    if (clock_running && ab_loop && clock_position(now1) >= ab_loop->second) seek(ab_loop->first);
    report_cues(host, now1);
}

void Session::rebase(int64_t t) {
    clock_base = clock_position(t);
    clock_start = t;
}

bool Session::audio_short(AudioOutput& output) const {
    const SessionShared& s = *shared;
    if (!s.audio_track || s.audio_done || s.seek_pending) return false;
    int64_t buffered = s.buffered_us;
    if (audio) {
        const uint64_t frames = AudioRing::buffered(output) + audio->frames_waiting();
        buffered = sat_add(buffered, frames_to_us(frames, audio->rate));
    }
    return buffered < short_audio_us;
}

void Session::run_job_passes(FrameHost& host, int64_t t0) {
    shared->frame_start_us = t0;
    if (next) next->shared->frame_start_us = t0;
    // A crossfade's outgoing item, once the session has taken the incoming
    // one over, still reads to its end: its read retries need the time too.
    if (fade_jobs) fade_jobs->outgoing->frame_start_us = t0;
    std::optional<int64_t> past_budget_at;
    for (int pass = 0; pass < max_job_passes; ++pass) {
        const uint64_t progress = shared->progress;
        const std::optional<uint64_t> next_progress = next ? std::optional(next->shared->progress) : std::nullopt;
        int64_t t = host.now();
        const bool within_budget = sat_sub(t, t0) < job_budget_us + 1;
        shared->frame_budget = within_budget;
        shared->audio_hungry = audio_short(host.output);
        shared->clock_us = clock_position(t);
        if (next) next->shared->frame_budget = within_budget;

        jobs::poll_all(jobs);
        if (next) jobs::poll_all(next->jobs);
        if (fade_jobs) jobs::poll_all(fade_jobs->jobs);

        const bool next_changed =
            next_progress.has_value() != next.has_value() || (next && next->shared->progress != *next_progress);
        if (shared->progress == progress && !next_changed) break;
        t = host.now();
        if (sat_sub(t, t0) < job_budget_us + 1) continue;
        if (!past_budget_at) past_budget_at = t;
        if (sat_sub(t, *past_budget_at) > short_audio_extension_us || !audio_short(host.output)) break;
    }
    shared->frame_budget = true;
    if (next) next->shared->frame_budget = true;
}

void Session::drop_failed_next() {
    if (!next || next->shared->ready || !next->shared->error) return;
    SessionEvent::NextItemFailed failed{*next->shared->error, next->entry_id};
    next.reset();
    events.push_back({std::move(failed)});
}

bool Session::prepare_output(FrameHost& host, int64_t now1) {
    const SessionShared& s = *shared;
    AudioOutput& output = host.output;
    bool opened = false;
    if (s.ready && !output_open) {
        output_open = true;
        if (s.audio_track && !audio) {
            const OutputFormat format = output.open(requested_rate, requested_channels);
            audio.emplace(format.rate, format.channels, speed);
            // A chain made after a seek (a reopened output) drops what lies before its target.
            if (start_position) audio->current.skip_until = *start_position;
            applied_auto_level = 2;
            output.tick();
            output.ring()->clear();
            output.tick();
            output.set_paused(true);
            output_paused = true;
            rebase(now1);
            clock_from_output = true;
            opened = true;
        }
    }
    if (!s.audio_track && audio) {
        audio.reset();
        rebase(now1);
        clock_from_output = false;
    }
    if (flush_output && output_open) {
        flush_output = false;
        if (audio) {
            output.tick();
            output.ring()->clear();
        }
    }
    if (audio && output_paused == clock_running) {
        output_paused = !output_paused;
        output.tick();
        output.set_paused(output_paused);
    }
    return opened;
}

void Session::fill_chain() {
    AudioChain& chain = *audio;
    bool first = true;
    for (;;) {
        if (fade_jobs) {
            fill_crossfade(chain_fill_frames);
            if (fade_jobs) return;
        }
        SessionShared& source = handover_started && next ? *next->shared : *shared;
        const CrossfadeChance chance = first ? can_crossfade() : CrossfadeChance{};
        if (chance.possible) {
            bool restart = false;
            while (chain.frames_waiting() < chain_fill_frames) {
                if (!chain.marks.empty() && chain.time_at_position(chain.frames_queued) >= chance.start) {
                    first = check_crossfade_start();
                    restart = true;
                    break;
                }
                auto chunk = source.pop_pcm();
                if (!chunk) return;
                chain.push_block(std::move(*chunk));
            }
            if (restart) continue;
            return;
        }
        while (chain.frames_waiting() < chain_fill_frames) {
            auto chunk = source.pop_pcm();
            if (!chunk) return;
            chain.push_block(std::move(*chunk));
        }
        return;
    }
}

void Session::flush_final_tail() {
    // Nothing follows the current stream: no next item, no hand-over, no fade.
    if (next || handover_started || fade_jobs || !shared->audio_done || !shared->pcm.empty()) return;
    audio->flush_tail();
}

void Session::send_to_output(AudioOutput& output) {
    AudioChain& chain = *audio;
    const size_t ch = chain.channels;
    if (chain.limiter) {
        const int64_t queued_us = frames_to_us(AudioRing::buffered(output), chain.rate);
        const int64_t hold_back = queued_us >= limiter_hold_back_from_us
                                      ? static_cast<int64_t>(chain.limiter->lookahead() + limiter_extra_frames)
                                      : 0;
        // Signed: fewer frames than the hold-back may wait.
        const int64_t waiting = (static_cast<int64_t>(chain.queue.size()) - static_cast<int64_t>(chain.limit_pos)) /
                                static_cast<int64_t>(ch);
        const int64_t n = waiting - hold_back;
        if (n > 0) {
            std::span<float> from(chain.queue.data() + chain.limit_pos, chain.queue.size() - chain.limit_pos);
            chain.limiter->process(from, static_cast<size_t>(n));
            chain.limit_pos += static_cast<uint64_t>(n) * ch;
        }
    }
    const uint64_t push_limit =
        chain.limiter ? std::min<uint64_t>(chain.limit_pos, chain.queue.size()) : chain.queue.size();
    while (chain.queue_read < push_limit) {
        std::span<const float> pending(chain.queue.data() + chain.queue_read, push_limit - chain.queue_read);
        const uint64_t k = AudioRing::push(output, pending);
        if (k == 0) break;
        if (chain.tap_on)
            chain.tap.insert(chain.tap.end(), pending.begin(), pending.begin() + static_cast<ptrdiff_t>(k * ch));
        chain.queue_read += k * ch;
        chain.frames_sent += k;
    }
    // The limiter's mark never passes the queue's end.
    const uint64_t dropped = drop_read_samples(chain.queue, chain.queue_read);
    chain.limit_pos = chain.limit_pos > dropped ? chain.limit_pos - dropped : 0;
}

void Session::start_when_buffered(AudioOutput& output, int64_t now1, bool output_opened) {
    const SessionShared& s = *shared;
    if (!play_wanted || clock_running || ended || !s.ready || s.seek_pending) return;
    if (audio) {
        // Never in the frame that opened the output: the item shows as
        // starting first, so a pause that comes then (a paused start) is in
        // time and the device hears nothing of it.
        if (output_opened) return;
        const uint64_t buffered = audio->frames_waiting() + AudioRing::buffered(output);
        const uint64_t start_frames = static_cast<uint64_t>(start_buffered_us) * audio->rate / 1'000'000;
        const bool enough = buffered >= start_frames || (s.audio_done && (buffered == 0 || !audio->marks.empty()));
        if (!enough) return;
    }
    if (s.video_track && !s.video_done) {
        const int64_t from = start_position.value_or(0);
        if (std::ranges::none_of(s.frames, [&](const VideoFrame& f) { return f.pts >= from; })) return;
    }
    std::optional<int64_t> start;
    if (audio) {
        start = audio->output_position(output);
        if (!start) start = start_position;
    }
    if (clock_held) {
        if (start) clock_base = *start;
        clock_held = false;
    } else {
        clock_base = start ? *start : clock_position(now1);
    }
    clock_start = now1;
    clock_running = true;
    if (audio && output_paused) {
        output_paused = false;
        output.tick();
        output.set_paused(false);
    }
}

void Session::follow_output(AudioOutput& output, int64_t now1) {
    if (!clock_running || !audio) return;
    AudioChain& chain = *audio;
    const int64_t heard = chain.heard_position(output);
    const Mark* covering = chain.mark_at(heard);
    const bool heard_next = handover_started && covering && covering->tag == item_serial + 1;
    const bool ring_empty = AudioRing::buffered(output) == 0;
    const bool chain_empty = chain.frames_waiting() < 1;
    const bool drained = shared->audio_done && shared->pcm.empty() && chain_empty && ring_empty;
    const std::optional<int64_t> p = chain.output_position(output);
    if (!drained && !heard_next && p && clock_from_output && !clock_held) {
        const int64_t c = clock_position(now1);
        const int64_t d = sat_sub(*p, c);
        if (d > clock_snap_us || d < -clock_snap_us) {
            clock_base = *p;
        } else {
            clock_base = sat_add(c, sat_cast<int64_t>(std::trunc(static_cast<double>(d) * clock_correction)));
        }
        clock_start = now1;
    }
    const int64_t heard_time = p && *p > 0 ? *p : 0;
    if (heard_next || (handover_started && chain_empty && ring_empty)) advance_to_next(now1, true, heard_time);
    const int64_t heard_now = chain.heard_position(output);
    while (chain.marks.size() >= 2 && static_cast<__int128>(chain.marks[1].pos) <= heard_now)
        chain.marks.erase(chain.marks.begin());
}

void Session::resume_after_read_stall(int64_t now1) {
    const SessionShared& s = *shared;
    if (!clock_running || clock_held || !last_frame_time || s.frames.empty()) return;
    if (!s.demux_done || !s.error || s.error->kind() != MediaError::Kind::UnexpectedEof) return;
    // The pictures the decoder held for reordering come out only once the
    // reader has stopped waiting for data that never came, late by that wait
    // alone. Each is shown at its own pace after the last one shown; the
    // sound, cut at the same place, has nothing left to play but its tail.
    if (audio && (!s.audio_done || !s.pcm.empty() || audio->frames_waiting() >= 1)) return;
    const int64_t first = s.frames.front().pts;
    if (first <= *last_frame_time || first >= clock_position(now1)) return;
    clock_base = *last_frame_time;
    clock_start = now1;
}

void Session::show_frame(Picture& picture, const VideoFrame& frame) {
    // A frame that cannot be converted still counts as shown: the next one is due soon.
    (void)video_frame_to_rgba(picture, frame);
    last_frame_time = frame.pts;
    frame_shown_since_seek = true;
}

void Session::show_due_frame(Picture& picture, int64_t now1) {
    SessionShared& s = *shared;
    if (!s.video_track || !s.ready || s.seek_pending) return;
    if (!clock_running && frame_shown_since_seek) return;
    const int64_t c = clock_position(now1);
    if (!clock_running) {
        const bool later_known = std::ranges::any_of(s.frames, [&](const VideoFrame& f) { return f.pts > c; });
        if (!later_known && !s.video_done) return;
    }
    std::optional<VideoFrame> due = pop_due_frame(c);
    // Paused before the first frame's time (a clock that starts a device
    // latency early, a track that starts late): the first frame is the
    // picture of that position.
    if (!due && !clock_running && !play_wanted && !s.frames.empty()) {
        due = std::move(s.frames.front());
        s.frames.pop_front();
    }
    if (due) show_frame(picture, *due);
}

std::optional<VideoFrame> Session::pop_due_frame(int64_t c) {
    std::deque<VideoFrame>& frames = shared->frames;
    std::optional<VideoFrame> due;
    while (!frames.empty() && frames.front().pts <= c) {
        due = std::move(frames.front());
        frames.pop_front();
    }
    return due;
}

void Session::step_frames(Picture& picture, int64_t now1) {
    SessionShared& s = *shared;
    if (s.seek_pending) {
        if (s.ready && !s.video_track) step_requests.clear();
        return;
    }
    if (!s.ready) return;
    if (!s.video_track) {
        step_requests.clear();
        return;
    }
    const int64_t c = clock_position(now1);
    if (!frame_shown_since_seek) {
        const bool later_known = std::ranges::any_of(s.frames, [&](const VideoFrame& f) { return f.pts > c; });
        if (!later_known && !s.video_done) return;
        if (s.frames.empty()) {
            frame_shown_since_seek = true;
            return;
        }
        // Before the first frame's time the first frame is what the position shows.
        std::optional<VideoFrame> due = pop_due_frame(c);
        if (!due) {
            due = std::move(s.frames.front());
            s.frames.pop_front();
        }
        show_frame(picture, *due);
        return;
    }
    if (step_requests.front() <= 0) {
        step_requests.pop_front();
        if (last_frame_time && *last_frame_time > 0) {
            seek(*last_frame_time - 1);
            reseek_on_play = true;
        }
        return;
    }
    const int64_t after = last_frame_time.value_or(0);
    while (!s.frames.empty()) {
        VideoFrame frame = std::move(s.frames.front());
        s.frames.pop_front();
        if (frame.pts <= after) continue;
        show_frame(picture, frame);
        step_requests.pop_front();
        clock_base = frame.pts;
        clock_start = now1;
        clock_held = true;
        reseek_on_play = true;
        return;
    }
    if (s.video_done) step_requests.pop_front();
}

void Session::end_item_when_done(AudioOutput& output, int64_t now1) {
    if (!clock_running) return;
    const SessionShared& s = *shared;
    bool done = false;
    if (audio) {
        done = s.audio_done && s.pcm.empty() && audio->frames_waiting() < 1 && AudioRing::buffered(output) == 0;
    } else {
        done = s.demux_done;
    }
    if (s.video_track) done = done && s.video_done && s.frames.empty();
    if (!done || handover_started) return;
    if (next) {
        advance_to_next(now1, false);
        return;
    }
    clock_running = false;
    ended = true;
    if (!clock_held) {
        rebase(now1);
        clock_held = true;
    }
    // Reading stopped on an error: the item ends where its data ran out,
    // the last sound or picture, not where a clock left running on host time
    // while nothing came got to.
    if (s.error) {
        const std::optional<int64_t> heard = audio ? audio->output_position(output) : std::nullopt;
        if (heard) {
            clock_base = *heard;
        } else if (last_frame_time) {
            clock_base = *last_frame_time;
        }
    }
    play_wanted = false;
}

void Session::feed_visualizer(AudioOutput& output) {
    if (!audio) return;
    AudioChain& chain = *audio;
    if (chain.tap_on != viz_wanted) {
        chain.tap_on = viz_wanted;
        chain.tap.clear();
        chain.tap_read = 0;
        if (viz_wanted) chain.tap_pos = chain.frames_sent;
    }
    if (!chain.tap_on) {
        analyzer.reset();
        viz_blocks.clear();
        return;
    }
    if (!analyzer || analyzer->rate() != Analyzer::rate_for(chain.rate)) {
        analyzer.emplace(chain.rate);
    } else if (sought) {
        analyzer->reset();
    }
    sought = false;
    const int64_t heard = chain.heard_position(output);
    if (heard <= static_cast<int64_t>(chain.tap_pos)) return;
    const size_t ch = chain.channels;
    const std::span<const float> waiting = std::span<const float>(chain.tap).subspan(chain.tap_read);
    const size_t n = std::min<uint64_t>(waiting.size() / ch, static_cast<uint64_t>(heard) - chain.tap_pos);
    if (n == 0) return;
    std::vector<AnalysisFrame> frames;
    analyzer->push(waiting.first(n * ch), static_cast<uint16_t>(ch), chain.time_at_position(chain.tap_pos), frames);
    viz_blocks.insert(viz_blocks.end(), frames.begin(), frames.end());
    while (viz_blocks.size() > viz_blocks_kept) viz_blocks.pop_front();
    for (size_t f = 0; f < n; ++f) {
        float sum = 0.0f;
        for (size_t c = 0; c < ch; ++c) sum += analysable_sample(waiting[f * ch + c]);
        viz_samples.push_back(ch < 2 ? sum : sum / static_cast<float>(ch));
    }
    // The tap holds what the ring holds, far more than a frame hears: the
    // heard part is dropped from the front only now and then, not each frame.
    chain.tap_read += n * ch;
    chain.tap_pos += n;
    drop_read_samples(chain.tap, chain.tap_read);
    if (viz_samples.size() > viz_samples_kept)
        viz_samples.erase(viz_samples.begin(), viz_samples.end() - static_cast<ptrdiff_t>(viz_samples_kept));
}

void Session::report_cues(FrameHost& host, int64_t now1) {
    const int64_t c = clock_position(now1);
    // Compared in place: a frame whose cues stay copies none of them.
    const std::vector<std::reference_wrapper<const Cue>> cues = current_cues(c);
    if (!std::ranges::equal(cues, shown_cues, std::equal_to<Cue>{})) {
        shown_cues.assign(cues.begin(), cues.end());
        std::optional<std::string> text = cues::join_text(shown_cues);
        events.push_back({SessionEvent::SubtitleText{text, c}});
        cue_text = std::move(text);
    }
    host.wake_deadline = std::min(host.wake_deadline, sat_add(now1, wake_ahead_us));
}

}  // namespace slx
