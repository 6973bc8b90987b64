/*
 * Reads the FLAC marker and the metadata blocks after it. It keeps the first full STREAMINFO body
 * and the first SEEKTABLE's points, and passes Vorbis comments and pictures to the tag readers.
 * read_metadata walks the block headers one after another; each gives a last flag, a 7-bit type
 * and a 24-bit length. It stops after the flagged block or after max_blocks blocks. data_start
 * then marks where frames begin, and FlacStreamInfo::parse later decodes the kept STREAMINFO
 * bytes.
 */
#include "demux/flac/flac_metadata.hpp"

#include <algorithm>
#include <cstring>

#include "core/arith.hpp"
#include "core/byte_cursor.hpp"
#include "demux/tags/tags.hpp"

namespace slx {

namespace {

// Bounds the walk even when no block carries the last flag.
constexpr int max_blocks = 4096;
// At most 1 MiB of a SEEKTABLE is read; points beyond that prefix are lost.
constexpr size_t max_seek_table = 1024 * 1024;
constexpr size_t seek_point_size = 18;
constexpr uint64_t placeholder_point = UINT64_MAX;

enum BlockType : uint8_t { StreamInfo = 0, SeekTable = 3, VorbisComment = 4, Picture = 6 };

}  // namespace

FlacStreamInfo FlacStreamInfo::parse(std::span<const uint8_t, size> b) {
    ByteCursor c(b);
    FlacStreamInfo info;
    // All fields are big-endian, as the 16-bit block sizes read here show.
    info.min_block_size = c.read_u16().value_or(0);
    info.max_block_size = c.read_u16().value_or(0);
    (void)c.skip(6);  // frame sizes
    // The 64-bit word at byte 10 packs, from the top: 20 bits of sample rate, 3 bits of channels
    // minus one, 5 bits of sample size (not kept), and 36 bits of total samples. For 8000 Hz mono,
    // packed >> 44 is 8000 and the channels are 0 + 1.
    const uint64_t packed = c.read_u64().value_or(0);
    info.sample_rate = static_cast<uint32_t>(packed >> 44);
    info.channels = static_cast<uint16_t>(((packed >> 41) & 7) + 1);
    info.total_samples = packed & 0xF'FFFF'FFFFull;
    return info;
}

namespace flac {

std::vector<SeekPoint> parse_seek_table(std::span<const uint8_t> body) {
    std::vector<SeekPoint> points;
    ByteCursor c(body.first(std::min(body.size(), max_seek_table)));
    // Only whole 18-byte points are read, and a shorter tail is ignored. The 2 skipped bytes of
    // each point are not used.
    while (c.remaining() >= seek_point_size) {
        const uint64_t sample = *c.read_u64();
        const uint64_t offset = *c.read_u64();
        (void)c.skip(2);
        if (sample != placeholder_point) points.push_back({sample, offset});
    }
    return points;
}

MediaResult<FlacMetadata> read_metadata(SourceReader& reader, uint64_t start, MediaTags& tags) {
    std::array<uint8_t, 4> marker{};
    auto count = io::read_full(reader.source(), marker, start);
    if (!count) return std::unexpected(std::move(count.error()));
    if (*count != marker.size() || std::memcmp(marker.data(), "fLaC", 4) != 0) return fail_invalid("not a FLAC file");

    FlacMetadata meta;
    tags::PictureChoice picture;
    bool seek_table_read = false;
    uint64_t pos = sat_add<uint64_t>(start, marker.size());
    for (int i = 0; i < max_blocks; ++i) {
        std::array<uint8_t, 4> head{};
        if (auto done = io::read_into(reader, head, pos); !done) return std::unexpected(std::move(done.error()));
        const bool last = head[0] & 0x80;
        const uint8_t type = head[0] & 0x7F;
        const size_t len = (size_t{head[1]} << 16) | (size_t{head[2]} << 8) | head[3];
        const uint64_t body_at = sat_add<uint64_t>(pos, 4);
        pos = sat_add<uint64_t>(body_at, len);

        // A stream has one STREAMINFO and one SEEKTABLE: further ones are passed over.
        const bool wanted = (type == StreamInfo && !meta.streaminfo && len >= FlacStreamInfo::size) ||
                            (type == SeekTable && !seek_table_read) || type == VorbisComment || type == Picture;
        // Bodies that are skipped or read in part still must lie inside the file.
        if (reader.length() && pos > *reader.length()) reader.refresh_length();
        if (reader.length() && pos > *reader.length()) return fail_eof();
        if (wanted) {
            // A SEEKTABLE body is read up to the cap, while pos still moves past its full length.
            auto body = io::read_exact_at(reader, body_at, type == SeekTable ? std::min(len, max_seek_table) : len);
            if (!body) return std::unexpected(std::move(body.error()));
            switch (type) {
                case StreamInfo:
                    meta.streaminfo.emplace();
                    // Only the first 34 bytes are kept, even when the block is longer.
                    std::copy_n(body->begin(), FlacStreamInfo::size, meta.streaminfo->begin());
                    break;
                case SeekTable:
                    meta.seek_points = parse_seek_table(*body);
                    seek_table_read = true;
                    break;
                case VorbisComment: tags::read_vorbis_comments(*body, tags); break;
                case Picture:
                    // Pictures are only offered here. apply then writes the chosen one, so a later
                    // picture can win over an earlier one.
                    if (auto block = tags::read_picture_block(*body)) picture.offer(std::move(*block));
                    break;
            }
        }
        if (last) break;
    }
    picture.apply(tags);
    // After a flagged last block this is its end. After max_blocks blocks it is the end of the
    // last block walked.
    meta.data_start = pos;
    return meta;
}

}  // namespace flac
}  // namespace slx
