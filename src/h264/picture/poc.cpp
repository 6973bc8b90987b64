/*
 * Computes the top, bottom and frame picture order counts of one slice from the SPS, its header
 * and the previous picture's PocState, choosing the branch by pic_order_cnt_type. Any type other
 * than 0, 1 or 2 leaves every count 0. All sums run in uint32_t and turn back into int32_t only at
 * the end, so an overflow wraps modulo 2^32 instead of being a signed overflow. Types 1 and 2 also
 * return the frame_num_offset they used.
 */
#include "h264/picture/poc.hpp"

#include <algorithm>

namespace slx::h264::poc {

namespace {

int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }

// An IDR restarts at 0. A frame_num below the previous one means frame_num passed max_frame_num,
// so one more period is added: log2 4 gives 16, and frame_num 15 then 1 with a previous offset of
// 0 gives 16.
uint32_t frame_num_offset(const PocState& s, const H264Sps& sps, const H264SliceHeader& h) {
    if (h.idr_pic_flag) return 0;
    const uint32_t max_frame_num = 1u << sps.log2_max_frame_num;
    return s.prev_frame_num > h.frame_num ? u(s.prev_frame_num_offset) + max_frame_num : u(s.prev_frame_num_offset);
}

}  // namespace

PocValues compute(const PocState& s, const H264Sps& sps, const H264SliceHeader& h) {
    PocValues v;
    uint32_t top = 0, bottom = 0;
    if (sps.pic_order_cnt_type == 0) {
        const int32_t prev_msb = h.idr_pic_flag ? 0 : s.prev_pic_order_cnt_msb;
        const int64_t prev_lsb = h.idr_pic_flag ? 0 : s.prev_pic_order_cnt_lsb;
        const int64_t max_lsb = int64_t{1} << sps.log2_max_pic_order_cnt_lsb;
        const int64_t lsb = h.pic_order_cnt_lsb;
        uint32_t msb = u(prev_msb);
        // The lsb is taken to have wrapped when it jumps by half its range or more: with max_lsb
        // 16, prev 14 and lsb 2 differ by 12 >= 8, so msb grows by 16.
        if (lsb < prev_lsb && prev_lsb - lsb >= max_lsb / 2) msb += static_cast<uint32_t>(max_lsb);
        else if (lsb > prev_lsb && lsb - prev_lsb > max_lsb / 2) msb -= static_cast<uint32_t>(max_lsb);
        top = msb + h.pic_order_cnt_lsb;
        bottom = top + u(h.delta_pic_order_cnt_bottom);
    } else if (sps.pic_order_cnt_type == 1) {
        const uint32_t offset = frame_num_offset(s, sps, h);
        v.frame_num_offset = wrap(offset);
        const uint32_t cycle = static_cast<uint32_t>(sps.offset_for_ref_frame.size());
        uint32_t abs_frame_num = cycle != 0 ? offset + h.frame_num : 0;
        if (h.nal_ref_idc == 0 && abs_frame_num > 0) abs_frame_num -= 1;
        uint32_t expected = 0;
        if (abs_frame_num > 0) {
            uint32_t delta_per_cycle = 0;
            for (int32_t o : sps.offset_for_ref_frame) delta_per_cycle += u(o);
            // Example: offsets {2, 4, 6} and abs_frame_num 5 give cycle_cnt 1 and in_cycle 1, so
            // expected is 12 + 2 + 4 = 18.
            const uint32_t cycle_cnt = (abs_frame_num - 1) / cycle;
            const uint32_t in_cycle = (abs_frame_num - 1) % cycle;
            expected = cycle_cnt * delta_per_cycle;
            for (uint32_t i = 0; i <= in_cycle; ++i) expected += u(sps.offset_for_ref_frame[i]);
        }
        if (h.nal_ref_idc == 0) expected += u(sps.offset_for_non_ref_pic);
        top = expected + u(h.delta_pic_order_cnt[0]);
        bottom = top + u(sps.offset_for_top_to_bottom_field) + u(h.delta_pic_order_cnt[1]);
    } else if (sps.pic_order_cnt_type == 2) {
        if (!h.idr_pic_flag) {
            const uint32_t offset = frame_num_offset(s, sps, h);
            v.frame_num_offset = wrap(offset);
            // Example: offset 16 and frame_num 3 give 38, or 37 for a non-reference picture. An
            // IDR keeps both counts 0.
            uint32_t temp = 2 * (offset + h.frame_num);
            if (h.nal_ref_idc == 0) temp -= 1;
            top = bottom = temp;
        }
    }
    v.top_field_order_cnt = wrap(top);
    v.bottom_field_order_cnt = wrap(bottom);
    v.pic_order_cnt = std::min(v.top_field_order_cnt, v.bottom_field_order_cnt);
    return v;
}

}  // namespace slx::h264::poc
