/*
 * Opens a FLAC stream. It skips a leading ID3v2 tag, reads the metadata blocks, and builds a
 * FlacDemuxer with one audio track. The track's decoder extradata is the marker plus STREAMINFO.
 * The duration comes from STREAMINFO's total samples, or, when that is 0, from the last frame
 * header found by searching backwards from the end of the file.
 */
#include <algorithm>

#include "core/arith.hpp"
#include "demux/flac/flac.hpp"
#include "demux/sample_time.hpp"
#include "demux/tags/framed_id3.hpp"

namespace slx {

namespace {

// The first search covers the last 1 MiB. Each later window reaches 4 MiB further back, but never
// before data_start_.
constexpr uint64_t last_frame_window = 1024 * 1024;
constexpr uint64_t last_frame_step = 4 * 1024 * 1024;

// What the decoder gets: the marker and STREAMINFO as the only, last block.
std::vector<uint8_t> flac_extradata(const std::array<uint8_t, FlacStreamInfo::size>& streaminfo) {
    // 0x80 is a STREAMINFO (type 0) block header with the last flag set, and 0x000022 is its
    // 34-byte length.
    std::vector<uint8_t> out{'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22};
    out.insert(out.end(), streaminfo.begin(), streaminfo.end());
    return out;
}

}  // namespace

// Windows grow backwards from the end of the file until one holds a frame
// header; each pass searches only the bytes the previous one did not.
std::optional<int64_t> FlacDemuxer::duration_from_last_frame() {
    const auto length = reader_.length();
    if (!length) return std::nullopt;
    uint64_t end = *length;
    uint64_t start = std::max(*length > last_frame_window ? *length - last_frame_window : 0, data_start_);
    for (;;) {
        std::optional<FlacFrameHeader> last;
        for (uint64_t pos = start;;) {
            // The search only reports headers that start before end, so each pass looks at new
            // start positions. A header near end may still be read from bytes past it.
            auto found = next_frame(pos, end);
            if (!found) return std::nullopt;
            if (!*found) break;
            last = (*found)->header;
            // Scanning resumes just after the header, so the last header in the window is the one
            // kept.
            pos = sat_add<uint64_t>((*found)->pos, last->header_len);
        }
        // The stream ends where the last frame ends, at its sample number plus its block size.
        if (last) return sample_time(sat_add<uint64_t>(last->sample_number, last->block_size));
        // Reaching the first frame's offset without any header means there is no duration to give.
        if (start <= data_start_) return std::nullopt;
        end = start;
        // The next window ends where this one began. For example, with 1.5 MiB of zeros after the
        // frames, the first 1 MiB window finds nothing and the next one does.
        start = std::max(start > last_frame_step ? start - last_frame_step : 0, data_start_);
    }
}

ReaderResult FlacDemuxer::open(SourceReader reader) {
    MediaTags tags = MediaTags::empty();
    auto start = framed::read_leading_id3v2(reader, tags);
    if (!start) return std::unexpected(std::move(start.error()));
    auto meta = flac::read_metadata(reader, *start, tags);
    if (!meta) return std::unexpected(std::move(meta.error()));
    if (!meta->streaminfo) return fail_invalid("FLAC without STREAMINFO");
    const auto info = FlacStreamInfo::parse(*meta->streaminfo);
    // Checked now because every packet time and every seek target depends on sample_rate_.
    if (info.sample_rate == 0) return fail_invalid("FLAC with no sample rate");

    auto extradata = flac_extradata(*meta->streaminfo);
    // Fixed blocking needs equal, nonzero minimum and maximum block sizes. Otherwise headers are
    // numbered by their own block sizes.
    const FlacBlocking blocking{info.min_block_size == info.max_block_size && info.min_block_size != 0,
                                info.min_block_size};
    std::unique_ptr<FlacDemuxer> d(new FlacDemuxer(std::move(reader), std::move(*meta), blocking, info.sample_rate));
    // Called on the built demuxer because the search uses its reader, buffer and data_start_.
    const auto duration = info.total_samples != 0 ? d->sample_time(info.total_samples) : d->duration_from_last_frame();

    d->info_.tracks.push_back(
        TrackInfo::new_audio("flac", std::move(extradata), info.sample_rate, info.channels, duration));
    d->info_.duration = duration;
    d->info_.tags = std::move(tags);
    return d;
}

}  // namespace slx
