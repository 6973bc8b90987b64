/*
 * Reads and seeks FLAC frames. next_frame scans forward for a 0xFF that starts a header accepted
 * by parse_frame_header. read_packet then asks find_frame_end for the frame's length through views
 * that double in size, and moves read_pos_ past the frame. seek turns a time into a sample number
 * and starts either from a seek point or from a bisection of the file. It then walks headers
 * forward to the frame holding that sample and leaves read_pos_ there.
 */
#include "demux/flac/flac.hpp"

#include <algorithm>

#include "core/arith.hpp"
#include "demux/sample_time.hpp"

namespace slx {

namespace {

// Covers the longest header: 4 + 7 + 2 + 2 + 1 = 16 bytes.
constexpr size_t header_view = 32;
constexpr size_t first_frame_view = 64 * 1024;
// A frame still unfinished after this many bytes ends reading with an end-of-file error. From 64
// KiB, that is ten doublings.
constexpr size_t max_frame_view = 64 * 1024 * 1024;
// Bisection stops once the range is this small, and the forward walk in seek covers the rest.
constexpr uint64_t bisect_stop = 64 * 1024;

}  // namespace

FlacDemuxer::FlacDemuxer(SourceReader reader, FlacMetadata meta, FlacBlocking blocking, uint64_t sample_rate)
    : reader_(std::move(reader)),
      seek_points_(std::move(meta.seek_points)),
      blocking_(blocking),
      sample_rate_(sample_rate),
      data_start_(meta.data_start),
      read_pos_(meta.data_start) {}

int64_t FlacDemuxer::sample_time(uint64_t sample) const { return demux::sample_micros(sample, sample_rate_); }

MediaResult<std::optional<FlacDemuxer::FoundHeader>> FlacDemuxer::next_frame(uint64_t pos,
                                                                             std::optional<uint64_t> end) {
    // end bounds only where a header may start. Without an end, the scan runs to the end of the
    // source.
    while (!end || pos < *end) {
        auto view = io::tail_view(buffer_, reader_, pos, header_view);
        if (!view) return std::unexpected(std::move(view.error()));
        // Fewer than 6 bytes can never parse, so the scan ends with nothing found.
        if (view->size() < 6) break;
        const auto ff = std::find(view->begin(), view->end(), uint8_t{0xFF});
        // Jumps to the first 0xFF in the view. When there is none, ff is the view's end, so the
        // whole view is passed over.
        if (ff != view->begin()) {
            pos = sat_add<uint64_t>(pos, static_cast<uint64_t>(ff - view->begin()));
            continue;
        }
        if (auto header = flac::parse_frame_header(*view, blocking_)) return FoundHeader{pos, *header};
        // A 0xFF that does not start a valid header moves the scan on by one byte.
        ++pos;
    }
    return std::optional<FoundHeader>{};
}

MediaResult<std::optional<Packet>> FlacDemuxer::read_packet() {
    auto found = next_frame(read_pos_, std::nullopt);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::optional<Packet>{};
    const auto [pos, header] = **found;

    for (size_t want = first_frame_view;; want *= 2) {
        auto view = io::tail_view(buffer_, reader_, pos, want);
        if (!view) return std::unexpected(std::move(view.error()));
        // A view shorter than asked for means the source ended, so find_frame_end gets at_end.
        const auto end = flac::find_frame_end(*view, header, blocking_, view->size() < want);
        if (end.kind == FlacFrameEnd::Kind::NotFound) return fail_eof();
        if (end.kind == FlacFrameEnd::Kind::NeedMore) {
            if (want >= max_frame_view) return fail_eof();
            continue;
        }
        Packet p;
        p.data.assign(view->begin(), view->begin() + static_cast<ptrdiff_t>(end.length));
        p.pts = sample_time(header.sample_number);
        p.dts = p.pts;
        // The duration is the difference of the rounded start and end times, so consecutive
        // packets join without gaps.
        p.duration = sample_time(sat_add<uint64_t>(header.sample_number, header.block_size)) - p.pts;
        p.track_id = 1;
        p.key_frame = true;
        read_pos_ = pos + end.length;
        return p;
    }
}

MediaResult<FlacDemuxer::FoundHeader> FlacDemuxer::bisect(uint64_t target) {
    // An empty header stands for sample 0 at the first frame.
    FoundHeader lo{data_start_, {}};
    uint64_t hi = reader_.length().value_or(lo.pos);
    // Each probe finds the first header starting in [mid, hi). When its sample is at most target,
    // lo moves onto that header. Otherwise, or when no header is found, the upper half is dropped.
    while (hi > lo.pos && hi - lo.pos > bisect_stop) {
        const uint64_t mid = lo.pos + (hi - lo.pos) / 2;
        auto found = next_frame(mid, hi);
        if (!found) return std::unexpected(std::move(found.error()));
        if (*found && (*found)->header.sample_number <= target) {
            lo = **found;
        } else {
            hi = mid;
        }
    }
    return lo;
}

MediaResult<int64_t> FlacDemuxer::seek(int64_t target_us) {
    // The 128-bit product cannot overflow, and a negative time counts as 0. For example, 1,000,000
    // µs at 8000 Hz gives sample 8000.
    const auto wide = static_cast<unsigned __int128>(std::max<int64_t>(target_us, 0)) * sample_rate_ / 1'000'000u;
    const auto target = static_cast<uint64_t>(std::min<unsigned __int128>(wide, UINT64_MAX));

    FoundHeader lo{data_start_, {}};
    if (!seek_points_.empty()) {
        // Takes the last seek point, in table order, whose sample is at most target.
        const auto point = std::find_if(seek_points_.rbegin(), seek_points_.rend(),
                                        [&](const SeekPoint& p) { return p.sample <= target; });
        if (point != seek_points_.rend()) {
            const uint64_t pos = sat_add(data_start_, point->offset);
            // A point at or past the known length is ignored, and lo stays at the first frame.
            if (!(reader_.length() && pos >= *reader_.length())) lo = {pos, {point->sample, 0, 0}};
        }
    } else {
        auto bisected = bisect(target);
        if (!bisected) return std::unexpected(std::move(bisected.error()));
        lo = *bisected;
    }

    // Forward to the frame that holds the target, or the last one before it.
    FoundHeader best = lo;
    uint64_t pos = lo.pos;
    for (;;) {
        auto found = next_frame(pos, std::nullopt);
        if (!found) return std::unexpected(std::move(found.error()));
        // A header past the target stops the walk, and the previous frame is kept.
        if (!*found || (*found)->header.sample_number > target) break;
        best = **found;
        const FlacFrameHeader& h = best.header;
        // This frame holds the target.
        if (sat_add<uint64_t>(h.sample_number, h.block_size) > target) break;
        // The next header cannot start before this header and a 2-byte CRC.
        pos = sat_add<uint64_t>(best.pos, h.header_len + 2);
    }
    read_pos_ = best.pos;
    // With no header found, this is the start of lo: sample 0 or the seek point's sample.
    return sample_time(best.header.sample_number);
}

}  // namespace slx
