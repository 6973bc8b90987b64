#include "testing/hevc_writer.hpp"

#include <algorithm>

#include "hevc/cabac/engine.hpp"
#include "hevc/tables.hpp"

namespace slx::test::hevcw {

std::vector<uint8_t> nal(unsigned type, std::span<const uint8_t> rbsp, unsigned temporal_id_plus1) {
    std::vector<uint8_t> out{static_cast<uint8_t>(type << 1), static_cast<uint8_t>(temporal_id_plus1)};
    const auto escaped = h264w::escape(rbsp);
    out.insert(out.end(), escaped.begin(), escaped.end());
    return out;
}

std::vector<uint8_t> hvcc(const std::vector<std::vector<uint8_t>>& nals, size_t length_size) {
    std::vector<uint8_t> out(23, 0);
    out[0] = 1;
    out[21] = static_cast<uint8_t>(0xFC | (length_size - 1));
    out[22] = static_cast<uint8_t>(nals.size());
    for (const auto& unit : nals) {
        out.push_back(static_cast<uint8_t>(0x80 | (unit.empty() ? 0 : unit[0] >> 1)));
        out.push_back(0);
        out.push_back(1);
        out.push_back(static_cast<uint8_t>(unit.size() >> 8));
        out.push_back(static_cast<uint8_t>(unit.size()));
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

std::vector<uint8_t> sps_rbsp(const SpsFields& f) {
    BitWriter w;
    w.u(4, 0).u(3, f.max_sub_layers_minus1).u(1, 1);
    w.u(2, 0).u(1, 0).u(5, f.profile_idc).u(32, f.compatibility).u(48, 0).u(8, 93);
    for (unsigned i = 0; i < f.max_sub_layers_minus1; ++i) w.u(2, 0);
    if (f.max_sub_layers_minus1 > 0)
        for (unsigned i = f.max_sub_layers_minus1; i < 8; ++i) w.u(2, 0);
    w.ue(f.id).ue(f.chroma_format_idc);
    if (f.chroma_format_idc == 3) w.flag(false);
    w.ue(f.width).ue(f.height).flag(f.window);
    if (f.window)
        for (unsigned offset : f.window_offsets) w.ue(offset);
    w.ue(f.bit_depth_luma_minus8).ue(f.bit_depth_chroma_minus8).ue(f.log2_max_poc_lsb_minus4);
    w.flag(false).ue(f.max_dec_pic_buffering_minus1).ue(f.max_num_reorder).ue(f.max_latency_plus1);
    w.ue(f.log2_min_cb_minus3).ue(f.log2_diff_max_min_cb).ue(f.log2_min_tb_minus2).ue(f.log2_diff_max_min_tb);
    w.ue(f.depth_inter).ue(f.depth_intra).flag(f.scaling_list);
    if (f.scaling_list) w.flag(false);
    w.flag(f.amp).flag(f.sao).flag(f.pcm);
    if (f.pcm) {
        w.u(4, f.pcm_depth_luma_minus1).u(4, f.pcm_depth_chroma_minus1);
        w.ue(f.pcm_log2_min_minus3).ue(f.pcm_log2_diff).flag(f.pcm_loop_filter_disabled);
    }
    w.ue(f.st_rps.size());
    for (size_t i = 0; i < f.st_rps.size(); ++i) {
        if (i > 0) w.flag(false);
        std::vector<int> negative, positive;
        for (int d : f.st_rps[i]) (d < 0 ? negative : positive).push_back(d);
        std::sort(negative.rbegin(), negative.rend());
        std::sort(positive.begin(), positive.end());
        w.ue(negative.size()).ue(positive.size());
        int previous = 0;
        for (int d : negative) w.ue(previous - d - 1).flag(true), previous = d;
        previous = 0;
        for (int d : positive) w.ue(d - previous - 1).flag(true), previous = d;
    }
    w.flag(false).flag(f.temporal_mvp).flag(f.strong_smoothing).flag(f.vui);
    if (f.vui) {
        w.flag(false).flag(false).flag(true).u(3, 5).flag(f.full_range).flag(true);
        w.u(8, 1).u(8, 1).u(8, f.matrix_coeffs);
        w.flag(false).u(3, 0).flag(false).flag(false).flag(false);
    }
    w.flag(f.range_extension);
    if (f.range_extension) w.flag(true).flag(false).flag(false).flag(false).u(4, 0).u(9, f.range_tools);
    return w.trailing().data();
}

std::vector<uint8_t> pps_rbsp(const PpsFields& f) {
    BitWriter w;
    w.ue(f.id).ue(f.sps_id).flag(f.dependent_slices).flag(false).u(3, 0).flag(f.sign_hiding).flag(false);
    w.ue(0).ue(0).se(f.init_qp_minus26).flag(f.constrained_intra).flag(f.transform_skip).flag(f.cu_qp_delta);
    if (f.cu_qp_delta) w.ue(f.diff_cu_qp_delta_depth);
    w.se(f.cb_qp_offset).se(f.cr_qp_offset).flag(f.slice_chroma_qp_offsets).flag(false).flag(false);
    w.flag(f.transquant_bypass).flag(f.tiles).flag(f.entropy_sync);
    if (f.tiles) {
        w.ue(f.tile_columns_minus1).ue(f.tile_rows_minus1).flag(f.uniform);
        if (!f.uniform) {
            for (unsigned v : f.column_widths_minus1) w.ue(v);
            for (unsigned v : f.row_heights_minus1) w.ue(v);
        }
        w.flag(false);
    }
    w.flag(false).flag(true).flag(false).flag(f.deblocking_disabled);
    if (!f.deblocking_disabled) w.se(0).se(0);
    w.flag(false).flag(false).ue(f.log2_parallel_merge_level_minus2).flag(false).flag(false);
    return w.trailing().data();
}

BitWriter slice_header(const SliceFields& f) {
    BitWriter w;
    w.flag(f.first);
    if (f.nal_type >= 16 && f.nal_type <= 23) w.flag(false);
    w.ue(f.pps_id);
    if (!f.first) w.u(f.address_bits, f.address);
    w.ue(f.slice_type);
    if (f.nal_type != 19 && f.nal_type != 20) w.u(f.poc_lsb_bits, f.poc_lsb).flag(false).ue(0).ue(0);
    w.se(f.qp_delta);
    if (f.entry_point_count) w.ue(0);
    w.u(1, 1).align();
    return w;
}

CabacWriter::CabacWriter(int slice_qp) {
    hevc::CabacContexts contexts;
    hevc::hevc_cabac::init_contexts(contexts, 2, false, slice_qp);
    std::copy(contexts.begin(), contexts.end(), states_);
}

void CabacWriter::put_bit(unsigned bit) {
    if (first_bit_) {
        first_bit_ = false;
    } else {
        raw_.u(1, bit);
    }
    for (; outstanding_ > 0; --outstanding_) raw_.u(1, 1 - bit);
}

void CabacWriter::renormalise() {
    while (range_ < 256) {
        if (low_ < 256) {
            put_bit(0);
        } else if (low_ >= 512) {
            low_ -= 512;
            put_bit(1);
        } else {
            low_ -= 256;
            ++outstanding_;
        }
        range_ <<= 1;
        low_ <<= 1;
    }
}

void CabacWriter::decision(int context, unsigned bin) {
    uint8_t& s = states_[context];
    const uint32_t lps = hevc::tables::range_tab_lps[s >> 1][(range_ >> 6) & 3];
    range_ -= lps;
    if (bin != (s & 1u)) {
        low_ += range_;
        range_ = lps;
        s = hevc::tables::lps_next[s];
    } else {
        s = hevc::tables::mps_next[s];
    }
    renormalise();
}

void CabacWriter::bypass(unsigned bin) {
    low_ <<= 1;
    if (bin) low_ += range_;
    if (low_ >= 1024) {
        put_bit(1);
        low_ -= 1024;
    } else if (low_ < 512) {
        put_bit(0);
    } else {
        low_ -= 512;
        ++outstanding_;
    }
}

void CabacWriter::bypass_bits(unsigned n, uint32_t value) {
    for (unsigned i = n; i-- > 0;) bypass((value >> i) & 1);
}

void CabacWriter::terminate(unsigned bin) {
    range_ -= 2;
    if (bin) {
        low_ += range_;
        // EncodeFlush: the final bits of low, then the stop bit.
        range_ = 2;
        renormalise();
        put_bit((low_ >> 9) & 1);
        raw_.u(2, ((low_ >> 7) & 3) | 1);
    } else {
        renormalise();
    }
}

std::vector<uint8_t> CabacWriter::finish() { return raw_.align().data(); }

void CabacWriter::pcm_start() {
    terminate(1);
    raw_.align();
}

void CabacWriter::pcm_end() {
    low_ = 0;
    range_ = 510;
    outstanding_ = 0;
    first_bit_ = true;
}

}  // namespace slx::test::hevcw
