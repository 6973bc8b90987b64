/*
 * Two polled jobs turn the packet queues in SessionShared into output the session can play. The
 * audio job decodes up to 16 packets a poll into PCM chunks, cuts each packet's trim_end from the
 * end of that packet's chunks, and adds their length to buffered_us. The video job feeds one
 * packet or one drain a poll and collects pictures into frames. Both wait for shared.ready, which
 * the demux job sets once it has chosen the tracks, and both compare seek_generation with the
 * value they last saw, so each seek resets their decoder once. A missing track or a decoder the
 * factory refuses ends a job with Poll::Ready, and the video job also ends on an unsupported
 * packet.
 */
#include "player/session_decode.hpp"

#include <algorithm>
#include <vector>

#include "core/arith.hpp"

namespace slx {

namespace {

// Drops `trim_us` of audio from the end of the chunks, the last chunk first.
void trim_end(std::vector<AudioChunk>& chunks, int64_t trim_us) {
    if (trim_us <= 0 || chunks.empty()) return;
    const __int128 rate = chunks.back().sample_rate;
    // The trim becomes a frame count at the last chunk's rate, rounded to nearest, in 128-bit
    // arithmetic so even INT64_MAX microseconds cannot overflow: 10'000 us at 48 kHz is 480
    // frames, 10 us is 0.48 and rounds to none, and 11 us rounds to one.
    __int128 left = (static_cast<__int128>(trim_us) * rate + 500'000) / 1'000'000;
    while (left > 0 && !chunks.empty()) {
        AudioChunk& last = chunks.back();
        const size_t frames = chunk_frames(last);
        // Whole chunks that fit in the remainder are dropped. Trimming 480 frames from chunks of
        // 400 and 80 drops both. From chunks of 1'000 and 300 it drops the 300 and cuts the other
        // 180 frames from the 1'000, leaving 820.
        if (static_cast<__int128>(frames) <= left) {
            left -= frames;
            chunks.pop_back();
            continue;
        }
        // Here left is below frames, so the subtraction cannot wrap; samples are interleaved, so
        // the kept frame count is scaled by the channel count, with zero channels treated as one.
        last.samples.resize((frames - static_cast<size_t>(left)) * std::max<uint16_t>(last.channels, 1));
        break;
    }
}

}  // namespace

AudioDecodeJob::AudioDecodeJob(std::shared_ptr<SessionShared> shared, std::shared_ptr<DecoderFactory> factory)
    : shared_(std::move(shared)), factory_(std::move(factory)) {}

// audio_done tells the session the stream has no more output; audio_job_finished records that the
// job itself has returned Ready.
Poll AudioDecodeJob::finish() {
    shared_->audio_done = true;
    shared_->audio_job_finished = true;
    return Poll::Ready;
}

// The generation is recorded first, so poll compares against the track this attempt was made for
// even when it fails; a refusal warns and clears audio_track, so the rest of the session sees no
// audio.
bool AudioDecodeJob::make_decoder() {
    SessionShared& shared = *shared_;
    seen_audio_ = shared.audio_generation;
    decoder_.reset();
    if (!shared.audio_track) return false;
    auto made = factory_->audio_decoder(*shared.audio_track);
    if (!made) {
        shared.warnings.push_back("audio disabled (" + shared.audio_track->codec + "): " + made.error().to_string());
        shared.audio_track.reset();
        return false;
    }
    decoder_ = std::move(*made);
    return true;
}

Poll AudioDecodeJob::poll() {
    SessionShared& shared = *shared_;
    // The decoder is built only after the demux job has published its tracks; seen_seek_ is synced
    // then, so a seek made before this point causes no needless reset.
    if (!decoder_) {
        if (!shared.ready) return Poll::Pending;
        if (!make_decoder()) return finish();
        seen_seek_ = shared.seek_generation;
    }
    // A changed audio_generation means another track was chosen: the decoder is rebuilt, or the
    // job ends if there is now none.
    if (shared.audio_generation != seen_audio_ && !make_decoder()) return finish();
    for (int i = 0; i < packets_per_poll; ++i) {
        // The sync makes each new seek generation cause a single reset, however many packets
        // follow in this poll.
        if (shared.seek_generation != seen_seek_) {
            seen_seek_ = shared.seek_generation;
            decoder_->reset();
        }
        // The bound is strictly above 799'999, so at exactly 799'999 one more packet is decoded
        // and the buffer can pass 800 ms by up to one packet's audio.
        if (shared.buffered_us > max_buffered_us) return Poll::Pending;
        if (shared.audio_packets.empty()) {
            // The stream ends only when the demuxer is done and no seek is waiting to refill the
            // queue; the job still returns Pending, and a later demux seek clears audio_done
            // again.
            if (shared.demux_done && !shared.seek_pending) shared.audio_done = true;
            return Poll::Pending;
        }
        Packet packet = std::move(shared.audio_packets.front());
        shared.audio_packets.pop_front();
        decode(packet);
        // Progress counts every packet taken, including ones the decoder rejects.
        ++shared.progress;
    }
    return Poll::Pending;
}

void AudioDecodeJob::decode(const Packet& packet) {
    // A packet the decoder rejects is dropped without a warning.
    if (!decoder_->decode(packet)) return;
    std::vector<AudioChunk> chunks;
    for (;;) {
        auto next = decoder_->next_chunk();
        // Stops on an error or once the decoder has no more chunks.
        if (!next || !*next) break;
        // A chunk without a whole frame carries nothing to play.
        if (chunk_frames(**next) > 0 && (*next)->channels > 0) chunks.push_back(std::move(**next));
    }
    // Only this packet's chunks are trimmed, since trim_end belongs to the packet.
    trim_end(chunks, packet.trim_end);
    SessionShared& shared = *shared_;
    for (AudioChunk& chunk : chunks) {
        // The saturating add keeps buffered_us from overflowing.
        shared.buffered_us = sat_add(shared.buffered_us, chunk_duration_us(chunk));
        shared.pcm.push_back(std::move(chunk));
    }
}

VideoDecodeJob::VideoDecodeJob(std::shared_ptr<SessionShared> shared, std::shared_ptr<DecoderFactory> factory)
    : shared_(std::move(shared)), factory_(std::move(factory)) {}

Poll VideoDecodeJob::start() {
    SessionShared& shared = *shared_;
    if (!shared.video_track) {
        shared.video_done = true;
        return Poll::Ready;
    }
    auto made = factory_->video_decoder(*shared.video_track);
    if (!made) return disable(*shared.video_track, made.error().to_string());
    decoder_ = std::move(*made);
    // Synced here so that a seek made before the decoder existed does not reset it.
    seen_seek_ = shared.seek_generation;
    return Poll::Pending;
}

// Clearing the track also stops the demux job from routing any more video packets, and clearing
// frames leaves no stale picture to show.
Poll VideoDecodeJob::disable(const TrackInfo& track, const std::string& reason) {
    SessionShared& shared = *shared_;
    shared.warnings.push_back("video disabled (" + track.codec + "): " + reason);
    shared.video_packets.clear();
    shared.frames.clear();
    shared.video_track.reset();
    shared.video_done = true;
    decoder_.reset();
    return Poll::Ready;
}

void VideoDecodeJob::reset_decoder() {
    decoder_->reset();
    // Clearing drained_ lets the stream be drained again after a seek refills it.
    drained_ = false;
}

void VideoDecodeJob::skip_late_packets() {
    SessionShared& shared = *shared_;
    auto& packets = shared.video_packets;
    // Only a backlog of at least 96 packets is considered.
    if (packets.size() < late_skip_packets) return;
    // Pictures before the seek target or an edit's start are decoded only to
    // reach it: they are late only once the start itself is.
    const int64_t due = std::max(packets.front().pts, shared.position);
    // Late means the due time plus 1.5 s is still before the clock: with due 0 and the clock at
    // 1.6 s the backlog is skipped, at 1.4 s it is not.
    if (sat_add(due, late_skip_us) >= shared.clock_us) return;
    const auto newest_key = std::find_if(packets.rbegin(), packets.rend(), [](const Packet& p) { return p.key_frame; });
    // With no key frame, or the newest one already at the front, nothing can be dropped.
    if (newest_key == packets.rend() || newest_key.base() - 1 == packets.begin()) return;
    // Everything before the newest key frame goes; the waiting pictures and the decoder's state
    // came from the dropped part, so both are cleared too.
    packets.erase(packets.begin(), newest_key.base() - 1);
    shared.frames.clear();
    reset_decoder();
}

void VideoDecodeJob::collect_frames() {
    while (auto frame = decoder_->receive_frame()) shared_->frames.push_back(std::move(*frame));
}

std::optional<std::string> VideoDecodeJob::feed() {
    SessionShared& shared = *shared_;
    Packet packet = std::move(shared.video_packets.front());
    shared.video_packets.pop_front();
    // An Unsupported error is returned so that poll disables video; any other error costs only
    // this packet and a warning naming its pts.
    auto sent = decoder_->send_packet(packet);
    if (sent) {
        collect_frames();
    } else if (sent.error().kind() == MediaError::Kind::Unsupported) {
        return sent.error().message();
    } else {
        shared.warnings.push_back("video packet at " + std::to_string(packet.pts) + " us failed to decode");
    }
    ++shared.progress;
    return std::nullopt;
}

void VideoDecodeJob::drain() {
    (void)decoder_->drain();
    collect_frames();
    drained_ = true;
    ++shared_->progress;
}

Poll VideoDecodeJob::poll() {
    SessionShared& shared = *shared_;
    if (!decoder_) {
        if (!shared.ready) return Poll::Pending;
        if (start() == Poll::Ready) return Poll::Ready;
    }
    if (shared.seek_generation != seen_seek_) {
        seen_seek_ = shared.seek_generation;
        reset_decoder();
    }
    while (shared.frames.size() >= 2 && shared.frames[1].pts <= shared.position) shared.frames.pop_front();
    skip_late_packets();
    const bool stream_over = shared.demux_done && !shared.seek_pending;
    // Sends only while at most five pictures are queued in the decoder or waiting, and only with a
    // frame budget; a send made at five leaves six waiting.
    if (decoder_->queued() + shared.frames.size() <= max_in_flight && shared.frame_budget) {
        if (!shared.video_packets.empty()) {
            if (auto unsupported = feed()) return disable(*shared.video_track, *unsupported);
        } else if (stream_over && !drained_) {
            drain();
        }
    }
    // The count is read before this second collection; the stream is done only when the decoder
    // had nothing queued, the drain has happened and no packets remain after the demuxer finished.
    const size_t queued = decoder_->queued();
    collect_frames();
    if (queued == 0 && drained_ && shared.video_packets.empty() && stream_over) shared.video_done = true;
    return Poll::Pending;
}

}  // namespace slx
