/*
 * Reads packets in file order from a cluster index that grows while it is read. read_packet first
 * hands out queued packets, then steps through the current cluster one element at a time with
 * read_cluster_element. When that cluster is used up it enters the next indexed one with enter,
 * and only once the index is exhausted does it call continue_walk to scan further into the source.
 * Blocks are decoded by read_block into pending_. Cluster timestamps and nested clusters update
 * state_, which holds the current cluster, position, end and timestamp.
 */
#include <algorithm>

#include "core/arith.hpp"
#include "demux/mkv/mkv.hpp"
#include "demux/mkv/mkv_ids_impl.hpp"

namespace slx::mkv {

MediaResult<std::optional<Packet>> MkvDemuxer::read_packet() {
    for (;;) {
        // Packets left over from a laced block go out before any more bytes are read.
        if (!pending_.empty()) {
            Packet packet = std::move(pending_.front());
            pending_.pop_front();
            return packet;
        }
        if (state_.in_cluster && state_.pos < state_.end) {
            if (auto read = read_cluster_element(); !read) return std::unexpected(std::move(read.error()));
            continue;
        }
        // Before any cluster has been entered this starts at index 0. After the last cluster ends
        // it asks for the one past it, so a later call picks up clusters that continue_walk has
        // appended.
        const size_t next = state_.in_cluster ? state_.cluster + 1 : 0;
        if (next < clusters_.size()) {
            enter(next, clusters_[next].data_start, clusters_[next].timestamp);
            continue;
        }
        auto grew = continue_walk();
        if (!grew) return std::unexpected(std::move(grew.error()));
        // No new cluster means end of stream. The state stays on the last cluster, so every later
        // call retries the walk and repeats the end unless the source has grown.
        if (!*grew) return std::nullopt;
    }
}

void MkvDemuxer::enter(size_t cluster, uint64_t pos, uint64_t timestamp) {
    state_ = {true, cluster, pos, clusters_[cluster].data_end, timestamp};
}

MediaResult<void> MkvDemuxer::read_cluster_element() {
    auto head = io::fill_buffer(read_ahead_, reader_, state_.pos, header_read);
    if (!head) return std::unexpected(std::move(head.error()));
    const auto header = read_element_header(*head);
    // An unreadable header ends the cluster: its remaining bytes are skipped and reading goes on
    // with the next cluster.
    if (!header) {
        state_.pos = state_.end;
        return {};
    }
    if (header->id == id::cluster) {
        // A cluster inside the current one: open-ended clusters end where the next begins.
        auto found = index_cluster(*header, state_.pos, open_end());
        if (!found) return std::unexpected(std::move(found.error()));
        const ClusterEntry& entry = found->entry;
        // An indexed cluster becomes the current one. Otherwise its data is read on in the current
        // state, with its end clamped to the current end.
        if (found->index) {
            enter(*found->index, entry.data_start, entry.timestamp);
        } else {
            state_.pos = entry.data_start;
            state_.end = std::min(entry.data_end, state_.end);
            state_.timestamp = entry.timestamp;
        }
        return {};
    }
    // An element of unknown size, other than a cluster, cannot be stepped over, so the rest of the
    // cluster is dropped.
    if (!header->size_known) {
        state_.pos = state_.end;
        return {};
    }
    const uint64_t payload_start = sat_add<uint64_t>(state_.pos, header->header_len);
    if (header->id == id::simple_block || header->id == id::block_group) {
        auto packets = read_block(*header, payload_start, state_.timestamp);
        // On an error the position is not advanced, so the next call fails on the same element
        // again.
        if (!packets) return std::unexpected(std::move(packets.error()));
        std::ranges::move(*packets, std::back_inserter(pending_));
    } else if (header->id == id::timestamp) {
        auto value = read_cluster_timestamp(reader_, payload_start, header->size);
        if (!value) return std::unexpected(std::move(value.error()));
        state_.timestamp = *value;
    }
    state_.pos = next_element(state_.pos, *header);
    return {};
}

MediaResult<std::vector<Packet>> MkvDemuxer::read_block(const ElementHeader& header, uint64_t payload_start,
                                                        uint64_t timestamp) {
    const size_t size = sat_int<size_t>(header.size);
    auto payload = io::fill_buffer(read_ahead_, reader_, payload_start, size);
    if (!payload) return std::unexpected(std::move(payload.error()));
    // A short read means the block runs past the end of the source.
    if (payload->size() < size) return fail_eof();
    if (header.id == id::simple_block)
        return parse_block(block_context(), *payload, timestamp, KeyMode::FromFlags, std::nullopt);
    return parse_block_group(block_context(), *payload, timestamp);
}

MediaResult<bool> MkvDemuxer::continue_walk() {
    reader_.refresh_length();
    const auto length = reader_.length();
    bool added = false;
    // When the length is unknown, the walk runs until a header fails to read or an element has no
    // size.
    while (!length || walk_pos_ < *length) {
        const uint64_t pos = walk_pos_;
        auto head = read_head(reader_, pos, header_read);
        if (!head) return std::unexpected(std::move(head.error()));
        const auto header = read_element_header(head->bytes());
        if (!header) break;
        if (header->id == id::cluster) {
            auto found = index_cluster(*header, pos, open_end());
            if (!found) return std::unexpected(std::move(found.error()));
            added = added || found->added;
        }
        // An open-ended element, such as a live cluster, stops the walk. The clusters after it are
        // indexed later, as read_cluster_element reads through it.
        if (!header->size_known) break;
        // max keeps the walk position from moving backward.
        walk_pos_ = std::max(walk_pos_, next_element(pos, *header));
    }
    return added;
}

}  // namespace slx::mkv
