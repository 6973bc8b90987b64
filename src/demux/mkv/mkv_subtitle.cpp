/*
 * Collects the packets of chosen tracks whose pts fall within a time window, without touching
 * state_ or pending_. It walks indexed clusters from the one at or before the start, through those
 * whose head timestamp is at most a second past the end, since blocks can carry negative relative
 * times. Only blocks whose track number, read from the 48 head bytes, is wanted are decoded
 * through read_block.
 */
#include <algorithm>

#include "core/arith.hpp"
#include "demux/mkv/mkv.hpp"
#include "demux/mkv/mkv_ids_impl.hpp"

namespace slx::mkv {

namespace {

constexpr size_t window_read = 48;

// The track number at the start of a block's bytes, when it decodes.
std::optional<uint64_t> block_track(std::span<const uint8_t> bytes) {
    const auto number = read_vint(bytes);
    if (!number || !number->known) return std::nullopt;
    return number->value;
}

// The track number of the Block inside a BlockGroup whose payload starts the bytes.
std::optional<uint64_t> group_track(std::span<const uint8_t> bytes) {
    size_t offset = 0;
    while (offset < bytes.size()) {
        const auto child = read_element_header(bytes.subspan(offset));
        if (!child || !child->size_known) return std::nullopt;
        const size_t start = offset + child->header_len;
        if (child->id == id::block) return block_track(bytes.subspan(start));
        // Checked as a difference so a large declared size cannot wrap the sum. A child reaching
        // past the head bytes ends the search and leaves the group unmatched.
        if (child->size > bytes.size() - start) return std::nullopt;
        offset = start + child->size;
    }
    return std::nullopt;
}

}  // namespace

MediaResult<std::vector<Packet>> MkvDemuxer::subtitle_window(std::span<const uint32_t> track_ids, int64_t start_us,
                                                             int64_t end_us) {
    std::vector<Packet> packets;
    // No ids, no clusters, or an end before the start all give an empty result.
    if (track_ids.empty() || clusters_.empty() || end_us < start_us) return packets;
    // A negative start is clamped to 0 only for choosing the first cluster; packets are still
    // filtered against start_us.
    const __int128 start_ticks = ticks_floor(time_base_, std::max<int64_t>(start_us, 0));
    const __int128 last_cluster_ticks = ticks_floor(time_base_, end_us) + ticks_per_second(time_base_);
    const auto wanted = [&](std::optional<uint64_t> number) {
        return number && std::ranges::any_of(track_ids, [&](uint32_t id) { return uint64_t{id} == *number; });
    };

    for (size_t c = cluster_at_or_before(start_ticks);
         c < clusters_.size() && clusters_[c].timestamp <= last_cluster_ticks; ++c) {
        auto visit = [&](const ClusterElement& e) -> MediaResult<void> {
            const bool simple = e.header.id == id::simple_block;
            const bool group = e.header.id == id::block_group;
            if (!(simple && wanted(block_track(e.head_payload))) && !(group && wanted(group_track(e.head_payload))))
                return {};
            auto block = read_block(e.header, e.payload_start(), e.timestamp);
            if (!block) return std::unexpected(std::move(block.error()));
            for (Packet& p : *block)
                if (p.pts >= start_us && p.pts <= end_us) packets.push_back(std::move(p));
            return {};
        };
        if (auto walked = walk_cluster(reader_, clusters_[c], window_read, visit); !walked)
            return std::unexpected(std::move(walked.error()));
    }
    // The sort is stable, so packets with equal pts keep their file order.
    std::ranges::stable_sort(packets, {}, &Packet::pts);
    return packets;
}

}  // namespace slx::mkv
