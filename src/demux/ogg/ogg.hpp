#pragma once

// The Ogg reader: one Vorbis, Opus or FLAC track, chained links laid end to
// end on one timeline, seeking by bisection over page positions.

#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "demux/ogg/ogg_stream.hpp"
#include "demux/reader.hpp"

namespace slx {

// One link of a (possibly chained) file.
struct OggLink {
    std::optional<int64_t> total_samples;  // last granule position, less the Opus pre-skip
    std::vector<std::vector<uint8_t>> header_packets;
    OggCodecState codec;
    uint64_t start_page = 0;  // start of the link's first page
    uint64_t data_start = 0;
    uint64_t sample_rate = 0;
    int64_t time_offset = 0;  // microseconds on the track's timeline
    uint32_t serial = 0;
    OggCodecKind kind = OggCodecKind::Vorbis;
};

class OggDemuxer final : public ContainerReader {
public:
    static ReaderResult open(SourceReader reader);

    MediaResult<std::optional<Packet>> read_packet() override;
    MediaResult<int64_t> seek(int64_t target_us) override;

    const std::vector<OggLink>& links() const { return links_; }

private:
    explicit OggDemuxer(SourceReader reader) : source_{std::move(reader), {}} {}

    MediaResult<void> read_headers_and_duration();
    void find_duration();
    bool detect_chain();
    void walk_chain();
    void close_link(OggLink& link, std::optional<int64_t> last_granule) const;

    // Times the packets of one page of the current link and queues them.
    void time_packets(std::vector<std::vector<uint8_t>> packets, const OggPage& page);
    void select_link(size_t index);
    void queue_headers(bool pre_skip_request);
    // Reads a first page met while reading: the next link, or the end.
    MediaResult<void> enter_link_at(const OggPage& page);
    MediaResult<uint64_t> bisect(int64_t target_granule, uint64_t lo, uint64_t hi);
    MediaResult<std::optional<uint64_t>> resume_from(uint64_t start, int64_t target_granule, uint64_t bound);

    OggPageSource source_;
    std::optional<int64_t> running_sample_;  // end of the last packet timed, in granule units
    std::optional<int64_t> total_samples_;
    std::vector<uint8_t> partial_;
    std::deque<Packet> packets_;
    std::deque<Packet> header_queue_;
    std::vector<OggLink> links_;
    std::unordered_map<uint64_t, size_t> link_at_;  // index in links_ by the start of the link's first page
    std::vector<uint32_t> seen_serials_;
    // Pages that the searches for later links may pass over in all: a file
    // of streams that start and never finish their headers costs no more.
    size_t search_budget_ = 65536;

    // The current link.
    OggCodecState codec_;
    uint64_t sample_rate_ = 0;
    uint64_t data_start_ = 0;
    size_t link_index_ = 0;
    int64_t time_offset_ = 0;
    uint32_t serial_ = 0;

    uint64_t read_pos_ = 0;
    bool ended_ = false;
};

// The name the reader goes by elsewhere.
using OggState = OggDemuxer;

}  // namespace slx
