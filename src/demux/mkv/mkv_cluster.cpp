/*
 * Cluster lookup for the Matroska demuxer. read_cluster_head peeks at the first 64 bytes of a
 * cluster for its Timestamp child. index_cluster keeps `clusters_` sorted by data start: it
 * appends only clusters found past the last one and advances `walk_pos_`. cluster_at_or_before
 * searches that index by timestamp. ticks_floor and ticks_per_second convert between microseconds
 * and the time base, treating num 0 as 1.
 */
#include <algorithm>
#include <limits>

#include "core/arith.hpp"
#include "demux/mkv/mkv.hpp"
#include "demux/mkv/mkv_ids_impl.hpp"

namespace slx::mkv {

// Reads up to `want` bytes, capped at the buffer size; len is the count actually read, which may
// be short near the end of the source.
MediaResult<HeadBytes> read_head(SourceReader& reader, uint64_t pos, size_t want) {
    HeadBytes head;
    auto count =
        io::read_full(reader.source(), std::span<uint8_t>(head.buf).first(std::min(want, head.buf.size())), pos);
    if (!count) return std::unexpected(std::move(count.error()));
    head.len = *count;
    return head;
}

// data_end falls back to `open_end` for a cluster of unknown size. The timestamp is found only if
// it lies within the first 64 bytes. The scan stops at an unreadable child, at a child of unknown
// size, or at one running past the bytes read, and the timestamp then keeps its default.
MediaResult<ClusterEntry> read_cluster_head(SourceReader& reader, const ElementHeader& header, uint64_t header_pos,
                                            uint64_t open_end) {
    ClusterEntry entry;
    entry.data_start = sat_add<uint64_t>(header_pos, header.header_len);
    entry.data_end = header.size_known ? sat_add(entry.data_start, header.size) : open_end;
    auto head = read_head(reader, entry.data_start, 64);
    if (!head) return std::unexpected(std::move(head.error()));
    const auto bytes = head->bytes();
    size_t offset = 0;
    while (offset < bytes.size()) {
        const auto child = read_element_header(bytes.subspan(offset));
        if (!child || !child->size_known) break;
        const size_t start = offset + child->header_len;
        const uint64_t inside = bytes.size() - start;
        if (child->id == id::timestamp) {
            // Only the first 8 bytes of a longer value count, as in read_uint. The value is used
            // only when fully inside the bytes read.
            const uint64_t value_len = std::min<uint64_t>(child->size, 8);
            if (value_len <= inside) entry.timestamp = read_uint(bytes.subspan(start, value_len));
            break;
        }
        if (child->size > inside) break;
        offset = start + child->size;
    }
    return entry;
}

// A timestamp payload longer than 8 bytes is read as its first 8.
MediaResult<uint64_t> read_cluster_timestamp(SourceReader& reader, uint64_t payload_start, uint64_t size) {
    auto value = io::read_exact_at(reader, payload_start, std::min<uint64_t>(size, 8));
    if (!value) return std::unexpected(std::move(value.error()));
    return read_uint(*value);
}

// The max with pos + 1 keeps a walk moving forward even when the sums saturate at the top of
// uint64_t.
uint64_t next_element(uint64_t pos, const ElementHeader& header) {
    const uint64_t payload_start = sat_add<uint64_t>(pos, header.header_len);
    return std::max(sat_add<uint64_t>(pos, 1), sat_add(payload_start, header.size));
}

uint64_t ClusterElement::payload_start() const { return sat_add<uint64_t>(pos, header.header_len); }

// Floor division, also for negative times. With a 1 ms tick (num 1000000, den 1000000000), -1500
// µs gives -1.5e12 / 1e12: truncation gives -1, and the nonzero negative remainder makes it -2.
__int128 ticks_floor(TimeBase time_base, __int128 micros) {
    const __int128 numerator = micros * time_base.den;
    const __int128 divisor = static_cast<__int128>(std::max<uint32_t>(time_base.num, 1)) * 1000000;
    const __int128 q = numerator / divisor;
    return (numerator % divisor != 0 && numerator < 0) ? q - 1 : q;
}

// For example, 1000000000 / 1000000 = 1000 ticks per second.
uint32_t ticks_per_second(TimeBase time_base) { return time_base.den / std::max<uint32_t>(time_base.num, 1); }

// An unknown source length counts as endless.
uint64_t MkvDemuxer::open_end() const { return reader_.length().value_or(std::numeric_limits<uint64_t>::max()); }

MediaResult<MkvDemuxer::FoundCluster> MkvDemuxer::index_cluster(const ElementHeader& header, uint64_t header_pos,
                                                                uint64_t open_end) {
    const uint64_t data_start = sat_add<uint64_t>(header_pos, header.header_len);
    // Clusters are indexed in file order, so the index is sorted by position.
    const auto it = std::ranges::lower_bound(clusters_, data_start, {}, &ClusterEntry::data_start);
    // Already indexed: returned with its index and not marked as new.
    if (it != clusters_.end() && it->data_start == data_start)
        return FoundCluster{*it, static_cast<size_t>(it - clusters_.begin()), false};
    const bool past_last = it == clusters_.end();
    // The cap applies only to appending. A cluster that falls between indexed ones is read and
    // returned with no index, never inserted, so the order holds.
    if (past_last && clusters_.size() >= max_clusters) return fail_invalid("too many clusters");
    auto entry = read_cluster_head(reader_, header, header_pos, open_end);
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (!past_last) return FoundCluster{*entry, std::nullopt, false};
    clusters_.push_back(*entry);
    // The walk goes on behind the clusters it indexed, so it never meets one
    // twice. Reading meets what lies inside a cluster of open-ended size: the
    // walk only passes over that ground when reading found nothing further.
    walk_pos_ = std::max(walk_pos_, header.size_known ? entry->data_end : entry->data_start);
    return FoundCluster{*entry, clusters_.size() - 1, true};
}

// Needs timestamps in non-decreasing order. Returns the last cluster at or before `ticks`, or 0
// when every cluster is later.
size_t MkvDemuxer::cluster_at_or_before(__int128 ticks) const {
    const auto after = std::partition_point(clusters_.begin(), clusters_.end(), [&](const ClusterEntry& e) {
        return static_cast<__int128>(e.timestamp) <= ticks;
    });
    return after == clusters_.begin() ? 0 : static_cast<size_t>(after - clusters_.begin()) - 1;
}

}  // namespace slx::mkv
