/*
 * Parses an HEVC sequence parameter set RBSP into HevcSps. It accepts only profile space 0 with
 * profile 1 to 4, given directly or by compatibility flag, 4:2:0 chroma, equal luma and chroma
 * depths of 8 or 10, and no multilayer, 3D, screen content or range extension tools. parse_sps
 * reads the syntax in order and hands contiguous runs to helpers that write into the same HevcSps,
 * so their order matters: parse_block_sizes checks the picture size that parse_sizes stored,
 * parse_pcm compares against the bit depths, and parse_reference_sets runs after the POC LSB range
 * is set. Each helper returns on its first failure, and parse_sps passes that failure straight on.
 */
#include "hevc/params/sps.hpp"

#include <algorithm>

namespace slx::hevc::hevc_ps {
namespace {

// profile_tier_level(1, sps_max_sub_layers_minus1), from the second byte on.
MediaResult<void> parse_profile_tier_level(HevcBitReader& reader, HevcSps& sps) {
    HEVC_TRY(profile_space, hevc_bits::read_bits(reader, 2));
    HEVC_TRY(tier, hevc_bits::read_flag(reader));
    HEVC_TRY(profile_idc, hevc_bits::read_bits(reader, 5));
    HEVC_TRY(compatibility, hevc_bits::read_bits(reader, 32));
    // The 48 skipped bits are the general source, constraint and reserved flags that lie between
    // the compatibility flags and general_level_idc.
    HEVC_CHECK(hevc_bits::skip_bits(reader, 48));
    HEVC_TRY(level_idc, hevc_bits::read_bits(reader, 8));
    if (profile_space != 0) return fail_unsupported("profile space");
    uint32_t profile = profile_idc;
    // Worked case: profile_idc 0 with only flags 2 and 3 set gives profile 2, the lowest set flag
    // from 1 to 4.
    if (profile == 0) {
        // Flag j sits at bit 31 - j of the 32 compatibility bits.
        for (uint32_t j = 1; j <= 4 && profile == 0; ++j)
            if (compatibility & (0x80000000u >> j)) profile = j;
    }
    if (profile == 0 || profile > 4) return fail_unsupported("HEVC profile other than Main and Main 10");
    sps.general_profile_idc = static_cast<uint8_t>(profile);
    sps.general_tier_flag = tier;
    sps.general_level_idc = static_cast<uint8_t>(level_idc);

    const unsigned sub_layers = sps.sps_max_sub_layers_minus1;
    // parse_sps refuses a sub-layer value of 7, so at most six entries are filled and these arrays
    // hold every flag read.
    bool profile_present[8] = {};
    bool level_present[8] = {};
    for (unsigned i = 0; i < sub_layers; ++i) {
        HEVC_TRY(p, hevc_bits::read_flag(reader));
        HEVC_TRY(l, hevc_bits::read_flag(reader));
        profile_present[i] = p;
        level_present[i] = l;
    }
    // The flag pairs are padded to eight with 2-bit reserved fields: with 3 sub-layers, 6 bits are
    // read and 10 are skipped.
    if (sub_layers > 0) HEVC_CHECK(hevc_bits::skip_bits(reader, 2 * (8 - sub_layers)));
    for (unsigned i = 0; i < sub_layers; ++i) {
        // The 88 bits are a sub-layer's profile fields, the same 2+1+5+32+48 as the general ones;
        // the 8 bits are its level.
        if (profile_present[i]) HEVC_CHECK(hevc_bits::skip_bits(reader, 88));
        if (level_present[i]) HEVC_CHECK(hevc_bits::skip_bits(reader, 8));
    }
    return {};
}

MediaResult<void> parse_sizes(HevcBitReader& reader, HevcSps& sps) {
    HEVC_TRY(width, hevc_bits::read_ue(reader));
    HEVC_TRY(height, hevc_bits::read_ue(reader));
    // Each dimension must be 1 to 16384 luma samples.
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return fail_invalid("picture size");
    sps.pic_width_in_luma_samples = width;
    sps.pic_height_in_luma_samples = height;
    HEVC_TRY(window, hevc_bits::read_flag(reader));
    if (window) {
        uint32_t offsets[4];
        for (uint32_t& offset : offsets) {
            HEVC_TRY(value, hevc_bits::read_ue(reader));
            // This bound keeps value * 2 and the sums below far from wrapping a uint32_t.
            if (value > 16384) return fail_invalid("conformance window");
            // Offsets are coded in chroma samples; 4:2:0 is the only format accepted, so each one
            // is doubled to luma samples.
            offset = value * 2;
        }
        // At least one sample must remain in each direction: width 64 with left offset 16 and
        // right offset 48 is refused.
        if (offsets[0] + offsets[1] >= width || offsets[2] + offsets[3] >= height)
            return fail_invalid("conformance window");
        sps.conf_win_left_offset = offsets[0];
        sps.conf_win_right_offset = offsets[1];
        sps.conf_win_top_offset = offsets[2];
        sps.conf_win_bottom_offset = offsets[3];
    }
    return {};
}

MediaResult<void> parse_block_sizes(HevcBitReader& reader, HevcSps& sps) {
    uint32_t values[4];
    for (uint32_t& value : values) {
        HEVC_TRY(v, hevc_bits::read_ue(reader));
        // Clamping to 64 keeps the sums below from wrapping, while any clamped value still fails
        // the checks.
        value = std::min<uint32_t>(v, 64);
    }
    const uint32_t min_cb = values[0] + 3;
    const uint32_t ctb = min_cb + values[1];
    const uint32_t min_tb = values[2] + 2;
    const uint32_t max_tb = min_tb + values[3];
    // Accepts CTBs of 16 to 64, a smallest transform smaller than the smallest coding block, and
    // transforms up to 32. Coded values 0, 1, 0, 3 give min CB 8, CTB 16, min TB 4 and max TB 32,
    // and pass.
    if (ctb < 4 || min_tb >= min_cb || ctb > 6 || max_tb > 5) return fail_invalid("coding or transform block sizes");
    sps.log2_min_cb_size = static_cast<uint8_t>(min_cb);
    sps.log2_ctb_size = static_cast<uint8_t>(ctb);
    sps.log2_min_tb_size = static_cast<uint8_t>(min_tb);
    sps.log2_max_tb_size = static_cast<uint8_t>(max_tb);
    // A size off the minimum coding block grid stays refused: a coding block
    // crossing the picture's edge would write past the planes.
    const uint32_t min_cb_mask = (1u << min_cb) - 1;
    // Example: a smallest coding block of 8 gives mask 7, so a width of 66 is refused; the check
    // sits here because the minimum block size is known only now.
    if ((sps.pic_width_in_luma_samples & min_cb_mask) || (sps.pic_height_in_luma_samples & min_cb_mask))
        return fail_invalid("picture size");
    HEVC_TRY(depth_inter, hevc_bits::read_ue(reader));
    HEVC_TRY(depth_intra, hevc_bits::read_ue(reader));
    // Deeper than the block sizes allow splits no further: kept unwrapped.
    sps.max_transform_hierarchy_depth_inter = static_cast<uint8_t>(std::min<uint32_t>(depth_inter, 255));
    sps.max_transform_hierarchy_depth_intra = static_cast<uint8_t>(std::min<uint32_t>(depth_intra, 255));
    return {};
}

MediaResult<void> parse_pcm(HevcBitReader& reader, HevcSps& sps) {
    HEVC_TRY(depth_luma, hevc_bits::read_bits(reader, 4));
    HEVC_TRY(depth_chroma, hevc_bits::read_bits(reader, 4));
    HEVC_TRY(min_minus3, hevc_bits::read_ue(reader));
    HEVC_TRY(diff, hevc_bits::read_ue(reader));
    HEVC_TRY(loop_filter_disabled, hevc_bits::read_flag(reader));
    // PCM samples are shifted left by the video's depth minus theirs: a
    // deeper PCM sample would need a negative shift.
    if (depth_luma + 1 > sps.bit_depth_luma || depth_chroma + 1 > sps.bit_depth_chroma)
        return fail_invalid("pcm sample bit depth");
    // Sizes no coding block has simply never carry PCM; kept unwrapped.
    const uint64_t min_size = uint64_t{min_minus3} + 3;
    // 64-bit sums keep min_minus3 + 3 + diff from wrapping before the clamp to 255.
    const uint64_t max_size = min_size + diff;
    sps.pcm_bit_depth_luma = static_cast<uint8_t>(depth_luma + 1);
    sps.pcm_bit_depth_chroma = static_cast<uint8_t>(depth_chroma + 1);
    sps.log2_min_pcm_cb_size = static_cast<uint8_t>(std::min<uint64_t>(min_size, 255));
    sps.log2_max_pcm_cb_size = static_cast<uint8_t>(std::min<uint64_t>(max_size, 255));
    sps.pcm_loop_filter_disabled_flag = loop_filter_disabled;
    return {};
}

MediaResult<void> parse_reference_sets(HevcBitReader& reader, HevcSps& sps) {
    HEVC_TRY(num_sets, hevc_bits::read_ue(reader));
    if (num_sets > 64) return fail_invalid("num_short_term_ref_pic_sets");
    for (uint32_t i = 0; i < num_sets; ++i) {
        // Allows up to 64 sets; each call gets the index, the total and the sets parsed so far, so
        // it can see only earlier ones.
        HEVC_TRY(set, parse_st_ref_pic_set(reader, i, num_sets, sps.st_ref_pic_sets));
        sps.st_ref_pic_sets.push_back(std::move(set));
    }
    HEVC_TRY(long_term, hevc_bits::read_flag(reader));
    sps.long_term_ref_pics_present_flag = long_term;
    if (long_term) {
        HEVC_TRY(num_long_term, hevc_bits::read_ue(reader));
        // Allows up to 32 long-term candidates, each a POC LSB of the width the stored POC range
        // gives plus a used flag.
        if (num_long_term > 32) return fail_invalid("num_long_term_ref_pics_sps");
        for (uint32_t i = 0; i < num_long_term; ++i) {
            HEVC_TRY(lsb, hevc_bits::read_bits(reader, sps.poc_lsb_bits()));
            HEVC_TRY(used, hevc_bits::read_flag(reader));
            sps.lt_ref_pics_sps.push_back({lsb, used});
        }
    }
    return {};
}

MediaResult<void> parse_extensions(HevcBitReader& reader) {
    HEVC_TRY(present, hevc_bits::read_flag(reader));
    if (!present) return {};
    HEVC_TRY(range, hevc_bits::read_flag(reader));
    HEVC_TRY(multilayer, hevc_bits::read_flag(reader));
    HEVC_TRY(three_d, hevc_bits::read_flag(reader));
    HEVC_TRY(scc, hevc_bits::read_flag(reader));
    HEVC_CHECK(hevc_bits::skip_bits(reader, 4));
    // Any multilayer, 3D or screen content extension is refused before anything else in the
    // extension is read; a range extension passes only when all nine of its tool flags are zero.
    if (multilayer || three_d || scc) return fail_unsupported("multilayer, 3D or screen content coding tools");
    if (range) {
        HEVC_TRY(tools, hevc_bits::read_bits(reader, 9));
        if (tools != 0) return fail_unsupported("range extension coding tools");
    }
    return {};
}

}  // namespace

MediaResult<HevcSps> parse_sps(std::span<const uint8_t> rbsp) {
    if (rbsp.empty()) return fail_eof();
    HevcSps sps;
    // sps_max_sub_layers_minus1 is the three bits above the lowest one in the first byte; it is
    // read directly so that profile_tier_level knows the sub-layer count before the reader moves
    // past that byte.
    const unsigned sub_layers = (rbsp[0] >> 1) & 7;
    // Six is the largest sub-layer index the standard allows.
    if (sub_layers == 7) return fail_invalid("sps_max_sub_layers_minus1");
    if (rbsp.size() < 12) return fail_eof();
    sps.sps_max_sub_layers_minus1 = static_cast<uint8_t>(sub_layers);
    HevcBitReader reader(rbsp);
    reader.skip(8);
    HEVC_CHECK(parse_profile_tier_level(reader, sps));

    HEVC_TRY(sps_id, hevc_bits::read_ue(reader));
    if (sps_id > 15) return fail_invalid("sps id");
    sps.sps_seq_parameter_set_id = static_cast<uint8_t>(sps_id);
    HEVC_TRY(chroma_format_idc, hevc_bits::read_ue(reader));
    if (chroma_format_idc != 1) return fail_unsupported("chroma format other than 4:2:0");
    HEVC_CHECK(parse_sizes(reader, sps));

    HEVC_TRY(depth_luma_minus8, hevc_bits::read_ue(reader));
    HEVC_TRY(depth_chroma_minus8, hevc_bits::read_ue(reader));
    if ((depth_luma_minus8 != 0 && depth_luma_minus8 != 2) || depth_chroma_minus8 != depth_luma_minus8)
        return fail_unsupported("bit depth other than 8 or 10");
    sps.bit_depth_luma = sps.bit_depth_chroma = static_cast<uint8_t>(depth_luma_minus8 + 8);

    HEVC_TRY(poc_lsb_minus4, hevc_bits::read_ue(reader));
    if (poc_lsb_minus4 > 12) return fail_invalid("log2_max_pic_order_cnt_lsb");
    // A poc_lsb_minus4 of 0 to 12 gives 4 to 16 LSB bits; 4, for example, stores 256.
    sps.max_pic_order_cnt_lsb = 1u << (poc_lsb_minus4 + 4);

    HEVC_TRY(ordering_info_present, hevc_bits::read_flag(reader));
    // Reads one triple, or one per sub-layer when the flag is set; only the last one read is kept,
    // so with sub_layers 2 and the flag set the third triple is stored.
    const unsigned triples = ordering_info_present ? sub_layers + 1 : 1;
    uint32_t dec_pic_buffering = 0, num_reorder = 0, latency = 0;
    for (unsigned i = 0; i < triples; ++i) {
        HEVC_TRY(buffering, hevc_bits::read_ue(reader));
        HEVC_TRY(reorder, hevc_bits::read_ue(reader));
        HEVC_TRY(latency_plus1, hevc_bits::read_ue(reader));
        dec_pic_buffering = buffering;
        num_reorder = reorder;
        latency = latency_plus1;
    }
    // max_dec_pic_buffering_minus1 must be under 16, and the reorder count may not exceed it.
    if (dec_pic_buffering >= 16 || num_reorder > dec_pic_buffering) return fail_invalid("decoded picture buffer sizes");
    sps.sps_max_dec_pic_buffering_minus1 = static_cast<uint8_t>(dec_pic_buffering);
    sps.sps_max_num_reorder_pics = static_cast<uint8_t>(num_reorder);
    sps.sps_max_latency_increase_plus1 = latency;

    HEVC_CHECK(parse_block_sizes(reader, sps));

    HEVC_TRY(scaling_enabled, hevc_bits::read_flag(reader));
    sps.scaling_list_enabled_flag = scaling_enabled;
    if (scaling_enabled) {
        HEVC_TRY(data_present, hevc_bits::read_flag(reader));
        if (data_present) {
            // Without coded data, an enabled scaling list uses the default lists.
            HEVC_TRY(lists, parse_scaling_list_data(reader));
            sps.scaling_lists = lists;
        } else {
            sps.scaling_lists = default_scaling_lists();
        }
    }
    HEVC_TRY(amp, hevc_bits::read_flag(reader));
    HEVC_TRY(sao, hevc_bits::read_flag(reader));
    HEVC_TRY(pcm, hevc_bits::read_flag(reader));
    sps.amp_enabled_flag = amp;
    sps.sample_adaptive_offset_enabled_flag = sao;
    sps.pcm_enabled_flag = pcm;
    if (pcm) HEVC_CHECK(parse_pcm(reader, sps));

    HEVC_CHECK(parse_reference_sets(reader, sps));

    HEVC_TRY(temporal_mvp, hevc_bits::read_flag(reader));
    HEVC_TRY(strong_smoothing, hevc_bits::read_flag(reader));
    HEVC_TRY(vui_present, hevc_bits::read_flag(reader));
    sps.sps_temporal_mvp_enabled_flag = temporal_mvp;
    sps.strong_intra_smoothing_enabled_flag = strong_smoothing;
    if (vui_present) {
        HEVC_TRY(signal, parse_vui(reader, sub_layers));
        sps.video_signal = signal;
    }
    HEVC_CHECK(parse_extensions(reader));
    return sps;
}

// Returns a plain copy, since HevcSps is returned by value.
HevcSps clone_sps(const HevcSps& sps) { return sps; }

}  // namespace slx::hevc::hevc_ps
