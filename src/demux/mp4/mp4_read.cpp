// Reading an open MP4 file: packets in file order, the lazy walk over
// fragments appended to a growing file, and seeking by key frames.

#include "core/arith.hpp"
#include "demux/mp4/mp4.hpp"
#include "demux/mp4/mp4_box.hpp"

namespace slx {

namespace {

// The number of the last key frame whose pts is at or before `t`, or the
// first key frame when all lie after it. Key-frame times are assumed to grow
// with their order; a damaged file only gets a less fitting answer.
uint64_t key_frame_at_or_before(const mp4::SampleIndex& index, int64_t t) {
    size_t lo = 0;
    size_t hi = index.keyframes.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (index.pts_micros(index.samples[index.keyframes[mid]]) <= t) lo = mid + 1;
        else hi = mid;
    }
    return index.keyframes[lo == 0 ? 0 : lo - 1];
}

}  // namespace

MediaResult<std::optional<Packet>> Mp4Demuxer::read_packet() {
    for (;;) {
        mp4::SampleIndex* chosen = nullptr;
        for (auto& index : indexes_) {
            if (index.next >= index.samples.size()) continue;
            if (!chosen || index.samples[index.next].offset < chosen->samples[chosen->next].offset) chosen = &index;
        }
        if (!chosen) {
            auto grew = walk_more();
            if (!grew) return std::unexpected(grew.error());
            if (!*grew) return std::nullopt;
            continue;
        }
        const mp4::SampleEntry& sample = chosen->samples[chosen->next];
        auto data = sample_bytes(sample);
        if (!data) return std::unexpected(data.error());
        Packet packet;
        packet.data = std::move(*data);
        packet.pts = chosen->pts_micros(sample);
        packet.dts = time::to_micros(chosen->time_base, chosen->decode_ticks(sample));
        packet.duration = time::to_micros(chosen->time_base, sample.duration);
        packet.track_id = chosen->track_id;
        packet.key_frame = sample.key != 0;
        ++chosen->next;
        return packet;
    }
}

MediaResult<std::vector<uint8_t>> Mp4Demuxer::sample_bytes(const mp4::SampleEntry& sample) {
    // A read per packet of audio costs more than demuxing it; a sample as
    // large as a refill is read on its own, without the window's copy. A
    // sample the window cannot give whole (past the end known so far) is read
    // on its own too, which looks at the length again.
    if (sample.size < io::min_refill) {
        auto view = io::fill_buffer(read_ahead_, reader_, sample.offset, sample.size);
        if (!view) return std::unexpected(view.error());
        if (view->size() == sample.size) return std::vector<uint8_t>(view->begin(), view->end());
    }
    return io::read_exact_at(reader_, sample.offset, sample.size);
}

MediaResult<bool> Mp4Demuxer::walk_more() {
    const auto old_length = reader_.length();
    reader_.refresh_length();
    if (!reader_.length()) return false;
    if (old_length && *reader_.length() <= *old_length && walk_position_ >= *old_length) return false;
    const size_t before = mp4::sample_total(indexes_);
    auto done = walk_fragments();
    rebuild_keyframes();
    if (!done) return std::unexpected(done.error());
    return mp4::sample_total(indexes_) > before;
}

MediaResult<void> Mp4Demuxer::walk_fragments() {
    for (;;) {
        auto header = mp4::read_top_header(reader_, walk_position_);
        if (!header) return std::unexpected(header.error());
        if (!*header) return {};
        // Size 0 and a cut 64-bit size cannot be walked past yet.
        auto extent = mp4::resolve_box(**header, std::nullopt, mp4::FileGrowth::MayGrow);
        if (!extent) return std::unexpected(extent.error());
        if (!*extent) return {};
        const auto [size, header_size] = **extent;
        if ((*header)->type == mp4::fourcc("moof")) {
            auto payload =
                io::read_exact_at(reader_, sat_add(walk_position_, header_size), sat_int<size_t>(size - header_size));
            if (!payload && payload.error().kind() == MediaError::Kind::UnexpectedEof) return {};
            if (!payload) return std::unexpected(payload.error());
            auto parsed = mp4::parse_moof(*payload, walk_position_, indexes_, trex_, file_room());
            if (!parsed) {
                // The samples before the fault stay; the box is not read again, as
                // that would append them a second time.
                walk_position_ = sat_add(walk_position_, size);
                return parsed;
            }
        }
        walk_position_ = sat_add(walk_position_, size);
    }
}

MediaResult<int64_t> Mp4Demuxer::seek(int64_t target_us) {
    if (indexes_.empty()) return 0;
    size_t reference = 0;
    for (size_t i = 0; i < info_.tracks.size(); ++i) {
        if (info_.tracks[i].kind == TrackKind::Video) {
            reference = i;
            break;
        }
    }
    const mp4::SampleIndex& ref = indexes_[reference];
    if (ref.keyframes.empty()) return 0;
    const uint64_t landing = key_frame_at_or_before(ref, target_us);
    const int64_t reached = ref.pts_micros(ref.samples[landing]);
    for (auto& index : indexes_) {
        if (&index == &ref) index.next = landing;
        else index.next = index.keyframes.empty() ? 0 : key_frame_at_or_before(index, reached);
    }
    return reached;
}

}  // namespace slx
