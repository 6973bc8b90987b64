/*
 * Turns the confirmed frames of a bare MPEG audio or ADTS stream into packets, and seeks among
 * them. read_packet and seek share next_pos_, the byte where the next frame search begins, and
 * frame_index_, the number of the next frame. Both record frame positions in index_ as they pass
 * frames. Timestamps come from frame numbers alone, so skipped junk never shifts time.
 */
#include "demux/mpeg/framed.hpp"

#include <algorithm>

#include "core/arith.hpp"
#include "demux/sample_time.hpp"

namespace slx {

int64_t FramedDemuxer::frame_time(uint64_t number) const {
    // The frame number is widened to 128 bits before the multiply, so a very large frame number
    // cannot overflow the sample count.
    return demux::sample_micros(static_cast<unsigned __int128>(number) * samples_per_frame_, sample_rate_);
}

// Index entries are added strictly in order, each the first time its frame
// is met.
void FramedDemuxer::note_frame(uint64_t number, uint64_t pos) {
    // The size test keeps entries dense and in order. For example, frame 2*index_step is stored
    // only when entries 0 and 1 already exist, so reaching it again after a seek adds nothing.
    if (number % index_step == 0 && index_.size() == number / index_step) index_.push_back(pos);
}

MediaResult<std::optional<Packet>> FramedDemuxer::read_packet() {
    auto found = framed::next_frame(stream_, next_pos_);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::optional<Packet>{};
    const auto [pos, info] = **found;
    auto view = io::tail_view(stream_.buffer, stream_.reader, pos, static_cast<size_t>(info.len));
    if (!view) return std::unexpected(std::move(view.error()));
    // A view shorter than the frame means the source ends inside it. next_pos_ and frame_index_
    // are not touched, so the next call tries the same frame again.
    if (view->size() < info.len) {
        stream_.reader.refresh_length();
        return fail_eof();
    }

    const uint64_t k = frame_index_;
    note_frame(k, pos);
    next_pos_ = sat_add(pos, info.len);
    frame_index_ = k + 1;

    Packet p;
    p.data.assign(view->begin() + static_cast<ptrdiff_t>(std::min(info.strip, info.len)), view->end());
    const int64_t start = frame_time(k);
    p.pts = sat_add(start, time_offset_);
    p.dts = p.pts;
    // Taking the difference of two truncated times, rather than truncating one frame's length,
    // keeps the durations summing to the total time without drift.
    p.duration = frame_time(k + 1) - start;
    if (gapless_end_) {
        const int64_t over = sat_sub(sat_add(p.pts, p.duration), *gapless_end_);
        p.trim_end = over < 0 ? 0 : std::min(over, p.duration);
    }
    p.track_id = 1;
    p.key_frame = true;
    return p;
}

MediaResult<int64_t> FramedDemuxer::seek(int64_t target_us) {
    // Resume one frame before the one holding the target: a layer III frame
    // needs the bit reservoir of the frame before it.
    const int64_t rel = std::max<int64_t>(sat_sub(target_us, time_offset_), 0);
    const auto samples = static_cast<unsigned __int128>(rel) * sample_rate_ / 1'000'000u;
    const auto f = static_cast<uint64_t>(
        std::min<unsigned __int128>(samples / std::max<uint32_t>(samples_per_frame_, 1), UINT64_MAX));
    // Example: a target of 50 frames plus 100 µs is 1306200 µs. That gives 57603 samples, which is
    // frame 50, so reading resumes at frame 49.
    uint64_t target = f == 0 ? 0 : f - 1;
    if (frame_count_) target = std::min(target, *frame_count_ == 0 ? 0 : *frame_count_ - 1);

    // Starts from the last index entry at or before the target, capped to the last entry recorded
    // so far; this needs index_ to hold at least one entry.
    const uint64_t i = std::min<uint64_t>(target / index_step, index_.size() - 1);
    uint64_t k = index_step * i;
    uint64_t pos = index_[i];
    while (k < target) {
        auto found = framed::next_frame(stream_, pos);
        if (!found) return std::unexpected(std::move(found.error()));
        if (!*found) break;
        note_frame(k, (*found)->pos);
        pos = sat_add((*found)->pos, (*found)->info.len);
        ++k;
    }
    next_pos_ = pos;
    frame_index_ = k;
    return sat_add(frame_time(k), time_offset_);
}

}  // namespace slx
