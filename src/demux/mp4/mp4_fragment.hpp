#pragma once

// Movie fragments: the per-track defaults of "mvex" and the samples that a
// "moof" box appends to the sample indexes.

#include <cstdint>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "demux/mp4/mp4_box.hpp"
#include "demux/mp4/mp4_sample_index.hpp"

namespace slx::mp4 {

struct TrexDefaults {
    uint32_t track_id = 0;
    uint32_t duration = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
};

// Appends the defaults of every "trex" in an "mvex" payload.
MediaResult<void> read_mvex(std::span<const ChildBox> mvex, std::vector<TrexDefaults>& trex);

// Appends the samples of a "moof" payload whose box starts at `moof_offset`;
// `file_room` is how many samples the file may still add. Key-frame lists
// are left for the caller to rebuild.
MediaResult<void> parse_moof(std::span<const uint8_t> payload, uint64_t moof_offset, std::span<SampleIndex> indexes,
                             std::span<const TrexDefaults> trex, size_t file_room);

}  // namespace slx::mp4
