#pragma once

// A bit writer for crafted H.264 streams: descriptors, trailing bits,
// emulation prevention, NAL headers, length prefixes and avcC records, and
// small parameter sets and intra slices built with them.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

#include "h264/error.hpp"

namespace slx::test {

class BitWriter {
public:
    BitWriter& u(unsigned n, uint64_t value);
    BitWriter& flag(bool v) { return u(1, v ? 1 : 0); }
    BitWriter& ue(uint64_t value);
    BitWriter& se(int64_t value);
    // A string of '0' and '1'.
    BitWriter& bits(const char* text);
    // rbsp_trailing_bits(): a 1, then zeros to the byte boundary.
    BitWriter& trailing();
    // Zeros to the byte boundary.
    BitWriter& align();
    BitWriter& bytes(std::span<const uint8_t> data);
    size_t bit_count() const { return bits_; }
    const std::vector<uint8_t>& data() const { return data_; }

private:
    std::vector<uint8_t> data_;
    size_t bits_ = 0;
};

namespace h264w {

// Inserts emulation prevention bytes into an RBSP.
std::vector<uint8_t> escape(std::span<const uint8_t> rbsp);
// A NAL unit: header byte, then the escaped RBSP.
std::vector<uint8_t> nal(unsigned nal_ref_idc, unsigned type, std::span<const uint8_t> rbsp);
// NAL units with big-endian length prefixes of `size` bytes.
std::vector<uint8_t> packet(const std::vector<std::vector<uint8_t>>& nals, size_t size = 4);
std::vector<uint8_t> avcc(const std::vector<std::vector<uint8_t>>& sps, const std::vector<std::vector<uint8_t>>& pps,
                          size_t length_size = 4);

struct SpsFields {
    uint8_t profile_idc = 66;
    uint8_t constraint_flags = 0;
    uint8_t level_idc = 30;
    unsigned id = 0;
    unsigned chroma_format_idc = 1;  // written for High profiles
    unsigned bit_depth_luma_minus8 = 0, bit_depth_chroma_minus8 = 0;
    unsigned log2_max_frame_num_minus4 = 0;
    unsigned pic_order_cnt_type = 2;
    unsigned log2_max_pic_order_cnt_lsb_minus4 = 0;
    unsigned max_num_ref_frames = 1;
    unsigned width_mbs = 2, height_map_units = 2;
    bool frame_mbs_only = true;
    bool mbaff = false;
    bool cropping = false;
    unsigned crop[4] = {0, 0, 0, 0};
};
std::vector<uint8_t> sps_rbsp(const SpsFields& f);

struct PpsFields {
    unsigned id = 0, sps_id = 0;
    bool cabac = false;
    unsigned num_slice_groups_minus1 = 0;
    int pic_init_qp_minus26 = 0;
    int chroma_qp_index_offset = 0;
    bool deblocking_control = true;
    bool constrained_intra_pred = false;
};
std::vector<uint8_t> pps_rbsp(const PpsFields& f);
// The avcC record holding one SPS and one PPS.
std::vector<uint8_t> avcc_of(const SpsFields& sps, const PpsFields& pps);
// The macroblocks of a frame (both fields when it is not frames only).
size_t frame_macroblocks(const SpsFields& f);

struct SliceFields {
    unsigned first_mb = 0;
    unsigned slice_type = 7;  // I, fixed
    unsigned pps_id = 0;
    unsigned frame_num = 0;
    unsigned log2_max_frame_num = 4;
    bool idr = true;
    unsigned idr_pic_id = 0;
    unsigned nal_ref_idc = 3;
    int qp_delta = 0;
    unsigned disable_deblocking = 1;
};
// The header of an I slice for the SPS and PPS above (POC type 2).
BitWriter slice_header(const SliceFields& f);
// Appends `count` Intra_16x16 DC macroblocks without coefficients.
void grey_macroblocks(BitWriter& w, size_t count);
// Appends one I_PCM macroblock whose samples are all `value`.
void pcm_macroblock(BitWriter& w, uint8_t value);

}  // namespace h264w
}  // namespace slx::test

namespace slx::h264 {
// The error of a result, or a marker error when it holds a value.
template <class T>
H264Error error_of(const std::expected<T, H264Error>& r) {
    return r ? H264Error::invalid("(no error)") : r.error();
}
// How test failures show a decoder error.
inline void PrintTo(const H264Error& e, std::ostream* os) {
    *os << static_cast<int>(e.kind()) << " \"" << e.message() << '"';
}
}  // namespace slx::h264
