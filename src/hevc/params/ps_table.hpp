#pragma once

// The parameter sets a decoder has seen, by id: 16 SPS and 64 PPS slots.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/error.hpp"
#include "hevc/params/pps.hpp"
#include "hevc/params/slice_header.hpp"
#include "hevc/params/sps.hpp"

namespace slx::hevc {

class ParameterSetTable {
public:
    // Parses an SPS or PPS NAL unit into the slot of its id, replacing what
    // was there; other units are ignored. A parse error keeps the slot.
    MediaResult<void> store(std::span<const uint8_t> nal);
    // Copies of the PPS of that id and of the SPS it names, if both exist.
    std::optional<ParameterSets> lookup(uint32_t pps_id) const;
    const std::optional<HevcSps>& sps(uint8_t id) const { return sps_[id & 15]; }
    const std::optional<HevcPps>& pps(uint8_t id) const { return pps_[id & 63]; }

private:
    std::array<std::optional<HevcSps>, 16> sps_;
    std::array<std::optional<HevcPps>, 64> pps_;
};

}  // namespace slx::hevc
