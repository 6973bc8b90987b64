/*
 * Opens a Matroska/WebM source. It checks the EBML header and notes its DocType, then finds the
 * Segment and walks that Segment's top-level elements. The walk reads Info, Tracks and metadata
 * that is small enough, and indexes each Cluster without reading its body. Tracks are parsed only
 * after the walk, so that the timestamp scale from any Info element, even one placed after Tracks,
 * sets the time base. The duration is converted last for the same reason. walk_pos_ records how
 * far the walk got.
 */
#include <algorithm>
#include <limits>

#include "core/arith.hpp"
#include "demux/mkv/mkv.hpp"
#include "demux/mkv/mkv_ids_impl.hpp"
#include "demux/mkv/mkv_metadata_impl.hpp"

namespace slx::mkv {

namespace {

// Chapters, Tags or Attachments larger than this (8 MiB) are stepped over unread.
constexpr uint64_t max_metadata_size = 8 * 1024 * 1024;
// With an unknown source length and an open-ended Segment, the walk runs until a header cannot be
// read or parsed.
constexpr uint64_t no_end = std::numeric_limits<uint64_t>::max();

// Reads up to header_read bytes at pos and parses one element header from them. Read errors and
// parse errors both come back as errors.
MediaResult<ElementHeader> header_at(SourceReader& reader, uint64_t pos) {
    auto head = read_head(reader, pos, header_read);
    if (!head) return std::unexpected(std::move(head.error()));
    return read_element_header(head->bytes());
}

}  // namespace

ReaderResult MkvDemuxer::open(SourceReader reader) {
    std::unique_ptr<MkvDemuxer> d(new MkvDemuxer(std::move(reader)));

    auto ebml = header_at(d->reader_, 0);
    if (!ebml) return std::unexpected(std::move(ebml.error()));
    if (ebml->id != id::ebml) return fail_unsupported("not a Matroska/WebM file");
    if (!ebml->size_known) return fail_invalid("EBML header of unknown size");
    // The EBML payload must be present in full: a declared size past the end of the source fails
    // with the read error.
    auto ebml_payload = io::read_exact_at(d->reader_, ebml->header_len, sat_int<size_t>(ebml->size));
    if (!ebml_payload) return std::unexpected(std::move(ebml_payload.error()));
    auto ebml_children = read_children(*ebml_payload);
    if (!ebml_children) return std::unexpected(std::move(ebml_children.error()));
    const auto doc_type = std::ranges::find(*ebml_children, id::doc_type, &Child::id);
    // A missing DocType is no error, and any value, even an empty one, is kept as written.
    if (doc_type != ebml_children->end()) d->doc_type_ = read_text(doc_type->payload);

    // The Segment must start right after the EBML header; sat_add keeps a huge size from wrapping.
    const uint64_t segment_pos = sat_add<uint64_t>(ebml->header_len, ebml->size);
    auto segment = header_at(d->reader_, segment_pos);
    if (!segment) return std::unexpected(std::move(segment.error()));
    if (segment->id != id::segment) return fail_invalid("no Segment after the EBML header");
    const uint64_t start = sat_add<uint64_t>(segment_pos, segment->header_len);
    const auto length = d->reader_.length();
    uint64_t end = length.value_or(no_end);
    // A known Segment size can only shorten the end, never extend it past the source length.
    if (segment->size_known) end = std::min(sat_add(start, segment->size), end);

    std::optional<std::vector<uint8_t>> tracks_payload;
    if (auto walked = d->walk_segment(start, end, tracks_payload); !walked)
        return std::unexpected(std::move(walked.error()));
    // Tracks inside an open-ended element are never read, because the walk stops at any unknown
    // size.
    if (!tracks_payload) return fail_invalid("segment without Tracks");
    if (auto tracks = d->read_tracks(*tracks_payload); !tracks) return std::unexpected(std::move(tracks.error()));

    // A duration of zero or below leaves the duration unset. The value is in ticks of
    // timestamp_scale_ nanoseconds, and dividing by 1000 gives microseconds, with + 0.5 rounding.
    // For example, 10000 ticks at scale 1000000 gives 10000000 µs. sat_cast clamps huge results to
    // INT64_MAX.
    if (d->info_duration_ > 0.0) {
        const double micros = d->info_duration_ * static_cast<double>(d->timestamp_scale_) / 1000.0 + 0.5;
        d->info_.duration = sat_cast<int64_t>(micros);
    }
    return std::unique_ptr<ContainerReader>(std::move(d));
}

// Walks sibling elements from start to end. It stores the last Tracks payload, applies Info and
// hands metadata to the readers. Header damage ends the walk without an error, keeping everything
// read so far. Read failures do fail.
MediaResult<void> MkvDemuxer::walk_segment(uint64_t start, uint64_t end,
                                           std::optional<std::vector<uint8_t>>& tracks_payload) {
    uint64_t pos = start;
    while (pos < end) {
        auto head = read_head(reader_, pos, header_read);
        if (!head) return std::unexpected(std::move(head.error()));
        const auto header = read_element_header(head->bytes());
        // A header that does not parse ends the walk quietly.
        if (!header) break;
        const uint64_t payload_start = sat_add<uint64_t>(pos, header->header_len);
        if (header->id == id::cluster) {
            // Clusters are indexed before the size check, so an open-ended Cluster is still
            // indexed before the walk stops.
            if (auto found = index_cluster(*header, pos, end); !found) return std::unexpected(std::move(found.error()));
        }
        // Without a size the next sibling's position is unknown, so the walk ends here.
        if (!header->size_known) break;

        const bool metadata = header->id == id::chapters || header->id == id::tags || header->id == id::attachments;
        const bool wanted =
            header->id == id::info || header->id == id::tracks || (metadata && header->size <= max_metadata_size);
        if (wanted) {
            auto payload = io::read_exact_at(reader_, payload_start, sat_int<size_t>(header->size));
            if (!payload) return std::unexpected(std::move(payload.error()));
            switch (header->id) {
                // Each Tracks element replaces the payload of an earlier one.
                case id::tracks: tracks_payload = std::move(*payload); break;
                case id::info: {
                    // A damaged Info fails the open, unlike damaged metadata.
                    if (auto info = apply_info(*payload); !info) return info;
                    break;
                }
                case id::chapters: read_chapters(*payload, info_.chapters); break;
                case id::tags: read_tags(*payload, info_.tags, 0); break;
                // Only Attachments can reach here, since wanted admits no other id.
                default: read_attachments(*payload, info_.tags); break;
            }
        }
        // The step uses checked_add rather than saturation, so a size that overflows fails instead
        // of looping at the maximum.
        const auto next = checked_add(payload_start, header->size);
        if (!next) return fail_invalid("element size overflow");
        pos = *next;
    }
    // std::max keeps walk_pos_ from moving backwards when it is already further on.
    walk_pos_ = std::max(walk_pos_, pos);
    return {};
}

MediaResult<void> MkvDemuxer::apply_info(std::span<const uint8_t> payload) {
    auto children = read_children(payload);
    if (!children) return std::unexpected(std::move(children.error()));
    for (const Child& c : *children) {
        // A scale of 0, or an empty payload read as 0, becomes 1, so later multiplications never
        // use zero.
        if (c.id == id::timestamp_scale) timestamp_scale_ = std::max<uint64_t>(read_uint(c.payload), 1);
        if (c.id == id::duration) info_duration_ = read_float(c.payload);
        if (c.id == id::title) {
            auto title = trim_trailing_nuls(read_text(c.payload));
            // Info's title is assigned directly, replacing a title from Tags whichever comes
            // first. A title that is empty after trimming NULs leaves the tag title.
            if (!title.empty()) info_.tags.title = std::move(title);
        }
    }
    return {};
}

MediaResult<void> MkvDemuxer::read_tracks(std::span<const uint8_t> payload) {
    auto children = read_children(payload);
    if (!children) return std::unexpected(std::move(children.error()));
    // The numerator saturates at the uint32_t maximum, so a scale of 5000000000 gives 4294967295.
    // The duration still uses the full 64-bit scale.
    time_base_ = {sat_int<uint32_t>(timestamp_scale_), 1000000000};
    for (const Child& c : *children) {
        if (c.id != id::track_entry) continue;
        auto entry = track_entry(c.payload, time_base_.num, time_base_.den);
        if (!entry) return std::unexpected(std::move(entry.error()));
        // An empty result from track_entry drops the track without an error; an error fails the
        // whole open.
        if (!*entry) continue;
        timings_.push_back((*entry)->timing);
        info_.tracks.push_back(std::move((*entry)->info));
    }
    // by_number_ is a separate copy of the timings, stably sorted by track number. info_.tracks
    // keeps file order.
    by_number_ = timings_;
    std::ranges::stable_sort(by_number_, {}, &MkvTrack::track_number);
    return {};
}

}  // namespace slx::mkv
