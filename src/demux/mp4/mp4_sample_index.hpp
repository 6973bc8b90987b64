#pragma once

// The flat per-track list of samples an MP4 file describes, in table order and
// then fragment order, with the list of key samples for seeking.

#include <cstdint>
#include <span>
#include <vector>

#include "core/arith.hpp"
#include "core/error.hpp"
#include "core/time.hpp"
#include "demux/mp4/mp4_box.hpp"

namespace slx::mp4 {

// Samples one track may hold, from the tables and all fragments together.
inline constexpr size_t max_track_samples = 4 * 1024 * 1024;
// Samples all tracks of a file may hold together, so that many small tracks
// cannot add up to gigabytes of index.
inline constexpr size_t max_file_samples = 2 * max_track_samples;

struct SampleEntry {
    uint64_t offset = 0;
    int64_t dts = 0;  // media ticks, before the edit shift
    uint32_t size = 0;
    int32_t composition_offset = 0;
    uint32_t duration = 0;  // 0 when no table gave one
    uint8_t key = 1;
};

struct SampleIndex {
    std::vector<SampleEntry> samples;
    std::vector<uint64_t> keyframes;  // numbers of the key samples, increasing
    TimeBase time_base;
    int64_t edit_shift = 0;  // media ticks added to every decode and presentation time
    uint64_t next = 0;       // the next sample to deliver
    uint32_t track_id = 0;

    void rebuild_keyframes();

    // Times of a sample in media ticks and in microseconds.
    int64_t decode_ticks(const SampleEntry& s) const { return sat_add(s.dts, edit_shift); }
    int64_t pts_ticks(const SampleEntry& s) const { return sat_add(decode_ticks(s), int64_t{s.composition_offset}); }
    int64_t pts_micros(const SampleEntry& s) const { return time::to_micros(time_base, pts_ticks(s)); }
    // Where the last sample ends, edit shift included; 0 without samples.
    int64_t end_ticks() const;
    // The sum of all sample durations in media ticks.
    int64_t total_duration() const;
};

std::unexpected<MediaError> too_many_samples();
std::unexpected<MediaError> too_many_file_samples();

// Expands the sample tables of an "stbl" into samples. `file_room` is how
// many samples the file may still add.
MediaResult<std::vector<SampleEntry>> read_sample_tables(std::span<const ChildBox> stbl, size_t file_room);

// The total number of samples of all tracks.
size_t sample_total(std::span<const SampleIndex> indexes);

}  // namespace slx::mp4
