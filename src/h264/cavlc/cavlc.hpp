#pragma once

// CAVLC: the variable-length code tables and their lookup, residual blocks,
// the coded_block_pattern mapping and mb_qp_delta.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "h264/rbsp.hpp"
#include "h264/records.hpp"

namespace slx::h264 {

struct VlcTable {
    struct Entry {
        uint16_t code;  // right-aligned in length bits
        uint8_t length;
        uint8_t symbol;
    };
    std::vector<Entry> entries;
    // By the next 8 bits: length · 256 + symbol of the code of at most 8 bits
    // that prefixes them, or 0.
    std::array<uint16_t, 256> fast{};
};

namespace cavlc {

// coeff_token tables: 0 for nC 0..1, 1 for 2..3, 2 for 4..7, 3 for 8 and
// more, 4 for chroma DC (nC -1). Symbol TotalCoeff · 4 + TrailingOnes.
const VlcTable& coeff_token_table(int index);
// total_zeros of 4x4 blocks for TotalCoeff 1..15, of chroma DC for 1..3.
const VlcTable& total_zeros_table(int total_coeff);
const VlcTable& chroma_dc_total_zeros_table(int total_coeff);
// run_before for zerosLeft 1..6 and above.
const VlcTable& run_before_table(int zeros_left);

// The coded_block_pattern of a codeNum 0..47 (4:2:0).
uint8_t cbp_intra(uint32_t code_num);
uint8_t cbp_inter(uint32_t code_num);

H264Result<uint8_t> read_vlc(const VlcTable& table, RbspReader& r);

// residual_block_cavlc(): the levels of the block by coefficient index
// (0..max_num_coeff-1); returns TotalCoeff.
H264Result<int> residual_block(RbspReader& r, int nc, int max_num_coeff, std::span<int32_t> levels);

// Block categories as ctxBlockCat numbers them.
enum BlockCategory : int { LumaDc = 0, LumaAc = 1, Luma4x4 = 2, ChromaDc = 3, ChromaAc = 4 };
// Derives nC from the neighbours, then reads the block. index: luma raster
// position x + 4y; chroma AC 4·iCbCr + k.
H264Result<int> residual_block_at(RbspReader& r, SliceContext& ctx, int category, int index, int max_num_coeff,
                                  std::span<int32_t> levels);

}  // namespace cavlc

namespace mb {

// Reads mb_qp_delta and moves the context's qp.
H264Result<void> read_mb_qp_delta(SliceContext& ctx, RbspReader& r);
// residual() of a macroblock: reads, scales and books every coded block.
H264Result<void> decode_cavlc_residual(SliceContext& ctx, RbspReader& r, bool intra, uint8_t cbp, bool transform_8x8,
                                       bool intra_16x16);

}  // namespace mb
}  // namespace slx::h264
