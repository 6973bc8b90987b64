// Seeking in an Ogg link: bisection over page positions by granule
// position, then a forward scan to the page to resume from.

#include <algorithm>
#include <limits>

#include "core/arith.hpp"
#include "demux/ogg/ogg.hpp"

namespace slx {

namespace {

// Bisection stops once the range is 64 KiB or less; resume_from scans the rest forward.
constexpr uint64_t bisection_stop = 65536;
constexpr int64_t opus_pre_roll = 3840;  // 80 ms at 48 kHz

}  // namespace

// Each step probes the first page of the current serial with a granule at or after mid. When that
// granule is at or below the target, lo moves to the probed page's start; otherwise, or when no
// such page lies before hi, hi moves to mid. lo stays a page start whose granule does not pass the
// target, or data_start_.
MediaResult<uint64_t> OggDemuxer::bisect(int64_t target_granule, uint64_t lo, uint64_t hi) {
    while (hi > lo && hi - lo > bisection_stop) {
        const uint64_t mid = lo + (hi - lo) / 2;
        std::optional<OggPage> probe;
        for (uint64_t pos = mid;;) {
            auto read = ogg::read_page(source_, pos);
            if (!read) return std::unexpected(std::move(read.error()));
            if (!*read) break;
            if ((*read)->serial == serial_ && (*read)->granule) {
                probe = std::move(**read);
                break;
            }
            if ((*read)->end >= hi) break;
            pos = (*read)->end;
        }
        if (probe && *probe->granule <= target_granule) {
            lo = probe->start;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// Scans forward and remembers the last page of the current serial that does not continue a packet,
// up to and including the first page whose granule passes the target. The scan also stops at
// bound. It returns nullopt when no such page was seen.
MediaResult<std::optional<uint64_t>> OggDemuxer::resume_from(uint64_t start, int64_t target_granule, uint64_t bound) {
    std::optional<uint64_t> resume;
    int64_t best = std::numeric_limits<int64_t>::min();
    for (uint64_t pos = start;;) {
        auto read = ogg::read_page(source_, pos);
        if (!read) return std::unexpected(std::move(read.error()));
        if (!*read) break;
        const OggPage& page = **read;
        pos = page.end;
        if (page.serial != serial_) continue;
        if (best > target_granule || page.start >= bound) break;
        if (!page.continued()) resume = page.start;
        if (page.granule) best = *page.granule;
    }
    return resume;
}

// Drops all queued and partial data, picks the last link whose offset is at or before the target,
// and turns the target into a granule. It then bisects, finds a resume page and reads pages until
// packets are timed. It returns the first packet's pts, or the target when no page remains.
MediaResult<int64_t> OggDemuxer::seek(int64_t target_us) {
    packets_.clear();
    header_queue_.clear();
    partial_.clear();
    ended_ = false;

    if (links_.size() > 1) {
        size_t index = 0;
        for (size_t i = 0; i < links_.size(); ++i)
            if (links_[i].time_offset <= target_us) index = i;
        select_link(index);
    }

    const int64_t into_link = std::max<int64_t>(sat_sub(target_us, time_offset_), 0);
    // A target 30 s into a 48 kHz link gives granule 1,440,000; the 128-bit product keeps large
    // targets from overflowing before sat_i64 saturates them.
    int64_t target_granule = sat_i64(static_cast<__int128>(into_link) * sample_rate_ / 1'000'000);
    // Opus granules include the pre-skip, which is added, and 80 ms is taken off as pre-roll. With
    // pre-skip 312, a 30 s target becomes 1,440,000 + 312 − 3840.
    if (std::holds_alternative<OpusTiming>(codec_))
        target_granule += static_cast<int64_t>(ogg::pre_skip(codec_)) - opus_pre_roll;

    const uint64_t lo = data_start_;
    uint64_t hi = lo;
    // The upper bound is the next link's start page, else the file length. Without a length it
    // stays at data_start_, so bisection does nothing and resume_from stops at the first page.
    if (link_index_ + 1 < links_.size()) {
        hi = links_[link_index_ + 1].start_page;
    } else if (const auto length = source_.reader.length()) {
        hi = *length;
    }
    auto bisected = bisect(target_granule, lo, hi);
    if (!bisected) return std::unexpected(std::move(bisected.error()));

    std::optional<uint64_t> resume;
    // When nothing is found from the bisected point, the scan is retried from the link's audio
    // start.
    for (const uint64_t start : {*bisected, data_start_}) {
        auto found = resume_from(start, target_granule, hi);
        if (!found) return std::unexpected(std::move(found.error()));
        if ((resume = *found)) break;
    }
    const uint64_t resume_pos = resume.value_or(data_start_);
    // Resuming at the start of a link in a chain queues its headers again.
    if (links_.size() > 1 && resume_pos <= data_start_) queue_headers(true);

    read_pos_ = resume_pos;
    running_sample_.reset();
    // Timing restarts from the resume page: the running sample is unknown again and so is the
    // previous Vorbis block size.
    if (auto* vorbis = std::get_if<VorbisTiming>(&codec_)) vorbis->previous_block_size.reset();

    // Pages before the first packet that time_packets can time yield nothing, so reading goes on
    // until the queue fills.
    while (packets_.empty()) {
        auto read = ogg::read_page(source_, read_pos_);
        if (!read) return std::unexpected(std::move(read.error()));
        if (!*read) return target_us;
        const OggPage& page = **read;
        read_pos_ = page.end;
        if (page.serial == serial_) time_packets(ogg::split_packets(partial_, page), page);
    }
    return packets_.front().pts;
}

}  // namespace slx
