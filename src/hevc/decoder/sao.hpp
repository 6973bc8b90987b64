#pragma once

// Sample adaptive offset: the syntax of each CTB and the filter over the
// deblocked picture.

#include <cstdint>

namespace slx::hevc {

struct CtuContext;
struct HevcPicContext;
struct HevcPicture;
struct HevcPps;
struct HevcSps;

enum class SaoType : uint8_t { None = 0, Band = 1, Edge = 2 };

// One CTB's offsets per component (Y, Cb, Cr); Cr shares Cb's type and class.
struct SaoParams {
    // Signed as applied: edge offsets are [+a0, +a1, -a2, -a3].
    int16_t offsets[3][4] = {};
    SaoType type[3] = {};
    uint8_t band_position[3] = {};
    uint8_t eo_class[3] = {};
};

namespace hevc_sao {

// Reads the SAO syntax of the CTB at raster address rs into ctx.pic->sao[rs].
void parse_ctb(CtuContext& ctx, uint32_t ctb_x, uint32_t ctb_y, uint32_t rs);

// Filters one CTB row in place by its CTBs' parameters, once the rows it
// reads are deblocked: its own and the first row below it. Rows go from
// the top, each after the one above it.
void apply_ctb_row(HevcPicContext& pic, const HevcSps& sps, const HevcPps& pps, uint32_t ctb_y, HevcPicture& picture);

}  // namespace hevc_sao
}  // namespace slx::hevc
