/*
 * Demuxes RIFF, RF64 and BW64 WAVE files holding integer or float PCM. open walks the chunk list
 * once. It takes the format from "fmt ", a 64-bit size from "ds64", the sample span from "data",
 * and tags from LIST INFO and ID3 chunks. It then fixes the frame size, the data length in whole
 * frames and the duration. read_packet hands out up to 4096 frames at a time from frame_pos_,
 * timed by frame count. seek moves frame_pos_ to a multiple of 4096.
 */
#include "demux/wav/wav.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "core/arith.hpp"
#include "core/byte_cursor.hpp"
#include "demux/tags/tags.hpp"

namespace slx {

namespace {

// Bounds the chunk walk; chunks past this many are never looked at.
constexpr size_t max_chunks = 4096;
// Frames per packet, and also the grid that seek snaps to.
constexpr uint64_t packet_frames = 4096;
constexpr size_t max_fmt_read = 256;
constexpr size_t max_ds64_read = 64;
constexpr size_t max_list_read = 1024 * 1024;
constexpr uint64_t max_id3_chunk = 32 * 1024 * 1024;
// Marks a data chunk with no known end: a 0xFFFFFFFF size with no ds64 before it.
constexpr uint64_t open_ended = std::numeric_limits<uint64_t>::max();

// Compares only the first id.size() bytes, after checking that at least four are present.
bool is(std::span<const uint8_t> bytes, std::string_view id) {
    return bytes.size() >= 4 && std::equal(id.begin(), id.end(), bytes.begin());
}

// The reads are unchecked, so callers pass at least 4 or 2 bytes. read_fmt's 16-byte minimum
// covers its offsets 0, 2, 4 and 14.
uint32_t le32(std::span<const uint8_t> b) { return *ByteCursor(b).read_u32_le(); }
uint16_t le16(std::span<const uint8_t> b) { return *ByteCursor(b).read_u16_le(); }

// frames · 1,000,000 / rate, truncating, at most the largest signed 64-bit value.
int64_t frames_to_us(uint64_t frames, uint32_t rate) {
    constexpr auto max = std::numeric_limits<int64_t>::max();
    // The 128-bit product cannot overflow. For example, 44,100 frames at 44,100 Hz give 1,000,000.
    const unsigned __int128 us = static_cast<unsigned __int128>(frames) * 1'000'000u / rate;
    return us > static_cast<unsigned __int128>(max) ? max : static_cast<int64_t>(us);
}

// A chunk's data read for its tags; a failed read contributes nothing.
std::vector<uint8_t> read_tag_chunk(SourceReader& reader, uint64_t offset, uint64_t size, size_t limit) {
    return io::vec_or_empty(io::read_exact_at(reader, offset, static_cast<size_t>(std::min<uint64_t>(size, limit))));
}

struct Format {
    wav::PcmLayout layout;
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
};

// Reads at most 256 bytes of the chunk. The format tag is at offset 0, channels at 2, sample rate
// at 4 and bits per sample at 14. Bytes from 16 on form the extension, passed only when the chunk
// holds at least 40 bytes.
MediaResult<Format> read_fmt(SourceReader& reader, uint64_t offset, uint32_t size) {
    auto chunk = io::read_exact_at(reader, offset, std::min<size_t>(size, max_fmt_read));
    if (!chunk) return std::unexpected(std::move(chunk.error()));
    const std::span<const uint8_t> b = *chunk;
    if (b.size() < 16) return fail_invalid("short WAV fmt chunk");
    const auto extension = b.size() >= 40 ? std::optional(b.subspan(16)) : std::nullopt;
    auto layout = wav::codec_name(le16(b), le16(b.subspan(14)), extension);
    if (!layout) return std::unexpected(std::move(layout.error()));
    Format format{*layout, le16(b.subspan(2)), le32(b.subspan(4))};
    // Zero channels would make the frame size zero, and later code divides by it.
    if (format.channels == 0 || format.sample_rate == 0) return fail_invalid("WAV with no channels or no sample rate");
    return format;
}

}  // namespace

namespace wav {

// Picks a codec and sample width from the format tag and bits per sample. Tag 0xFFFE takes its
// real tag from the first two bytes of the sub-format at extension offset 8. An unmatched pair
// gives an unsupported error such as "WAV format tag 0x2 with 4 bits".
MediaResult<PcmLayout> codec_name(uint16_t format_tag, uint16_t bits,
                                  std::optional<std::span<const uint8_t>> extension) {
    uint16_t tag = format_tag;
    if (tag == 0xFFFE && extension && extension->size() >= 24) tag = le16(extension->subspan(8));
    static constexpr struct {
        uint16_t tag, bits;
        PcmLayout layout;
    } table[] = {
        {1, 8, {"pcm_u8", 1}},     {1, 16, {"pcm_s16le", 2}}, {1, 24, {"pcm_s24le", 3}},
        {1, 32, {"pcm_s32le", 4}}, {3, 32, {"pcm_f32le", 4}}, {3, 64, {"pcm_f64le", 8}},
    };
    for (const auto& row : table)
        if (row.tag == tag && row.bits == bits) return row.layout;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", tag);
    return fail_unsupported("WAV format tag 0x" + std::string(hex) + " with " + std::to_string(bits) + " bits");
}

}  // namespace wav

// The demuxer owns the source. reader refers into it, so it stays valid when wav moves into the
// result.
ReaderResult WavDemuxer::open(SourceReader source) {
    std::unique_ptr<WavDemuxer> wav(new WavDemuxer(std::move(source)));
    SourceReader& reader = wav->reader_;

    std::array<uint8_t, 12> header{};
    auto got = io::read_full(reader.source(), header, 0);
    if (!got) return std::unexpected(std::move(got.error()));
    const std::span<const uint8_t> h = header;
    // A file shorter than the 12-byte header, or with another form type, is rejected.
    if (*got < header.size() || !(is(h, "RIFF") || is(h, "RF64") || is(h, "BW64")) || !is(h.subspan(8), "WAVE"))
        return fail_invalid("not a WAV file");

    std::optional<Format> format;
    std::optional<uint64_t> ds64_size;
    std::optional<uint64_t> data_at, data_size;
    MediaTags& tags = wav->info_.tags;
    uint64_t pos = 12;
    // pos is the offset of each 8-byte chunk header, starting after the RIFF header. A short
    // header read means the file has ended and stops the walk.
    for (size_t chunk = 0; chunk < max_chunks; ++chunk) {
        std::array<uint8_t, 8> chunk_header{};
        got = io::read_full(reader.source(), chunk_header, pos);
        if (!got) return std::unexpected(std::move(got.error()));
        if (*got < chunk_header.size()) break;
        const std::span<const uint8_t> id = std::span<const uint8_t>(chunk_header).first(4);
        const uint32_t size = le32(std::span<const uint8_t>(chunk_header).subspan(4));
        const uint64_t start = sat_add<uint64_t>(pos, 8);
        uint64_t walk_size = size;

        if (is(id, "fmt ")) {
            auto f = read_fmt(reader, start, size);
            if (!f) return std::unexpected(std::move(f.error()));
            format = *f;
        } else if (is(id, "ds64")) {
            const auto ds64 = read_tag_chunk(reader, start, size, max_ds64_read);
            // The data size sits at offset 8 of ds64. It takes effect only when ds64 comes before
            // the data chunk.
            if (ds64.size() >= 16) ds64_size = *ByteCursor(std::span(ds64).subspan(8)).read_u64_le();
        } else if (is(id, "data")) {
            data_at = start;
            data_size = size;
            // A 0xFFFFFFFF size takes its real size from ds64; without one it becomes open_ended.
            // A 0 size stays 0, which later marks the stream growable. The walk then skips the
            // full 64-bit size.
            if (size == 0xFFFFFFFF || size == 0) {
                data_size = ds64_size ? *ds64_size : (size == 0 ? 0 : open_ended);
                if (ds64_size) walk_size = *ds64_size;
            }
        } else if (is(id, "LIST")) {
            const auto list = read_tag_chunk(reader, start, size, max_list_read);
            if (list.size() >= 12 && is(list, "INFO")) tags::read_riff_info(list, tags);
        } else if ((is(id, "ID3 ") || is(id, "id3 ")) && size <= max_id3_chunk) {
            tags::read_id3v2(read_tag_chunk(reader, start, size, max_id3_chunk), tags);
        }

        // After data, the walk ends if nothing past it can be found: the size is open-ended, or
        // the data reaches past the source's known length. Otherwise later chunks, such as tags or
        // a fmt after the data, are still read.
        if (data_at) {
            if (*data_size == open_ended) break;
            if (reader.length() && *reader.length() < sat_add(*data_at, *data_size)) break;
        }
        // Chunks are padded to even length, so a size of 5 advances 8 + 5 + 1 bytes. Saturating
        // adds stop a huge size from wrapping pos back into the file.
        pos = sat_add(sat_add(start, walk_size), walk_size & 1);
    }
    if (!format) return fail_invalid("WAV without a fmt chunk");
    if (!data_at) return fail_invalid("WAV without a data chunk");

    // Bytes per frame: 16-bit stereo gives 2 · 2 = 4.
    wav->block_size_ = uint64_t{format->layout.bytes_per_sample} * format->channels;
    wav->sample_rate_ = format->sample_rate;
    wav->data_start_ = *data_at;
    wav->growable_ = *data_size == 0 || *data_size == open_ended;
    // Limits the data to what the source holds, rounded down to whole frames. A declared 1,003
    // bytes with 4-byte frames gives 250 frames and a data_len_ of 1,000.
    uint64_t available = *data_size;
    if (const auto length = reader.length())
        available = std::min(*length > *data_at ? *length - *data_at : 0, available);
    const uint64_t frames = available / wav->block_size_;
    wav->data_len_ = frames * wav->block_size_;
    std::optional<int64_t> duration = frames_to_us(frames, wav->sample_rate_);
    if (available == open_ended) {
        // Data to the end of a source that does not tell its length: the
        // duration is unknown, and reading goes on until the source ends.
        wav->data_len_ = open_ended;
        duration.reset();
    }
    wav->info_.duration = duration;
    wav->info_.tracks.push_back(
        TrackInfo::new_audio(std::string(format->layout.codec), {}, format->sample_rate, format->channels, duration));
    return std::unique_ptr<ContainerReader>(std::move(wav));
}

// Past the last known frame, a growable stream is measured again and its length extended to the
// new whole frames; otherwise the stream ends. Each packet holds at most 4096 frames.
MediaResult<std::optional<Packet>> WavDemuxer::read_packet() {
    uint64_t total = data_len_ / block_size_;
    if (frame_pos_ >= total) {
        // A data chunk of unknown size (a file still being written) plays to
        // the end of the source; a declared size is never read past: chunks
        // after it are tags, not samples.
        reader_.refresh_length();
        const auto length = reader_.length();
        if (!growable_ || !length || *length <= data_start_ || data_len_ == open_ended) return std::nullopt;
        const uint64_t frames = (*length - data_start_) / block_size_;
        if (frames <= total) return std::nullopt;
        data_len_ = frames * block_size_;
        total = frames;
    }
    uint64_t n = std::min(total - frame_pos_, packet_frames);
    const uint64_t offset = sat_add(data_start_, sat_mul(frame_pos_, block_size_));
    // Open-ended data may stop anywhere, so a short read is accepted and cut to whole frames. A
    // declared length must be read in full.
    auto bytes = data_len_ == open_ended
                     ? read_whole_blocks(offset, n)
                     : io::read_exact_at(reader_, offset, static_cast<size_t>(sat_mul(n, block_size_)));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (bytes->empty()) return std::nullopt;
    // n follows what was actually read, so timestamps stay tied to the frames delivered.
    n = bytes->size() / block_size_;
    Packet packet;
    packet.data = std::move(*bytes);
    packet.pts = frames_to_us(frame_pos_, sample_rate_);
    packet.dts = packet.pts;
    // Duration is the difference of truncated timestamps, so each packet ends exactly where the
    // next begins. For example, 4096 frames at 44,100 Hz from frame 0 give pts 0 and duration
    // 92,879.
    packet.duration = frames_to_us(frame_pos_ + n, sample_rate_) - packet.pts;
    packet.track_id = 1;
    packet.key_frame = true;
    frame_pos_ += n;
    return packet;
}

MediaResult<std::vector<uint8_t>> WavDemuxer::read_whole_blocks(uint64_t offset, uint64_t blocks) {
    const uint64_t len = sat_mul(blocks, block_size_);
    // A length too large for a single read reports end of stream.
    if (len > io::max_read) return fail_eof();
    std::vector<uint8_t> bytes(static_cast<size_t>(len));
    auto got = io::read_full(reader_.source(), bytes, offset);
    if (!got) return std::unexpected(std::move(got.error()));
    // Drops a trailing partial frame: 10 bytes read with 4-byte frames keep 8.
    bytes.resize(*got / block_size_ * block_size_);
    return bytes;
}

// Negative targets count as 0. The target is turned into a frame, snapped down to a multiple of
// 4096 and clamped to the frame count, and the time actually reached is returned. At 48,000 Hz a
// target of 1,000,000 µs is frame 48,000, which snaps to 45,056 and answers 938,666 µs.
MediaResult<int64_t> WavDemuxer::seek(int64_t target_us) {
    const auto t = static_cast<unsigned __int128>(std::max<int64_t>(target_us, 0));
    const unsigned __int128 frame = t * sample_rate_ / 1'000'000u;
    const uint64_t grid = static_cast<uint64_t>(frame / packet_frames * packet_frames);
    frame_pos_ = std::min(grid, data_len_ / block_size_);
    return frames_to_us(frame_pos_, sample_rate_);
}

}  // namespace slx
