/*
 * A polled job opens the container on its first poll and publishes its tracks, chosen streams,
 * subtitle tracks and chapters into SessionShared. After that it reads one packet per poll into
 * the audio or video queue while every read-ahead bound allows. A seek request is served before
 * any read, and a read result that comes back while a seek is requested or pending is dropped. A
 * truncated file is retried every 250 ms of frame time and given up 1.5 s after the first failure
 * of a run. Subtitle packets are decoded into their tracks as they are read, and a seek rereads
 * them around the landing point.
 */
#include "player/session_demux.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/arith.hpp"
#include "player/language_name.hpp"
#include "subs/track.hpp"

namespace slx {

namespace {

// Walks the whole queue on each call, so checking the byte bound takes time linear in the queue
// length.
size_t queued_bytes(const std::deque<Packet>& queue) {
    size_t total = 0;
    for (const Packet& packet : queue) total += packet.data.size();
    return total;
}

// number counts every subtitle track in order, including unsupported ones; an absent, empty or und
// language falls back to the numbered label.
std::string subtitle_label(const TrackInfo& track, size_t number) {
    if (track.language && !track.language->empty() && *track.language != "und") return language_name(*track.language);
    return "Subtitles " + std::to_string(number);
}

void publish(SessionShared& shared, const Demuxer& demuxer) {
    shared.tracks = demuxer.tracks();
    shared.duration = demuxer.duration();
    shared.tags = demuxer.tags();
    // Only MP4 and Matroska chapters are published; other containers get an empty list.
    const bool has_chapters = demuxer.kind() == ContainerKind::Mp4 || demuxer.kind() == ContainerKind::Matroska;
    shared.chapters = has_chapters ? demuxer.chapters() : std::vector<Chapter>{};
    const auto first_of = [&](TrackKind kind) -> std::optional<TrackInfo> {
        const auto it = std::ranges::find(shared.tracks, kind, &TrackInfo::kind);
        return it == shared.tracks.end() ? std::nullopt : std::optional<TrackInfo>(*it);
    };
    // The first track of each kind is chosen; handle_read later drops the packets of any further
    // audio or video tracks.
    shared.audio_track = first_of(TrackKind::Audio);
    shared.video_track = first_of(TrackKind::Video);
    size_t number = 0;
    for (const TrackInfo& track : shared.tracks) {
        if (track.kind != TrackKind::Subtitle) continue;
        ++number;
        std::optional<SubtitleTrack> subtitle = subs::track_for_stream(track);
        if (!subtitle) {
            // A stream with no subtitle handler still used up its number, so with the second one
            // unsupported the labels read Subtitles 1 and Subtitles 3.
            shared.warnings.push_back("subtitle track " + std::to_string(track.id) + " (" + track.codec +
                                      ") is not supported");
            continue;
        }
        subtitle->label = subtitle_label(track, number);
        subtitle->language = track.language;
        shared.subtitle_tracks.push_back(std::move(*subtitle));
    }
    // ready is set last, so the decode jobs waiting on it find the chosen tracks already in place.
    shared.ready = true;
    ++shared.progress;
}

// The pointer stays valid only while subtitle_tracks is not resized.
SubtitleTrack* subtitle_track_of(SessionShared& shared, uint32_t id) {
    const auto it = std::ranges::find(shared.subtitle_tracks, id, &SubtitleTrack::id);
    return it == shared.subtitle_tracks.end() ? nullptr : &*it;
}

}  // namespace

DemuxJob::DemuxJob(std::unique_ptr<MediaSource> source, std::shared_ptr<SessionShared> shared)
    : source_(std::move(source)), shared_(std::move(shared)) {}

Poll DemuxJob::poll() {
    if (!demuxer_) return open();
    SessionShared& shared = *shared_;
    // exchange clears the request as it is taken, so each request is served once, and the seek
    // uses up this poll.
    if (const auto target = std::exchange(shared.seek_request, std::nullopt)) {
        seek(*target);
        return Poll::Pending;
    }
    if (!may_read()) return Poll::Pending;
    handle_read(demuxer_->read_packet());
    return Poll::Pending;
}

Poll DemuxJob::open() {
    // The source is handed over whether or not the open succeeds.
    auto opened = Demuxer::open(std::move(source_), false);
    if (!opened) {
        shared_->error = opened.error();
        shared_->demux_done = true;
        // Dropping shared_ gives up this job's reference to the session state once the failure is
        // recorded.
        shared_.reset();
        return Poll::Ready;
    }
    demuxer_.emplace(std::move(*opened));
    publish(*shared_, *demuxer_);
    return Poll::Pending;
}

bool DemuxJob::may_read() const {
    const SessionShared& shared = *shared_;
    if (shared.demux_done) return false;
    // Any one bound stops reading: 128 audio packets, 128 video packets (384 while audio_hungry),
    // or 0x6000000 bytes in either queue; reading also waits until frame_start_us reaches
    // read_retry_at.
    if (shared.audio_packets.size() >= max_audio_packets) return false;
    const size_t video_limit = shared.audio_hungry ? max_video_packets_hungry : max_video_packets;
    if (shared.video_packets.size() >= video_limit) return false;
    if (queued_bytes(shared.audio_packets) >= max_queue_bytes) return false;
    if (queued_bytes(shared.video_packets) >= max_queue_bytes) return false;
    return shared.frame_start_us >= shared.read_retry_at;
}

void DemuxJob::handle_read(MediaResult<std::optional<Packet>> result) {
    SessionShared& shared = *shared_;
    // A result that arrives while a seek is asked for belongs to the old position.
    if (shared.seek_request || shared.seek_pending) return;
    if (!result) {
        // Any error other than an unexpected end is final.
        if (result.error().kind() != MediaError::Kind::UnexpectedEof) {
            shared.error = result.error();
            shared.demux_done = true;
            return;
        }
        // An unexpected end starts or continues a run of failures timed by frame_start_us. If the
        // first failure is at 0, the retry is set for 250'000, and each failed read sets the next
        // retry 250 ms on. Once 1.5 s have passed since 0, the job warns and plays what was read.
        if (!shared.read_error_since) shared.read_error_since = shared.frame_start_us;
        if (sat_sub(shared.frame_start_us, *shared.read_error_since) < give_up_us) {
            shared.read_retry_at = sat_add(shared.frame_start_us, retry_us);
            return;
        }
        shared.warnings.emplace_back(file_ends_early);
        shared.error = MediaError::eof();
        shared.demux_done = true;
        return;
    }
    // A successful read with no packet is the end of the stream.
    if (!*result) {
        shared.demux_done = true;
        return;
    }
    Packet& packet = **result;
    // A packet ends the run of failures, so a later failure waits the full 1.5 s again.
    shared.read_error_since.reset();
    if (shared.audio_track && packet.track_id == shared.audio_track->id) {
        shared.audio_packets.push_back(std::move(packet));
    } else if (shared.video_track && packet.track_id == shared.video_track->id) {
        shared.video_packets.push_back(std::move(packet));
    } else if (SubtitleTrack* track = subtitle_track_of(shared, packet.track_id)) {
        subs::decode_packet(*track, packet);
    }
    ++shared.progress;
}

void DemuxJob::seek(int64_t target) {
    auto landed = demuxer_->seek(target);
    if (landed) {
        std::vector<uint32_t> ids;
        for (const SubtitleTrack& track : shared_->subtitle_tracks) {
            if (!track.side_file && track.codec != SubtitleCodec::SideFile) ids.push_back(track.id);
        }
        if (!ids.empty()) {
            // The window starts 20 s before the earlier of the target and the landing point and
            // ends at the later one, so cues that began up to 20 s earlier are decoded.
            const int64_t from = sat_sub(std::min(target, *landed), subtitle_lookback_us);
            if (auto packets = demuxer_->subtitle_window(ids, from, std::max(target, *landed))) {
                for (const Packet& packet : *packets) {
                    if (SubtitleTrack* track = subtitle_track_of(*shared_, packet.track_id))
                        subs::decode_packet(*track, packet);
                }
            }
        }
    }
    SessionShared& shared = *shared_;
    // Queues, PCM, pictures and done flags are cleared even when the seek fails; clearing
    // demux_done lets reading resume after the stream had ended.
    shared.audio_packets.clear();
    shared.pcm.clear();
    shared.video_packets.clear();
    shared.frames.clear();
    shared.buffered_us = 0;
    shared.audio_done = false;
    shared.video_done = false;
    shared.demux_done = false;
    if (landed) {
        shared.seek_landed = *landed;
    } else {
        shared.error = landed.error();
    }
    // seek_pending goes false only after the queues are cleared, so handle_read drops every result
    // from before the seek.
    shared.seek_pending = false;
    ++shared.progress;
}

}  // namespace slx
