/*
 * BitWriter packs bits, most significant first, into a growing byte vector, and the flag,
 * Exp-Golomb, string and alignment writers all go through u(). The h264w functions use it to lay
 * out SPS, PPS and slice-header syntax. They then escape an RBSP, add a NAL header, and wrap NAL
 * units in length-prefixed packets or an avcC record.
 */
#include "testing/h264_writer.hpp"

namespace slx::test {

// Writes the low n bits of value, highest first; a new zero byte is appended whenever the bit
// count sits on a byte boundary, and n of 0 writes nothing.
BitWriter& BitWriter::u(unsigned n, uint64_t value) {
    for (unsigned i = n; i-- > 0;) {
        if (bits_ % 8 == 0) data_.push_back(0);
        if ((value >> i) & 1) data_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
        ++bits_;
    }
    return *this;
}

// Exp-Golomb: length is floor(log2(value+1)), written as that many zeros and then value+1 in
// length+1 bits; value 3 gives v 4, length 2 and the bits 00100.
BitWriter& BitWriter::ue(uint64_t value) {
    const uint64_t v = value + 1;
    unsigned length = 0;
    while ((v >> length) > 1) ++length;
    u(length, 0);
    return u(length + 1, v);
}

// Maps a positive k to 2k-1 and a zero or negative k to -2k before ue, so -2 becomes 4 and is
// written 00101.
BitWriter& BitWriter::se(int64_t value) {
    return ue(value > 0 ? static_cast<uint64_t>(2 * value - 1) : static_cast<uint64_t>(-2 * value));
}

BitWriter& BitWriter::bits(const char* text) {
    for (; *text; ++text) u(1, *text == '1');
    return *this;
}

BitWriter& BitWriter::trailing() {
    u(1, 1);
    return align();
}

BitWriter& BitWriter::align() {
    while (bits_ % 8 != 0) u(1, 0);
    return *this;
}

BitWriter& BitWriter::bytes(std::span<const uint8_t> data) {
    for (uint8_t b : data) u(8, b);
    return *this;
}

namespace h264w {

// After two zero bytes, a byte of 0 to 3 gets a 0x03 put before it and the zero run starts over:
// 00 00 01 becomes 00 00 03 01.
std::vector<uint8_t> escape(std::span<const uint8_t> rbsp) {
    std::vector<uint8_t> out;
    unsigned zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

std::vector<uint8_t> nal(unsigned nal_ref_idc, unsigned type, std::span<const uint8_t> rbsp) {
    std::vector<uint8_t> out{static_cast<uint8_t>(nal_ref_idc << 5 | type)};
    const auto escaped = escape(rbsp);
    out.insert(out.end(), escaped.begin(), escaped.end());
    return out;
}

std::vector<uint8_t> packet(const std::vector<std::vector<uint8_t>>& nals, size_t size) {
    std::vector<uint8_t> out;
    for (const auto& n : nals) {
        for (size_t i = size; i-- > 0;) out.push_back(static_cast<uint8_t>(n.size() >> (8 * i)));
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

std::vector<uint8_t> avcc(const std::vector<std::vector<uint8_t>>& sps, const std::vector<std::vector<uint8_t>>& pps,
                          size_t length_size) {
    // The first four header bytes are fixed rather than read from the given SPS. The fifth holds
    // length_size minus one in its low two bits (4 gives 0xFF), and the sixth holds the SPS count
    // in its low five bits.
    std::vector<uint8_t> out{
        1, 66, 0, 30, static_cast<uint8_t>(0xFC | (length_size - 1)), static_cast<uint8_t>(0xE0 | sps.size())};
    const auto add = [&](const std::vector<uint8_t>& unit) {
        out.push_back(static_cast<uint8_t>(unit.size() >> 8));
        out.push_back(static_cast<uint8_t>(unit.size()));
        out.insert(out.end(), unit.begin(), unit.end());
    };
    for (const auto& s : sps) add(s);
    out.push_back(static_cast<uint8_t>(pps.size()));
    for (const auto& p : pps) add(p);
    return out;
}

std::vector<uint8_t> sps_rbsp(const SpsFields& f) {
    BitWriter w;
    w.u(8, f.profile_idc).u(8, f.constraint_flags).u(8, f.level_idc).ue(f.id);
    // Only these profiles carry the chroma format and bit depths. Chroma format 3 adds a false
    // separate-plane flag, and the two false flags after the depths leave out transform bypass and
    // scaling matrices.
    if (f.profile_idc == 100 || f.profile_idc == 110 || f.profile_idc == 122 || f.profile_idc == 244) {
        w.ue(f.chroma_format_idc);
        if (f.chroma_format_idc == 3) w.flag(false);
        w.ue(f.bit_depth_luma_minus8).ue(f.bit_depth_chroma_minus8).flag(false).flag(false);
    }
    w.ue(f.log2_max_frame_num_minus4).ue(f.pic_order_cnt_type);
    if (f.pic_order_cnt_type == 0) w.ue(f.log2_max_pic_order_cnt_lsb_minus4);
    w.ue(f.max_num_ref_frames).flag(false).ue(f.width_mbs - 1).ue(f.height_map_units - 1).flag(f.frame_mbs_only);
    if (!f.frame_mbs_only) w.flag(f.mbaff);
    w.flag(true).flag(f.cropping);
    if (f.cropping)
        for (unsigned c : f.crop) w.ue(c);
    w.flag(false).trailing();
    return w.data();
}

std::vector<uint8_t> pps_rbsp(const PpsFields& f) {
    BitWriter w;
    w.ue(f.id).ue(f.sps_id).flag(f.cabac).flag(false).ue(f.num_slice_groups_minus1);
    if (f.num_slice_groups_minus1 > 0) return w.ue(0).trailing().data();
    w.ue(0).ue(0).flag(false).u(2, 0).se(f.pic_init_qp_minus26).se(0).se(f.chroma_qp_index_offset);
    w.flag(f.deblocking_control).flag(f.constrained_intra_pred).flag(false).trailing();
    return w.data();
}

std::vector<uint8_t> avcc_of(const SpsFields& sps, const PpsFields& pps) {
    return avcc({nal(3, 7, sps_rbsp(sps))}, {nal(3, 8, pps_rbsp(pps))});
}

size_t frame_macroblocks(const SpsFields& f) {
    // Without frames only, the height is counted in map units of field pairs, so a 2x2 SPS gives 8
    // macroblocks.
    return size_t{f.width_mbs} * f.height_map_units * (f.frame_mbs_only ? 1 : 2);
}

BitWriter slice_header(const SliceFields& f) {
    BitWriter w;
    w.ue(f.first_mb).ue(f.slice_type).ue(f.pps_id).u(f.log2_max_frame_num, f.frame_num);
    if (f.idr) w.ue(f.idr_pic_id);
    if (f.nal_ref_idc != 0) {
        if (f.idr) w.flag(false).flag(false);
        else w.flag(false);
    }
    w.se(f.qp_delta).ue(f.disable_deblocking);
    if (f.disable_deblocking != 1) w.se(0).se(0);
    return w;
}

void grey_macroblocks(BitWriter& w, size_t count) {
    // mb_type 3 (Intra_16x16 DC, no coded blocks), chroma DC, mb_qp_delta 0,
    // and a luma DC block without coefficients.
    for (size_t i = 0; i < count; ++i) w.ue(3).ue(0).se(0).bits("1");
}

void pcm_macroblock(BitWriter& w, uint8_t value) {
    w.ue(25).align();
    for (int i = 0; i < 384; ++i) w.u(8, value);
}

}  // namespace h264w
}  // namespace slx::test
