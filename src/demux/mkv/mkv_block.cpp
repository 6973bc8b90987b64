/*
 * Parses Matroska SimpleBlock and BlockGroup payloads into packets. read_block_head decodes the
 * track number vint, the signed 16-bit timestamp offset and the flags byte. frame_layout then
 * splits the remaining bytes into frames according to the lacing mode in flag bits 1 and 2.
 * laced_packets copies each frame into a Packet with times in microseconds. parse_block_group
 * collects a group's Block, BlockDuration, ReferenceBlock and DiscardPadding before handing the
 * Block to parse_block.
 */
#include <algorithm>
#include <limits>

#include "core/arith.hpp"
#include "core/time.hpp"
#include "demux/mkv/mkv_block_impl.hpp"
#include "demux/mkv/mkv_ebml.hpp"
#include "demux/mkv/mkv_ids_impl.hpp"

namespace slx::mkv {

namespace {

// The values equal the two lacing bits of the flags byte after shifting them down by one.
enum class Lacing : uint8_t { None = 0, Xiph = 1, Fixed = 2, Ebml = 3 };

// Where the frame data starts and how long each frame is.
struct FrameLayout {
    size_t data_start = 0;
    std::vector<uint64_t> sizes;
};

// Gives the last frame what the others leave of the data.
MediaResult<FrameLayout> with_last_frame(std::span<const uint8_t> bytes, FrameLayout layout) {
    uint64_t sum = 0;
    for (const uint64_t size : layout.sizes) {
        // A sum that would overflow counts as truncated data instead of wrapping to a small total.
        const auto next = checked_add(sum, size);
        if (!next) return fail_eof();
        sum = *next;
    }
    const uint64_t remaining = bytes.size() - layout.data_start;
    // Example: 10 bytes after data_start with sizes 3 and 4 leave 3 for the last frame; sizes
    // summing past 10 fail as eof.
    if (sum > remaining) return fail_eof();
    layout.sizes.push_back(remaining - sum);
    return layout;
}

MediaResult<FrameLayout> xiph_layout(std::span<const uint8_t> bytes, size_t pos, size_t frames) {
    FrameLayout layout;
    // Only frames minus one sizes are stored; the last frame's size is derived by with_last_frame.
    for (size_t i = 0; i + 1 < frames; ++i) {
        uint64_t size = 0;
        for (;;) {
            if (pos >= bytes.size()) return fail_eof();
            const uint8_t b = bytes[pos++];
            size += b;
            // Each size is a run of 255-valued bytes ended by one byte below 255: for example,
            // 255, 255, 10 gives 520.
            if (b < 255) break;
        }
        layout.sizes.push_back(size);
    }
    layout.data_start = pos;
    return with_last_frame(bytes, std::move(layout));
}

MediaResult<VintValue> lace_vint(std::span<const uint8_t> bytes, size_t pos) {
    auto v = read_vint(bytes.subspan(pos));
    if (!v) return v;
    if (!v->known) return fail_invalid("lace size");
    return v;
}

MediaResult<FrameLayout> ebml_layout(std::span<const uint8_t> bytes, size_t pos, size_t frames) {
    FrameLayout layout;
    if (frames > 1) {
        auto first = lace_vint(bytes, pos);
        if (!first) return std::unexpected(std::move(first.error()));
        pos += first->len;
        int64_t size = static_cast<int64_t>(first->value);
        layout.sizes.push_back(first->value);
        for (size_t i = 1; i + 1 < frames; ++i) {
            auto diff = lace_vint(bytes, pos);
            if (!diff) return std::unexpected(std::move(diff.error()));
            pos += diff->len;
            // Differences are unsigned vints biased by half their range: a one-byte vint has a
            // bias of 63, so a value of 60 means a frame 3 bytes shorter than the previous one.
            const int64_t bias = (int64_t{1} << (7 * diff->len - 1)) - 1;
            size = sat_add(size, static_cast<int64_t>(diff->value) - bias);
            if (size < 0) return fail_invalid("negative lace size");
            layout.sizes.push_back(static_cast<uint64_t>(size));
        }
    }
    layout.data_start = pos;
    return with_last_frame(bytes, std::move(layout));
}

// `pos` is the first byte after the flags.
MediaResult<FrameLayout> frame_layout(std::span<const uint8_t> bytes, size_t pos, Lacing lacing) {
    // Without lacing, the block holds a single frame that fills everything after the flags.
    if (lacing == Lacing::None) return FrameLayout{pos, {bytes.size() - pos}};
    if (pos >= bytes.size()) return fail_eof();
    // The lace count byte stores the number of frames minus one, so 0 means one frame.
    const size_t frames = size_t{bytes[pos]} + 1;
    ++pos;
    switch (lacing) {
        case Lacing::Xiph: return xiph_layout(bytes, pos, frames);
        case Lacing::Ebml: return ebml_layout(bytes, pos, frames);
        // Fixed lacing splits the data evenly: for example, 100 bytes in 4 frames gives 25 bytes
        // each.
        default: return FrameLayout{pos, std::vector<uint64_t>(frames, (bytes.size() - pos) / frames)};
    }
}

struct FrameTiming {
    int64_t first_ticks = 0;
    int64_t step_ticks = 0;
    int64_t duration_ticks = 0;
    bool key = false;
};

// One packet per frame; a frame past the end of the block fails them all.
MediaResult<std::vector<Packet>> laced_packets(const BlockContext& context, std::span<const uint8_t> bytes,
                                               const FrameLayout& layout, const MkvTrack& track,
                                               const FrameTiming& timing) {
    std::vector<Packet> packets;
    packets.reserve(layout.sizes.size());
    // All frames of a block share one duration; only the start time advances from frame to frame.
    const int64_t duration = time::to_micros(context.time_base, timing.duration_ticks);
    uint64_t pos = layout.data_start;
    for (size_t i = 0; i < layout.sizes.size(); ++i) {
        const auto end = checked_add(pos, layout.sizes[i]);
        if (!end || *end > bytes.size()) return fail_eof();
        Packet p;
        p.data.assign(bytes.begin() + static_cast<ptrdiff_t>(pos), bytes.begin() + static_cast<ptrdiff_t>(*end));
        // Frame i starts at first_ticks + i*step_ticks, saturating instead of overflowing.
        const int64_t ticks = sat_add(timing.first_ticks, sat_mul(static_cast<int64_t>(i), timing.step_ticks));
        p.pts = block_micros(context.time_base, ticks, track.codec_delay);
        p.dts = p.pts;
        p.duration = duration;
        p.track_id = static_cast<uint32_t>(track.track_number);
        p.key_frame = timing.key;
        packets.push_back(std::move(p));
        pos = *end;
    }
    return packets;
}

}  // namespace

const MkvTrack* BlockContext::find(uint64_t track_number) const {
    // A binary search: a file may have as many tracks as blocks.
    const auto it = std::ranges::lower_bound(tracks, track_number, {}, &MkvTrack::track_number);
    // The search needs tracks sorted by track_number; a number that is not present gives null.
    return it == tracks.end() || it->track_number != track_number ? nullptr : &*it;
}

MediaResult<BlockHead> read_block_head(std::span<const uint8_t> bytes) {
    auto number = read_vint(bytes);
    if (!number) return std::unexpected(std::move(number.error()));
    if (!number->known) return fail_invalid("block track number");
    // After the vint come two bytes of timestamp offset and one byte of flags, hence 3.
    if (bytes.size() - number->len < 3) return fail_eof();
    const size_t at = number->len;
    // Big-endian 16 bits reinterpreted as signed: for example, 0xFFFF is -1 tick.
    const auto relative = static_cast<int16_t>(static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]));
    return BlockHead{number->value, number->len, relative, bytes[at + 2]};
}

