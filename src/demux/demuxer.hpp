#pragma once

// The entry of the container layer: probes a byte source, opens the matching
// reader and hands out its tracks, tags and packets.
//
// Every operation completes in the call that starts it: both byte sources
// answer at once, and the jobs that drive demuxing poll these calls.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "core/media_types.hpp"
#include "core/tags.hpp"
#include "demux/media_source.hpp"
#include "demux/probe.hpp"
#include "demux/reader.hpp"

namespace slx {

class Demuxer {
public:
    // Takes the source over; a failed open releases it. `fast_open` lets the
    // MPEG audio and ADTS readers skip their whole-file frame scan.
    static MediaResult<Demuxer> open(std::unique_ptr<MediaSource> source, bool fast_open);
    // The same over bytes in memory (the tag editor's read-back).
    static MediaResult<Demuxer> open_memory(std::shared_ptr<const std::vector<uint8_t>> bytes, bool fast_open);

    ContainerKind kind() const { return kind_; }
    const std::vector<TrackInfo>& tracks() const { return reader_->info().tracks; }
    std::optional<int64_t> duration() const { return reader_->info().duration; }
    const MediaTags& tags() const { return reader_->info().tags; }
    const std::vector<Chapter>& chapters() const { return reader_->info().chapters; }

    // The next packet; nullopt at the end of the stream.
    MediaResult<std::optional<Packet>> read_packet() { return reader_->read_packet(); }
    // Answers the time actually reached; a seek may follow the end of the stream.
    MediaResult<int64_t> seek(int64_t target_us) { return reader_->seek(target_us); }
    MediaResult<std::vector<Packet>> subtitle_window(std::span<const uint32_t> track_ids, int64_t start_us,
                                                     int64_t end_us) {
        return reader_->subtitle_window(track_ids, start_us, end_us);
    }

private:
    Demuxer(ContainerKind kind, std::unique_ptr<ContainerReader> reader) : kind_(kind), reader_(std::move(reader)) {}

    ContainerKind kind_;
    std::unique_ptr<ContainerReader> reader_;
};

namespace demux {

// The container of a source: the probe of its first bytes, with a second
// probe behind leading ID3v2 tags. Reads at most 12 bytes, 10 per tag and 12
// more; an unreadable source answers Host.
MediaResult<ContainerKind> identify(MediaSource& source);

}  // namespace demux
}  // namespace slx
