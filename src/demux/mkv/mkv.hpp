#pragma once

// The Matroska/WebM reader: opening walks the Segment's top-level elements
// and indexes every cluster it meets; reading goes through the cluster index
// in order and extends it; seeking and the subtitle window use the index only.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "demux/io.hpp"
#include "demux/mkv/mkv_block_impl.hpp"
#include "demux/mkv/mkv_ebml.hpp"
#include "demux/mkv/mkv_ids_impl.hpp"
#include "demux/mkv/mkv_tracks_impl.hpp"
#include "demux/reader.hpp"

namespace slx::mkv {

inline constexpr size_t max_clusters = 1048576;

struct ClusterEntry {
    uint64_t data_start = 0;  // first payload byte
    uint64_t data_end = 0;
    uint64_t timestamp = 0;  // ticks of TimestampScale
    bool operator==(const ClusterEntry&) const = default;
};

struct KeyframeRef {
    int64_t pts = 0;         // microseconds, codec delay subtracted
    uint64_t position = 0;   // header of the SimpleBlock or BlockGroup
    uint64_t timestamp = 0;  // the cluster timestamp in force at the key frame
};

// Up to 64 bytes read at one position, for decoding element headers.
struct HeadBytes {
    std::array<uint8_t, 64> buf{};
    size_t len = 0;
    std::span<const uint8_t> bytes() const { return std::span<const uint8_t>(buf).first(len); }
};

// Enough bytes for an element header: a 4-byte id and an 8-byte size.
inline constexpr size_t header_read = 16;

// Reads `want` (at most 64) bytes at `pos`, fewer at the end of the source.
MediaResult<HeadBytes> read_head(SourceReader& reader, uint64_t pos, size_t want);

// The index entry of the cluster whose header is at `header_pos`: its extent
// and the Timestamp found among its first 64 payload bytes (0 without one).
MediaResult<ClusterEntry> read_cluster_head(SourceReader& reader, const ElementHeader& header, uint64_t header_pos,
                                            uint64_t open_end);

// A cluster Timestamp's value: its first 8 bytes at most.
MediaResult<uint64_t> read_cluster_timestamp(SourceReader& reader, uint64_t payload_start, uint64_t size);

// Where the element after the one at `pos` starts: past its payload, and
// always at least one byte further.
uint64_t next_element(uint64_t pos, const ElementHeader& header);

// One element of a cluster walk: its header, the bytes read after the header
// (the start of its payload, or less at the end of the source) and the
// cluster timestamp in force.
struct ClusterElement {
    uint64_t pos = 0;
    ElementHeader header;
    std::span<const uint8_t> head_payload;
    uint64_t timestamp = 0;

    uint64_t payload_start() const;
};

// Walks the elements of an indexed cluster with header reads of `read_size`
// bytes, following its Timestamp elements; a damaged or open-ended header ends
// the walk. `visit` returns MediaResult<void>; its error ends the walk.
template <class Visit>
MediaResult<void> walk_cluster(SourceReader& reader, const ClusterEntry& cluster, size_t read_size, Visit&& visit) {
    ClusterElement element;
    element.timestamp = cluster.timestamp;
    element.pos = cluster.data_start;
    while (element.pos < cluster.data_end) {
        auto head = read_head(reader, element.pos, read_size);
        if (!head) return std::unexpected(std::move(head.error()));
        const auto header = read_element_header(head->bytes());
        if (!header || !header->size_known) break;
        element.header = *header;
        element.head_payload = head->bytes().subspan(header->header_len);
        if (header->id == id::timestamp) {
            auto timestamp = read_cluster_timestamp(reader, element.payload_start(), header->size);
            if (!timestamp) return std::unexpected(std::move(timestamp.error()));
            element.timestamp = *timestamp;
        } else if (auto visited = visit(std::as_const(element)); !visited) {
            return visited;
        }
        element.pos = next_element(element.pos, *header);
    }
    return {};
}

// Microseconds to ticks of `time_base`, rounded toward minus infinity.
__int128 ticks_floor(TimeBase time_base, __int128 micros);
// One second of ticks: den / max(num, 1).
uint32_t ticks_per_second(TimeBase time_base);

class MkvDemuxer final : public ContainerReader {
public:
    static ReaderResult open(SourceReader reader);

    MediaResult<std::optional<Packet>> read_packet() override;
    MediaResult<int64_t> seek(int64_t target_us) override;
    MediaResult<std::vector<Packet>> subtitle_window(std::span<const uint32_t> track_ids, int64_t start_us,
                                                     int64_t end_us) override;

    // The key frames of one track in one indexed cluster, in file order.
    MediaResult<std::vector<KeyframeRef>> scan_keyframes(size_t cluster, uint64_t track_number);

    const std::vector<ClusterEntry>& clusters() const { return clusters_; }
    const std::string& doc_type() const { return doc_type_; }
    uint64_t walk_pos() const { return walk_pos_; }

private:
    // Where reading stands inside the cluster index.
    struct ReadState {
        bool in_cluster = false;
        size_t cluster = 0;
        uint64_t pos = 0;  // next element header
        uint64_t end = 0;
        uint64_t timestamp = 0;
    };

    // A cluster met by a walk or while reading.
    struct FoundCluster {
        ClusterEntry entry;
        std::optional<size_t> index;  // none for a cluster inside ground already indexed
        bool added = false;
    };

    explicit MkvDemuxer(SourceReader reader) : reader_(std::move(reader)) {}

    MediaResult<void> walk_segment(uint64_t start, uint64_t end, std::optional<std::vector<uint8_t>>& tracks_payload);
    MediaResult<void> read_tracks(std::span<const uint8_t> payload);
    MediaResult<void> apply_info(std::span<const uint8_t> payload);

    // Indexes a cluster once: a cluster already indexed answers its entry; a
    // new one past the last is appended and the walk position moves past it
    // (past its header when its size is open-ended).
    MediaResult<FoundCluster> index_cluster(const ElementHeader& header, uint64_t header_pos, uint64_t open_end);
    uint64_t open_end() const;

    MediaResult<void> read_cluster_element();
    void enter(size_t cluster, uint64_t pos, uint64_t timestamp);
    MediaResult<bool> continue_walk();

    // Reads a SimpleBlock or BlockGroup payload and parses its packets.
    MediaResult<std::vector<Packet>> read_block(const ElementHeader& header, uint64_t payload_start,
                                                uint64_t timestamp);
    BlockContext block_context() const { return {by_number_, time_base_}; }
    size_t cluster_at_or_before(__int128 ticks) const;
    MediaResult<std::optional<KeyframeRef>> last_keyframe_before(size_t cluster, uint64_t track, int64_t target_us);

    SourceReader reader_;
    // Read-ahead for the element headers and blocks of the reading loop: one
    // read serves many small blocks instead of two reads per block.
    ReadBuffer read_ahead_;
    std::vector<MkvTrack> timings_;    // parallel to info_.tracks
    std::vector<MkvTrack> by_number_;  // the same, sorted for look-ups by track number
    std::string doc_type_;
    std::vector<ClusterEntry> clusters_;  // in file order
    std::deque<Packet> pending_;
    TimeBase time_base_;
    ReadState state_;
    uint64_t walk_pos_ = 0;
    uint64_t timestamp_scale_ = 1000000;
    double info_duration_ = 0.0;
};

}  // namespace slx::mkv
