// The App's side of the desktop's media controls: once a frame it publishes
// the item, the volume and the playback state when they changed, and carries
// out the requests that arrived the way the keyboard's commands do.

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "app/media_controls_bridge.hpp"
#include "core/arith.hpp"
#include "core/utf8.hpp"

namespace slx {

namespace {

// Position differences up to 0.5 s from the extrapolated position do not cause a republish.
constexpr int64_t drift_allowed_us = 500'000;
// Seeks stop 1 ms before a known duration.
constexpr int64_t set_position_end_margin_us = 1'000;
// An event kind that the switch handles as a playback speed request.
constexpr int32_t set_rate_kind = 8;

// Buffering is reported as Playing and Ended as Paused; every other state counts as Stopped.
uint8_t playback_status(PlaybackState state) {
    switch (state) {
        case PlaybackState::Buffering:
        case PlaybackState::Playing: return PlaybackRecord::Playing;
        case PlaybackState::Paused:
        case PlaybackState::Ended: return PlaybackRecord::Paused;
        default: return PlaybackRecord::Stopped;
    }
}

bool can_next(const PlayQueue& queue) {
    const QueueEntry* current = queue.current();
    if (!current) return false;
    // Next is possible unless the current entry is the last in entries() order, or always when
    // repeat is All.
    return &queue.entries().back() != current || queue.repeat() == RepeatMode::All;
}

bool same_source(const MetadataSource& a, const MetadataSource& b) {
    // The items match when they share ownership of the same session record and that record still
    // exists; an expired record never counts as the same.
    const bool same_item = !a.item.owner_before(b.item) && !b.item.owner_before(a.item) && !a.item.expired();
    return same_item && a.ready == b.ready && a.duration == b.duration && a.media_name == b.media_name;
}

}  // namespace
// Runs right after the frame's now-playing refresh, at its time.
void App::media_controls_step(HostState& host) {
    if (!host.media_controls) return;
    MediaControlsHost& controls = *host.media_controls;
    publish_metadata(controls);
    publish_volume(controls);
    publish_playback(controls);
    // Every event that arrived since the last frame is handled in this frame.
    while (const std::optional<MediaKeyEvent> event = media_controls::poll(controls)) {
        media_control_event(host, *event);
    }
}

void App::publish_metadata(MediaControlsHost& controls) {
    PublishedMedia& p = published_media;
    if (!playback_.session) {
        // Leaving an item publishes Nothing only once. Resetting the playback record makes the
        // next item's state go out in full.
        if (p.metadata.kind == PublishedMetadata::Kind::Item) {
            p.metadata = PublishedMetadata{};
            p.metadata.kind = PublishedMetadata::Kind::Nothing;
            p.playback.reset();
        }
        p.source.reset();
        return;
    }
    const SessionShared& shared = *playback_.session->shared;
    MetadataSource source{playback_.session->shared, shared.ready, shared.duration, media_name};
    // The tags, and with them the cover's bytes, are read again only when
    // the item or its readiness changed.
    if (p.source && same_source(*p.source, source)) return;
    p.source = std::move(source);

    const MediaTags& tags = shared.tags;
    PublishedMetadata record;
    record.kind = PublishedMetadata::Kind::Item;
    record.duration = shared.duration;
    // The bus carries only valid UTF-8; tags and file names may be anything.
    record.title = utf8::decode_lossy(tags.title ? *tags.title : media_controls::title_from_name(media_name));
    if (tags.artist) record.artist = utf8::decode_lossy(*tags.artist);
    if (tags.album) record.album = utf8::decode_lossy(*tags.album);
    record.cover = tags.cover;
    record.has_video =
        std::ranges::any_of(shared.tracks, [](const TrackInfo& t) { return t.kind == TrackKind::Video; });
    // An unchanged record sends nothing. A new one clears the last playback record, so the state
    // is sent again after each new item.
    if (record == p.metadata) return;
    p.playback.reset();
    controls.publish(NowPlayingInfo{.length_known = record.duration.has_value(),
                                    .length_us = record.duration.value_or(0),
                                    .title = record.title,
                                    .artist = record.artist.value_or(""),
                                    .album = record.album.value_or(""),
                                    .cover = record.cover});
    p.metadata = std::move(record);
}

void App::publish_volume(MediaControlsHost& controls) {
    // Muting is published as volume 0; the stored volume stays as it was.
    const float v = playback_.muted ? 0.0f : playback_.volume;
    if (published_media.volume == v) return;
    published_media.volume = v;
    controls.set_volume(v);
}

void App::publish_playback(MediaControlsHost& controls) {
    const int64_t now_us = frame_time_us;
    const NowPlaying& np = now_playing;
    const PlaybackRecord record{.position_us = np.position,
                                .rate = static_cast<float>(playback_.speed),
                                .status = playback_status(np.state),
                                .can_next = can_next(playback_.queue),
                                .has_session = np.state != PlaybackState::Idle,
                                .duration_known = np.duration.has_value()};
    std::optional<PublishedPlayback>& last = published_media.playback;
    if (last) {
        const PlaybackRecord& before = last->record;
        int64_t expected = before.position_us;
        // When Playing, the expected position is extrapolated from the last send. For example, 10
        // s sent at rate 1.5, then 2 s later, gives 13 s; a reported 13.4 s is within the
        // allowance and is not resent.
        if (before.status == PlaybackRecord::Playing) {
            const double moved = static_cast<double>(sat_sub(now_us, last->sent_at)) * before.rate;
            expected = sat_add(expected, sat_cast<int64_t>(moved));
        }
        const bool same_flags = before.status == record.status && before.rate == record.rate &&
                                before.can_next == record.can_next && before.has_session == record.has_session &&
                                before.duration_known == record.duration_known;
        // The difference is taken in 128 bits so that extreme positions cannot overflow it.
        const __int128 drift = static_cast<__int128>(record.position_us) - expected;
        if (same_flags && drift <= drift_allowed_us && drift >= -drift_allowed_us) return;
    }
    last = PublishedPlayback{record, now_us};
    controls.set_playback_state(record);
}

void App::media_control_seek(int64_t target) {
    if (!playback_.session) return;
    // Negative targets become 0. With a known positive duration, the target is at most the
    // duration minus 1 ms, and never below 0.
    int64_t t = target < 1 ? 0 : target;
    const std::optional<int64_t> duration = playback_.session->shared->duration;
    if (duration && *duration > 0) t = std::min(t, std::max<int64_t>(*duration - set_position_end_margin_us, 0));
    playback_.session->seek(t);
}

void App::media_control_event(HostState& host, const MediaKeyEvent& event) {
    const int64_t now_us = frame_time_us;
    // Play and Pause only toggle when the running state differs, so repeating either key does
    // nothing.
    const bool running = is_playing(now_playing.state);
    switch (event.kind) {
        case MediaKeyEvent::Play:
            if (!running) handle_command(host, cmd::PlayPause{}, now_us);
            break;
        case MediaKeyEvent::Pause:
            if (running) handle_command(host, cmd::PlayPause{}, now_us);
            break;
        case MediaKeyEvent::PlayPause: handle_command(host, cmd::PlayPause{}, now_us); break;
        case MediaKeyEvent::Stop:
            if (running) handle_command(host, cmd::PlayPause{}, now_us);
            // Stop pauses when running and then seeks to the start.
            media_control_seek(0);
            break;
        case MediaKeyEvent::Next: handle_command(host, cmd::Next{}, now_us); break;
        case MediaKeyEvent::Previous: handle_command(host, cmd::Previous{}, now_us); break;
        case MediaKeyEvent::SeekTo: media_control_seek(event.micros); break;
        case MediaKeyEvent::SeekBy:
            // A relative seek adds to the current position with saturation, and the seek then
            // clamps the result.
            if (playback_.session) media_control_seek(sat_add(position(now_us), event.micros));
            break;
        case set_rate_kind: set_speed(now_us, event.value); break;
        case MediaKeyEvent::SetVolume: handle_command(host, cmd::SetVolume{event.value}, now_us); break;
        default: break;
    }
}

}  // namespace slx
