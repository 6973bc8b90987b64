#pragma once

// The MP4 reader (also M4A, M4B, M4V and fragmented files): opens the file by
// walking its top-level boxes, then hands out samples in file order and seeks
// by key frames. A fragmented file that grows is read further once every
// track has run out.

#include <cstdint>
#include <optional>
#include <vector>

#include "demux/io.hpp"
#include "demux/mp4/mp4_fragment.hpp"
#include "demux/mp4/mp4_sample_index.hpp"
#include "demux/reader.hpp"

namespace slx {

class Mp4Demuxer final : public ContainerReader {
public:
    static ReaderResult open(SourceReader reader);

    MediaResult<std::optional<Packet>> read_packet() override;
    // Lands on the key frame at or before the target on the first video track
    // (else the first track) and lines the other tracks up behind it. Reads nothing.
    MediaResult<int64_t> seek(int64_t target_us) override;

private:
    explicit Mp4Demuxer(SourceReader reader) : reader_(std::move(reader)) {}

    MediaResult<void> walk();
    MediaResult<void> read_moov(uint64_t payload_offset, uint64_t payload_size);
    void settle_durations();
    // Reads fragments added since the last walk; answers whether samples came.
    MediaResult<bool> walk_more();
    MediaResult<void> walk_fragments();
    void rebuild_keyframes();
    // How many samples the file may still add to its tracks.
    size_t file_room() const;
    MediaResult<std::vector<uint8_t>> sample_bytes(const mp4::SampleEntry& sample);

    SourceReader reader_;
    // Small samples come from this window: one read serves many packets.
    ReadBuffer read_ahead_;
    std::vector<mp4::SampleIndex> indexes_;  // parallel to info_.tracks
    std::vector<mp4::TrexDefaults> trex_;
    uint64_t walk_position_ = 0;  // where the top-level walk goes on
    uint32_t movie_timescale_ = 0;
    uint64_t movie_duration_ = 0;
};

}  // namespace slx
