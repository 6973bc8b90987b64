#pragma once

// The deblocking filter over a whole reconstructed picture.

#include <cstdint>
#include <vector>

#include "hevc/decoder/pic_context.hpp"
#include "hevc/decoder/picture.hpp"

namespace slx::hevc::hevc_deblock {

// The boundary strength of every 4x4 block's left edge (vertical) or top
// edge (horizontal), 0 where the edge is not filtered.
std::vector<uint8_t> edge_strengths(const HevcPicContext& pic, const HevcPps& pps, bool vertical);

// Deblocks the picture in place: all vertical edges, then all horizontal ones.
void filter_picture(const HevcPicContext& pic, const HevcPps& pps, unsigned bit_depth, HevcPicture& picture);

}  // namespace slx::hevc::hevc_deblock