int64_t block_micros(TimeBase time_base, int64_t ticks, int64_t codec_delay) {
    return sat_sub(time::to_micros(time_base, ticks), codec_delay);
}

int64_t block_ticks(uint64_t cluster_timestamp, int16_t relative) {
    // 64-bit wrapping sum, so a negative offset in a cluster at 0 stays negative.
    return static_cast<int64_t>(cluster_timestamp + static_cast<uint64_t>(int64_t{relative}));
}

MediaResult<std::vector<Packet>> parse_block(const BlockContext& context, std::span<const uint8_t> bytes,
                                             uint64_t cluster_timestamp, KeyMode key_mode,
                                             std::optional<uint64_t> block_duration) {
    auto head = read_block_head(bytes);
    if (!head) return std::unexpected(std::move(head.error()));
    const MkvTrack* track = context.find(head->track_number);
    // A block for a track that is not listed is skipped rather than treated as an error.
    if (!track) return std::vector<Packet>{};

    const auto lacing = static_cast<Lacing>((head->flags >> 1) & 3);
    auto layout = frame_layout(bytes, size_t{head->number_len} + 3, lacing);
    if (!layout) return std::unexpected(std::move(layout.error()));

    // The default duration is divided by the time base numerator, with a numerator of 0 treated as
    // 1, and capped at the int64 maximum so the cast below stays non-negative.
    const uint64_t step = std::min<uint64_t>(track->default_duration / std::max<uint32_t>(context.time_base.num, 1),
                                             std::numeric_limits<int64_t>::max());
    FrameTiming timing;
    timing.first_ticks = block_ticks(cluster_timestamp, head->relative);
    timing.step_ticks = static_cast<int64_t>(step);
    // EBML-laced frames always take the default duration.
    const bool own_duration = block_duration && lacing != Lacing::Ebml;
    timing.duration_ticks = own_duration ? sat_int<int64_t>(*block_duration) : timing.step_ticks;
    // FromFlags reads bit 7 of the flags, the SimpleBlock key flag; in every other mode the
    // caller's choice decides.
    timing.key = key_mode == KeyMode::FromFlags ? (head->flags & 0x80) != 0 : key_mode == KeyMode::Key;
    return laced_packets(context, bytes, *layout, *track, timing);
}

