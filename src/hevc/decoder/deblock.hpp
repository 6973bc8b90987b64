#pragma once

// The deblocking filter over a reconstructed picture, a CTB row at a time.

#include <cstdint>
#include <vector>

#include "hevc/decoder/pic_context.hpp"
#include "hevc/decoder/picture.hpp"

namespace slx::hevc::hevc_deblock {

// The boundary strength of every 4x4 block's left edge (vertical) and top
// edge (horizontal), 0 where the edge is not filtered.
struct PictureStrengths {
    std::vector<uint8_t> vertical;
    std::vector<uint8_t> horizontal;
};

PictureStrengths picture_strengths(const HevcPicContext& pic, const HevcPps& pps);

// Deblocks one CTB row in place, its vertical edges and then its horizontal
// ones, after the rows above it. Row by row from the top this gives what
// filtering all vertical edges and then all horizontal ones gives: the
// horizontal edges on a row's top change only the three rows above, whose
// vertical edges are done, and no edge of a row changes the rows below it.
void filter_ctb_row(const HevcPicContext& pic, const HevcPps& pps, unsigned bit_depth,
                    const PictureStrengths& strengths, uint32_t ctb_y, HevcPicture& picture);

}  // namespace slx::hevc::hevc_deblock
