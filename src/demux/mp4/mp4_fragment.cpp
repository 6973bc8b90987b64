/*
 * Builds sample-index entries from the boxes of a fragmented MP4. read_mvex first collects
 * per-track trex defaults. parse_moof then splits a moof payload, and for each traf read_traf
 * finds the SampleIndex whose track id matches, layers the tfhd fields over the trex defaults and
 * sets the starting decode time. It then hands each trun, in box order, to read_trun, which
 * appends one SampleEntry per sample. A TrafState carries the data position and decode time from
 * one run to the next within a traf, and one file_room count is decremented by every run of the
 * moof.
 */
#include "demux/mp4/mp4_fragment.hpp"

#include <algorithm>

#include "core/arith.hpp"
#include "core/byte_cursor.hpp"

namespace slx::mp4 {

namespace {

// Sample-flags bit for a non-sync sample; a sample whose flags have it clear is recorded as a key
// frame.
constexpr uint32_t sample_is_non_sync = 0x10000;
// A run without per-sample fields can claim a large count that costs no bytes, so at most this
// many slots are reserved ahead and push_back grows the rest.
constexpr size_t max_trun_reserve = 1024 * 1024;

// Values used when a run carries no field of its own: zero unless trex or tfhd supply them.
struct FragmentDefaults {
    uint32_t duration = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
};

// The low 24 bits of a full box's first word, read by the caller.
uint32_t box_flags(uint32_t first_word) { return first_word & 0xFFFFFF; }

// Room for `extra` more samples, growing geometrically so that many small
// runs do not copy the list again each time.
void reserve_room(std::vector<SampleEntry>& samples, size_t extra) {
    const size_t wanted = samples.size() + extra;
    // Example: with size and capacity 100 and 10 more wanted, this reserves max(110, min(200,
    // max_track_samples)), so 200 when the limit allows.
    if (wanted > samples.capacity())
        samples.reserve(std::max(wanted, std::min(samples.capacity() * 2, max_track_samples)));
}

// Moves a position by a signed delta, clamping at 0 and at the top of uint64_t instead of
// wrapping; base 50000 with delta -10 gives 49990.
uint64_t offset_by(uint64_t base, int64_t delta) {
    if (delta >= 0) return sat_add(base, static_cast<uint64_t>(delta));
    return sat_sub(base, static_cast<uint64_t>(-delta));
}

// Reads the optional fields of a "tfhd" after its track id into the defaults;
// answers the base data offset.
MediaResult<uint64_t> read_tfhd_fields(ByteCursor& cursor, uint32_t flags, uint64_t moof_offset,
                                       FragmentDefaults& defaults) {
    // Without flag 0x1 the data base is the start of the enclosing moof box.
    uint64_t base = moof_offset;
    if (flags & 0x1) {
        auto v = cursor.read_u64();
        if (!v) return std::unexpected(v.error());
        base = *v;
    }
    if (flags & 0x2) {  // sample description index
        if (auto s = cursor.skip(4); !s) return std::unexpected(s.error());
    }
    // Flags 0x8, 0x10 and 0x20 override the default duration, size and flags in this order, the
    // order the fields are read; a clear bit keeps the trex value.
    for (const auto& [bit, field] :
         {std::pair{0x8u, &defaults.duration}, std::pair{0x10u, &defaults.size}, std::pair{0x20u, &defaults.flags}}) {
        if (!(flags & bit)) continue;
        auto v = cursor.read_u32();
        if (!v) return std::unexpected(v.error());
        *field = *v;
    }
    return base;
}

// Version 1 stores a 64-bit time, any other version 32 bits; sat_int converts the result to
// int64_t.
MediaResult<int64_t> read_tfdt(const ChildBox& tfdt) {
    ByteCursor cursor(tfdt.payload);
    auto version = read_full_box_version(cursor);
    if (!version) return std::unexpected(version.error());
    auto time = read_versioned_u64(cursor, *version == 1);
    if (!time) return std::unexpected(time.error());
    return sat_int<int64_t>(*time);
}

// Running state of one traf: position is where the next sample's data starts and decode_time is
// its dts. Both persist across the traf's runs, so a run without a data offset follows on from the
// previous one.
struct TrafState {
    SampleIndex& index;
    FragmentDefaults defaults;
    uint64_t base = 0;
    uint64_t position = 0;
    int64_t decode_time = 0;
};

MediaResult<void> read_trun(const ChildBox& trun, TrafState& traf, size_t& file_room) {
    ByteCursor cursor(trun.payload);
    auto first = cursor.read_u32();
    if (!first) return std::unexpected(first.error());
    auto count = cursor.read_u32();
    if (!count) return std::unexpected(count.error());
    const uint32_t flags = box_flags(*first);
    if (flags & 0x1) {
        auto data_offset = cursor.read_u32();
        if (!data_offset) return std::unexpected(data_offset.error());
        // The data offset is a signed 32-bit value relative to the base, so 0xFFFFFFF6 means 10
        // bytes before it.
        traf.position = offset_by(traf.base, static_cast<int32_t>(*data_offset));
    }
    // Flag 0x4 gives flags for the first sample only; they apply when the run has no per-sample
    // flags.
    std::optional<uint32_t> first_flags;
    if (flags & 0x4) {
        auto v = cursor.read_u32();
        if (!v) return std::unexpected(v.error());
        first_flags = *v;
    }
    const bool has_duration = flags & 0x100, has_size = flags & 0x200, has_flags = flags & 0x400,
               has_offset = flags & 0x800;
    const size_t fields = size_t{has_duration} + has_size + has_flags + has_offset;
    // Each present per-sample field is four bytes. Checking the count against remaining/(4*fields)
    // before the loop is what lets the loop dereference its reads without checking them. For
    // example, two fields with 12 bytes left allow one sample, so a count of 2 fails.
    if (fields != 0 && cursor.remaining() / (4 * fields) < *count) return fail_eof();

    auto& samples = traf.index.samples;
    // The track and file limits are checked before anything is appended, so a run that fails
    // leaves the index unchanged.
    if (*count > max_track_samples || samples.size() + *count > max_track_samples) return too_many_samples();
    if (*count > file_room) return too_many_file_samples();
    reserve_room(samples, std::min<size_t>(*count, max_trun_reserve));

    for (uint32_t i = 0; i < *count; ++i) {
        SampleEntry s;
        s.duration = has_duration ? *cursor.read_u32() : traf.defaults.duration;
        s.size = has_size ? *cursor.read_u32() : traf.defaults.size;
        const uint32_t sample_flags = has_flags                 ? *cursor.read_u32()
                                      : (i == 0 && first_flags) ? *first_flags
                                                                : traf.defaults.flags;
        // Composition offsets are read as signed, so 0xFFFFFFFE becomes -2.
        s.composition_offset = has_offset ? static_cast<int32_t>(*cursor.read_u32()) : 0;
        s.key = (sample_flags & sample_is_non_sync) ? 0 : 1;
        s.offset = traf.position;
        s.dts = traf.decode_time;
        samples.push_back(s);
        // Position and decode time saturate, so a huge default size or duration pins them at the
        // maximum instead of wrapping.
        traf.position = sat_add<uint64_t>(traf.position, s.size);
        traf.decode_time = sat_add<int64_t>(traf.decode_time, s.duration);
    }
    // count was checked not to exceed file_room, so this cannot go below zero.
    file_room -= *count;
    return {};
}

MediaResult<void> read_traf(std::span<const uint8_t> payload, uint64_t moof_offset, std::span<SampleIndex> indexes,
                            std::span<const TrexDefaults> trex, size_t& file_room) {
    auto children = split_boxes(payload);
    if (!children) return std::unexpected(children.error());
    const ChildBox* tfhd = find_child(*children, fourcc("tfhd"));
    if (!tfhd) return fail_invalid("traf without tfhd");
    ByteCursor cursor(tfhd->payload);
    if (cursor.remaining() < 8) return fail_eof();
    // The eight-byte check above covers the flags word and the track id read here.
    const uint32_t flags = box_flags(*cursor.read_u32());
    const uint32_t track_id = *cursor.read_u32();

    auto index =
        std::find_if(indexes.begin(), indexes.end(), [&](const SampleIndex& i) { return i.track_id == track_id; });
    // A traf for a track with no index is skipped without error.
    if (index == indexes.end()) return {};
    FragmentDefaults defaults;
    auto found = std::find_if(trex.begin(), trex.end(), [&](const TrexDefaults& t) { return t.track_id == track_id; });
    // The tfhd fields read next override these trex defaults.
    if (found != trex.end()) defaults = {found->duration, found->size, found->flags};
    auto base = read_tfhd_fields(cursor, flags, moof_offset, defaults);
    if (!base) return std::unexpected(base.error());

    TrafState traf{*index, defaults, *base, *base, 0};
    // The decode time comes from tfdt when present. Otherwise it continues from the end of the
    // track's last sample (dts plus duration), and otherwise it stays 0.
    if (const ChildBox* tfdt = find_child(*children, fourcc("tfdt"))) {
        auto time = read_tfdt(*tfdt);
        if (!time) return std::unexpected(time.error());
        traf.decode_time = *time;
    } else if (!index->samples.empty()) {
        const SampleEntry& last = index->samples.back();
        traf.decode_time = sat_add<int64_t>(last.dts, last.duration);
    }
    // Runs are read in box order, and the first failure ends the traf and is returned.
    for (const auto& child : *children) {
        if (child.type != fourcc("trun")) continue;
        if (auto done = read_trun(child, traf, file_room); !done) return done;
    }
    return {};
}

}  // namespace

// Only trex children are read. Each needs 24 bytes (version and flags, track id, a skipped
// description index, then default duration, size and flags), so the reads after the size check all
// succeed.
MediaResult<void> read_mvex(std::span<const ChildBox> mvex, std::vector<TrexDefaults>& trex) {
    for (const auto& child : mvex) {
        if (child.type != fourcc("trex")) continue;
        ByteCursor cursor(child.payload);
        if (cursor.remaining() < 24) return fail_eof();
        (void)cursor.skip(4);
        TrexDefaults d;
        d.track_id = *cursor.read_u32();
        (void)cursor.skip(4);  // default sample description index
        d.duration = *cursor.read_u32();
        d.size = *cursor.read_u32();
        d.flags = *cursor.read_u32();
        trex.push_back(d);
    }
    return {};
}

// file_room is a copy that read_traf decrements by reference, so the limit spans every traf of
// this moof but the caller's count is not updated.
MediaResult<void> parse_moof(std::span<const uint8_t> payload, uint64_t moof_offset, std::span<SampleIndex> indexes,
                             std::span<const TrexDefaults> trex, size_t file_room) {
    auto children = split_boxes(payload);
    if (!children) return std::unexpected(children.error());
    for (const auto& child : *children) {
        if (child.type != fourcc("traf")) continue;
        if (auto done = read_traf(child.payload, moof_offset, indexes, trex, file_room); !done) return done;
    }
    return {};
}

}  // namespace slx::mp4