MediaResult<std::vector<Packet>> parse_block_group(const BlockContext& context, std::span<const uint8_t> payload,
                                                   uint64_t cluster_timestamp) {
    auto children = read_children(payload);
    if (!children) return std::unexpected(std::move(children.error()));
    std::optional<uint64_t> duration;
    std::optional<std::span<const uint8_t>> block;
    // Any ReferenceBlock marks the block as a non-key frame; a block without one is a key frame.
    bool referenced = false;
    int64_t discard_padding = 0;
    for (const Child& c : *children) {
        switch (c.id) {
            case id::block: block = c.payload; break;
            case id::block_duration: duration = read_uint(c.payload); break;
            case id::reference_block: referenced = true; break;
            case id::discard_padding: discard_padding = read_sint(c.payload); break;
            default: break;
        }
    }
    // A group without a Block yields no packets.
    if (!block) return std::vector<Packet>{};
    auto packets =
        parse_block(context, *block, cluster_timestamp, referenced ? KeyMode::NonKey : KeyMode::Key, duration);
    if (packets && !packets->empty() && discard_padding > 0) {
        // No more can be trimmed than a frame of the track's default duration
        // lasts. A BlockDuration is no bound: muxers give the last block the
        // length that remains after the padding.
        Packet& last = packets->back();
        // Integer division turns the nanoseconds of DiscardPadding into microseconds: for example,
        // 6500000 becomes 6500.
        last.trim_end = discard_padding / 1000;
        // Example: without a BlockDuration, a 30000-microsecond trim on a 20000-microsecond frame
        // becomes 20000.
        if (!duration && last.duration > 0) last.trim_end = std::min(last.trim_end, last.duration);
    }
    return packets;
}

}  // namespace slx::mkv
