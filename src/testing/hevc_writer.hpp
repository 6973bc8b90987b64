#pragma once

// Crafted HEVC streams for tests: NAL headers, hvcC records, small
// parameter sets and slice headers written with the bit writer of
// h264_writer (descriptors, trailing bits, emulation prevention and length
// prefixes are the same), and an arithmetic encoder for slice data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/media_types.hpp"
#include "hevc/params/slice_header.hpp"
#include "testing/h264_writer.hpp"

namespace slx::test::hevcw {

// A NAL unit: the 2-byte header (layer 0), then the escaped RBSP.
std::vector<uint8_t> nal(unsigned type, std::span<const uint8_t> rbsp, unsigned temporal_id_plus1 = 1);
std::vector<uint8_t> hvcc(const std::vector<std::vector<uint8_t>>& nals, size_t length_size = 4);

struct SpsFields {
    unsigned profile_idc = 1;
    unsigned compatibility = 0;  // the 32 general_profile_compatibility flags, flag 0 first
    unsigned max_sub_layers_minus1 = 0;
    unsigned id = 0;
    unsigned chroma_format_idc = 1;
    unsigned width = 64, height = 64;
    bool window = false;
    unsigned window_offsets[4] = {0, 0, 0, 0};  // coded (halved) left, right, top, bottom
    unsigned bit_depth_luma_minus8 = 0, bit_depth_chroma_minus8 = 0;
    unsigned log2_max_poc_lsb_minus4 = 4;
    unsigned max_dec_pic_buffering_minus1 = 0, max_num_reorder = 0, max_latency_plus1 = 0;
    unsigned log2_min_cb_minus3 = 0, log2_diff_max_min_cb = 1;
    unsigned log2_min_tb_minus2 = 0, log2_diff_max_min_tb = 2;
    unsigned depth_inter = 0, depth_intra = 0;
    bool scaling_list = false;
    bool amp = false, sao = false;
    bool pcm = false;
    unsigned pcm_depth_luma_minus1 = 7, pcm_depth_chroma_minus1 = 7;
    unsigned pcm_log2_min_minus3 = 0, pcm_log2_diff = 0;
    bool pcm_loop_filter_disabled = true;
    // Written as the SPS's short-term sets without prediction.
    std::vector<std::vector<int>> st_rps;  // deltas, negative then positive, all used
    bool temporal_mvp = false, strong_smoothing = false;
    bool vui = false;
    unsigned matrix_coeffs = 2;
    bool full_range = false;
    bool range_extension = false;
    unsigned range_tools = 0;
};
std::vector<uint8_t> sps_rbsp(const SpsFields& f);
// Puts an SPS with a range extension coding tool (profile 4) in front of a
// packet of 4-byte lengths: the software decoder refuses the stream there.
void prepend_range_extension_sps(Packet& packet);

// A video parameter set of one layer and one sub-layer, for streams that
// other decoders read too.
std::vector<uint8_t> vps_rbsp(unsigned profile_idc);

struct PpsFields {
    unsigned id = 0, sps_id = 0;
    bool dependent_slices = false;
    bool sign_hiding = false;
    int init_qp_minus26 = 0;
    bool constrained_intra = false;
    bool transform_skip = false;
    bool cu_qp_delta = false;
    unsigned diff_cu_qp_delta_depth = 0;
    int cb_qp_offset = 0, cr_qp_offset = 0;
    bool slice_chroma_qp_offsets = false;
    bool transquant_bypass = false;
    bool tiles = false;
    unsigned tile_columns_minus1 = 0, tile_rows_minus1 = 0;
    bool uniform = true;
    std::vector<unsigned> column_widths_minus1, row_heights_minus1;
    bool loop_filter_across_tiles = false;
    bool entropy_sync = false;
    bool deblocking_disabled = true;  // written with the deblocking control
    unsigned log2_parallel_merge_level_minus2 = 0;
};
std::vector<uint8_t> pps_rbsp(const PpsFields& f);

struct SliceFields {
    unsigned nal_type = 19;  // IDR_W_RADL
    bool first = true;
    unsigned pps_id = 0;
    unsigned address = 0;
    unsigned address_bits = 0;
    bool dependent_slices = false;  // the PPS's dependent_slice_segments_enabled_flag
    bool dependent = false;
    unsigned slice_type = 2;
    unsigned poc_lsb = 0;
    unsigned poc_lsb_bits = 8;
    // The slice's own short-term set: POC deltas, negative ones first and
    // decreasing, then positive ones increasing, all used by the picture.
    std::vector<int> st_rps;
    int qp_delta = 0;
    bool entry_point_count = false;      // num_entry_point_offsets, for tiles or wavefronts
    std::vector<uint32_t> entry_points;  // each offset (at least 1) in 16 bits
};
// The header of an intra slice for the PPS above, byte_alignment() included.
BitWriter slice_header(const SliceFields& f);

// Parsed records written back as RBSPs (one sub-layer, no VUI, scaling
// lists as the defaults, no prediction weights), so that a test can change a
// field of a real stream's parameter sets and slice headers.
std::vector<uint8_t> write_sps(const hevc::HevcSps& sps);
std::vector<uint8_t> write_pps(const hevc::HevcPps& pps);
// A PPS NAL unit parsed, changed by `edit` and written back.
std::vector<uint8_t> rewrite_pps(std::span<const uint8_t> pps_nal, const std::function<void(hevc::HevcPps&)>& edit);
// The slice segment header up to and including byte_alignment().
BitWriter write_slice_header(const hevc::HevcSliceHeader& header, const hevc::HevcSps& sps, const hevc::HevcPps& pps);

// The arithmetic encoder of H.265 9.3.4 with its own context states, for
// writing slice data that the decoder reads back.
class CabacWriter {
public:
    explicit CabacWriter(int slice_qp);
    void decision(int context, unsigned bin);
    void bypass(unsigned bin);
    void bypass_bits(unsigned n, uint32_t value);
    void terminate(unsigned bin);
    // Ends the data after a terminate bin of 1 (rbsp_slice_segment_trailing_bits included).
    std::vector<uint8_t> finish();
    // After pcm_flag: flushes the engine and continues with raw bytes.
    void pcm_start();
    BitWriter& raw() { return raw_; }
    void pcm_end();
    // The context states, to carry them from one substream to another.
    std::array<uint8_t, 167> contexts() const;
    void set_contexts(const std::array<uint8_t, 167>& states);

private:
    void put_bit(unsigned bit);
    void renormalise();
    uint8_t states_[167];
    uint32_t low_ = 0;
    uint32_t range_ = 510;
    unsigned outstanding_ = 0;
    bool first_bit_ = true;
    BitWriter raw_;
};

// The bins of one 16x16 intra CU without residual in DC mode, its transform
// tree not split, in a CTB with no neighbours (the candidates are planar, DC
// and 26: DC at mpm_idx 1). The CTB's end is the caller's.
void grey_cu(CabacWriter& c);

}  // namespace slx::test::hevcw
