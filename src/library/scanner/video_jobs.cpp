/*
 * Reads what a video file's header tells, and makes its poster thumbnail, each as a job that
 * pushes one record to a shared results vector. VideoReadJob finishes in a single poll. PosterJob
 * spreads its work over many polls with a state machine: open and seek, read packets of the first
 * video track into an inline decoder, wait for a frame, and yield every few packets. finish frees
 * the media objects and publishes the thumbnail or none.
 */
#include "library/scanner/video_jobs.hpp"

#include <algorithm>

#include "core/picture/color.hpp"
#include "library/art/art.hpp"

namespace slx::scan {
namespace {

const TrackInfo* first_of(const Demuxer& demuxer, TrackKind kind) {
    const auto& tracks = demuxer.tracks();
    const auto it = std::ranges::find(tracks, kind, &TrackInfo::kind);
    return it == tracks.end() ? nullptr : &*it;
}

// Prefers the container's duration over the track's; a missing or non-positive one becomes 0,
// which poster_time treats as unknown.
int64_t duration_of(const Demuxer& demuxer, const TrackInfo& track) {
    const std::optional<int64_t> d = demuxer.duration() ? demuxer.duration() : track.duration;
    return d && *d > 0 ? *d : 0;
}

// Packets of other tracks read in one poll before it yields.
constexpr uint64_t other_packets_per_poll = 256;

}  // namespace

MediaResult<VideoInfo> read_video_info(std::unique_ptr<MediaSource> source) {
    auto demuxer = Demuxer::open(std::move(source), true);
    if (!demuxer) return std::unexpected(demuxer.error());
    const TrackInfo* video = first_of(*demuxer, TrackKind::Video);
    if (video == nullptr) return std::unexpected(MediaError::unsupported("no video stream"));
    VideoInfo info;
    info.title = demuxer->tags().title.value_or("");
    info.video_codec = video->codec;
    if (const TrackInfo* audio = first_of(*demuxer, TrackKind::Audio)) info.audio_codec = audio->codec;
    if (video->video) {
        info.width = video->video->width;
        info.height = video->video->height;
    }
    info.duration = duration_of(*demuxer, *video);
    return info;
}

std::optional<int64_t> poster_time(int64_t d) {
    // From 4 s on, the time is a tenth of d, at least 1 s, at most 1 s before the end and at most
    // 60 s: 180 s gives 18 s, 1200 s gives 60 s, and 5 s gives 1 s. Shorter videos use the middle,
    // and under 2 µs there is no time to seek to.
    if (d >= 4'000'000) return std::min({std::max<int64_t>(d / 10, 1'000'000), d - 1'000'000, int64_t{60'000'000}});
    if (d >= 2) return d / 2;
    return std::nullopt;
}

Thumb make_poster(const VideoFrame& frame) {
    art::Picture picture;
    picture.width = frame.width;
    picture.height = frame.height;
    picture.rgba.assign(size_t{frame.width} * frame.height * 4, 0);
    // A frame that does not convert leaves the picture black.
    (void)color::frame_to_rgba(frame, picture.rgba);
    const art::Picture fitted = art::fit_picture(picture, poster_box);
    Thumb thumb;
    thumb.width = static_cast<uint16_t>(fitted.width);
    thumb.height = static_cast<uint16_t>(fitted.height);
    thumb.rgb.reserve(size_t{fitted.width} * fitted.height * 3);
    // Keeps the first three bytes of each 4-byte pixel, dropping alpha.
    for (size_t i = 0; i + 3 < fitted.rgba.size(); i += 4) {
        thumb.rgb.insert(thumb.rgb.end(), fitted.rgba.begin() + i, fitted.rgba.begin() + i + 3);
    }
    return thumb;
}

Poll VideoReadJob::poll() {
    // The source and file are moved into the record, so all the work happens in this one poll.
    results_->push_back({std::move(file_), root_, read_video_info(std::move(source_))});
    return Poll::Ready;
}

bool PosterJob::open() {
    auto demuxer = Demuxer::open(std::move(source_), true);
    if (!demuxer) return false;
    const TrackInfo* video = first_of(*demuxer, TrackKind::Video);
    if (video == nullptr) return false;
    // A failed seek means no poster; with no poster time, the demuxer is read from its start.
    if (const auto t = poster_time(duration_of(*demuxer, *video)); t && !demuxer->seek(*t)) return false;
    auto decoder = factory_->video_decoder_inline(*video);
    if (!decoder) return false;
    track_id_ = video->id;
    decoder_ = std::move(*decoder);
    demuxer_ = std::move(*demuxer);
    return true;
}

Poll PosterJob::read_some() {
    uint64_t others = 0;
    for (;;) {
        // After a packet is sent, a frame ends the job. While the decoder still has queued work,
        // the job yields for up to max_waits polls per packet before reading on.
        if (state_ == State::Waiting) {
            if (auto frame = decoder_->receive_frame()) return finish(make_poster(*frame));
            if (decoder_->queued() > 0 && waits_ < max_waits) {
                ++waits_;
                return Poll::Pending;
            }
            state_ = State::Reading;
        }
        Packet packet;
        if (state_ == State::Yielded) {
            packet = std::move(*held_);
            held_.reset();
            state_ = State::Reading;
        } else {
            auto read = demuxer_->read_packet();
            // A read error ends with no poster; an empty read is the end of the stream, where the
            // decoder is drained for one last frame.
            if (!read) return finish(std::nullopt);
            if (!*read) {
                if (!decoder_->drain()) return finish(std::nullopt);
                auto frame = decoder_->receive_frame();
                return finish(frame ? std::optional(make_poster(*frame)) : std::nullopt);
            }
            if ((*read)->track_id != track_id_) {
                // Packets of other tracks are skipped, but after 256 of them in one call the job
                // yields, so each call stays bounded.
                if (++others == other_packets_per_poll) return Poll::Pending;
                continue;
            }
            // The 601st video packet ends the job without a poster. Every 16th packet is held back
            // and sent on the next poll, so the job yields between sends.
            if (++packets_ > max_packets) return finish(std::nullopt);
            if (packets_ % packets_per_yield == 0) {
                held_ = std::move(**read);
                state_ = State::Yielded;
                return Poll::Pending;
            }
            packet = std::move(**read);
        }
        // A packet the decoder refuses is skipped; an accepted one resets the wait count and
        // switches to waiting for a frame.
        if (!decoder_->send_packet(packet)) continue;
        waits_ = 0;
        state_ = State::Waiting;
    }
}

Poll PosterJob::poll() {
    if (state_ == State::Opening) {
        // Opening takes a poll of its own; when no poster can come, the record is published at
        // once.
        if (!open()) return finish(std::nullopt);
        state_ = State::Reading;
        return Poll::Pending;
    }
    return read_some();
}

Poll PosterJob::finish(std::optional<Thumb> poster) {
    // Frees the decoder, the demuxer and any source not yet handed over before publishing, so a
    // finished job holds no media.
    decoder_.reset();
    demuxer_.reset();
    source_.reset();
    results_->push_back({id_, std::move(poster)});
    return Poll::Ready;
}

}  // namespace slx::scan
