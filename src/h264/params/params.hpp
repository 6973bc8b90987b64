#pragma once

// Parsing and storing sequence and picture parameter sets, and the size of
// the decoded picture buffer they imply.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "h264/params/scaling.hpp"
#include "h264/params/sps.hpp"

namespace slx::h264::h264_params {

H264Result<H264Sps> parse_sps(std::span<const uint8_t> rbsp);
H264Result<H264Pps> parse_pps(std::span<const uint8_t> rbsp, const SpsTable& sps_table);
void store_sps(SpsTable& table, H264Sps sps);
void store_pps(PpsTable& table, H264Pps pps);
H264Result<std::vector<ScalingListEntry>> parse_scaling_lists(RbspReader& r, size_t count);
// The DPB capacity in frames, 1..16.
size_t dpb_size(const H264Sps& sps);

}  // namespace slx::h264::h264_params
