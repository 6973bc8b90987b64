/*
 * Parses an HEVC slice segment header from a whole NAL unit, using the parameter sets the lookup
 * returns for its PPS id. A dependent segment copies the previous independent header and reads
 * only its address and entry points. An independent segment goes through parse_independent_fields,
 * which calls parse_reference_sets for non-IDR units and parse_inter_fields for P and B slices.
 * Afterwards the reader is byte aligned, and the function records where the slice data starts in
 * the RBSP and in the escaped NAL, plus how many removed bytes come before it.
 */
#include "hevc/params/slice_header.hpp"

#include <bit>

namespace slx::hevc {
namespace {

// Ceil(Log2(n)) for n of at least 1.
unsigned ceil_log2(uint64_t n) { return n <= 1 ? 0 : static_cast<unsigned>(std::bit_width(n - 1)); }

// Reads the long-term part of the reference set: first entries chosen from the SPS candidates,
// then entries coded in the slice. There may be at most 32 entries in all, and no more SPS entries
// than the SPS provides.
MediaResult<void> parse_long_term(HevcBitReader& reader, const HevcSps& sps, HevcSliceHeader& header) {
    const size_t sps_count = sps.lt_ref_pics_sps.size();
    uint32_t num_long_term_sps = 0;
    // The count of SPS entries is coded only when the SPS lists candidates.
    if (sps_count > 0) {
        HEVC_TRY(value, hevc_bits::read_ue(reader));
        num_long_term_sps = value;
    }
    HEVC_TRY(num_long_term_pics, hevc_bits::read_ue(reader));
    if (uint64_t{num_long_term_sps} + num_long_term_pics > 32 || num_long_term_sps > sps_count)
        return fail_invalid("long-term picture counts");
    const uint32_t total = num_long_term_sps + num_long_term_pics;
    for (uint32_t i = 0; i < total; ++i) {
        HevcLongTermEntry entry;
        if (i < num_long_term_sps) {
            // The index takes ceil_log2(sps_count) bits. For example, 5 candidates need
            // bit_width(4) = 3 bits, while a single candidate needs zero bits, so its index is 0.
            HEVC_TRY(lt_idx, hevc_bits::read_bits(reader, ceil_log2(sps_count)));
            if (lt_idx >= sps_count) return fail_invalid("lt_idx_sps");
            entry.poc_lsb = sps.lt_ref_pics_sps[lt_idx].lt_ref_pic_poc_lsb_sps;
            entry.used_by_curr = sps.lt_ref_pics_sps[lt_idx].used_by_curr_pic_lt_sps_flag;
        } else {
            HEVC_TRY(lsb, hevc_bits::read_bits(reader, sps.poc_lsb_bits()));
            HEVC_TRY(used, hevc_bits::read_flag(reader));
            entry.poc_lsb = lsb;
            entry.used_by_curr = used;
        }
        HEVC_TRY(msb_present, hevc_bits::read_flag(reader));
        entry.msb_present = msb_present;
        uint32_t cycle = 0;
        if (msb_present) {
            HEVC_TRY(value, hevc_bits::read_ue(reader));
            cycle = value;
        }
        // Each MSB cycle is coded as a delta from the previous entry's, except at the first entry
        // of each group. For example, coded values 1 then 2 within one group are stored as 1 and
        // 3.
        if (i != 0 && i != num_long_term_sps) cycle += header.long_term.back().delta_poc_msb_cycle;
        entry.delta_poc_msb_cycle = cycle;
        header.long_term.push_back(entry);
    }
    return {};
}

MediaResult<void> parse_reference_sets(HevcBitReader& reader, const HevcSps& sps, HevcSliceHeader& header) {
    HEVC_TRY(lsb, hevc_bits::read_bits(reader, sps.poc_lsb_bits()));
    header.slice_pic_order_cnt_lsb = lsb;
    HEVC_TRY(sps_flag, hevc_bits::read_flag(reader));
    header.short_term_ref_pic_set_sps_flag = sps_flag;
    const size_t num_sets = sps.st_ref_pic_sets.size();
    if (!sps_flag) {
        // The slice's own set is parsed as index num_sets, just past the SPS sets, which are
        // passed in. The bits it takes are recorded in st_rps_bits.
        const uint64_t start = reader.position();
        HEVC_TRY(set, hevc_ps::parse_st_ref_pic_set(reader, num_sets, num_sets, sps.st_ref_pic_sets));
        header.short_term_rps = std::move(set);
        header.st_rps_bits = static_cast<uint32_t>(reader.position() - start);
    } else {
        if (num_sets == 0) return fail_invalid("slice uses an SPS short-term RPS but the SPS has none");
        // With a single SPS set, the index takes zero bits and is 0.
        HEVC_TRY(idx, hevc_bits::read_bits(reader, ceil_log2(num_sets)));
        if (idx >= num_sets) return fail_invalid("short_term_ref_pic_set_idx");
        header.short_term_ref_pic_set_idx = idx;
        header.short_term_rps = hevc_ps::clone_st_rps(sps.st_ref_pic_sets[idx]);
    }
    if (sps.long_term_ref_pics_present_flag) HEVC_CHECK(parse_long_term(reader, sps, header));
    if (sps.sps_temporal_mvp_enabled_flag) {
        HEVC_TRY(flag, hevc_bits::read_flag(reader));
        header.slice_temporal_mvp_enabled_flag = flag;
    }
    return {};
}

MediaResult<std::vector<uint32_t>> parse_list_entries(HevcBitReader& reader, unsigned count, uint64_t total) {
    std::vector<uint32_t> entries;
    for (unsigned i = 0; i < count; ++i) {
        HEVC_TRY(entry, hevc_bits::read_bits(reader, ceil_log2(total)));
        if (entry >= total) return fail_invalid("list_entry");
        entries.push_back(entry);
    }
    return entries;
}

MediaResult<void> parse_inter_fields(HevcBitReader& reader, const HevcPps& pps, HevcSliceHeader& header) {
    const bool b_slice = header.slice_type == SliceType::B;
    // Starts from the PPS defaults, replaced below when the slice codes its own counts. P slices
    // have no list 1.
    uint32_t l0 = pps.num_ref_idx_l0_default_active_minus1 + 1u;
    uint32_t l1 = b_slice ? pps.num_ref_idx_l1_default_active_minus1 + 1u : 0;
    HEVC_TRY(override_flag, hevc_bits::read_flag(reader));
    if (override_flag) {
        HEVC_TRY(l0_minus1, hevc_bits::read_ue(reader));
        l0 = l0_minus1 + 1;
        if (b_slice) {
            HEVC_TRY(l1_minus1, hevc_bits::read_ue(reader));
            l1 = l1_minus1 + 1;
        }
    }
    // Each list may hold at most 15 entries, and list 0 must hold at least one.
    if (l0 == 0 || l0 > 15 || l1 > 15) return fail_invalid("num_ref_idx_active");
    header.num_ref_idx_l0_active = static_cast<uint8_t>(l0);
    header.num_ref_idx_l1_active = static_cast<uint8_t>(l1);
    const uint64_t total = hevc_slice::num_pic_total_curr(header);
    if (total == 0) return fail_invalid("a P or B slice with no reference pictures");
    // With only one reference picture every list entry would be 0, so no modification is coded.
    if (pps.lists_modification_present_flag && total > 1) {
        HEVC_TRY(modify_l0, hevc_bits::read_flag(reader));
        if (modify_l0) {
            HEVC_TRY(entries, parse_list_entries(reader, l0, total));
            header.list_entry_l0 = std::move(entries);
        }
        if (b_slice) {
            HEVC_TRY(modify_l1, hevc_bits::read_flag(reader));
            if (modify_l1) {
                HEVC_TRY(entries, parse_list_entries(reader, l1, total));
                header.list_entry_l1 = std::move(entries);
            }
        }
    }
    if (b_slice) {
        HEVC_TRY(flag, hevc_bits::read_flag(reader));
        header.mvd_l1_zero_flag = flag;
    }
    if (pps.cabac_init_present_flag) {
        HEVC_TRY(flag, hevc_bits::read_flag(reader));
        header.cabac_init_flag = flag;
    }
    if (header.slice_temporal_mvp_enabled_flag) {
        if (b_slice) {
            HEVC_TRY(flag, hevc_bits::read_flag(reader));
            header.collocated_from_l0_flag = flag;
        }
        // The list named by collocated_from_l0_flag supplies the collocated picture. P slices do
        // not read the flag, so the header's value stands. The index is coded only when that list
        // has more than one entry.
        const uint32_t count = header.collocated_from_l0_flag ? l0 : l1;
        if (count > 1) {
            HEVC_TRY(idx, hevc_bits::read_ue(reader));
            if (idx >= count) return fail_invalid("collocated_ref_idx");
            header.collocated_ref_idx = static_cast<uint8_t>(idx);
        }
    }
    if ((pps.weighted_pred_flag && header.slice_type == SliceType::P) || (pps.weighted_bipred_flag && b_slice)) {
        HEVC_TRY(weights, hevc_slice::parse_pred_weight_table(reader, header));
        header.pred_weights = std::move(weights);
    }
    HEVC_TRY(five_minus, hevc_bits::read_ue(reader));
    // Values 0 to 4 mean 5 down to 1 merge candidates.
    if (five_minus >= 5) return fail_invalid("five_minus_max_num_merge_cand");
    header.five_minus_max_num_merge_cand = static_cast<uint8_t>(five_minus);
    return {};
}

MediaResult<void> parse_independent_fields(HevcBitReader& reader, const ParameterSets& sets, HevcSliceHeader& header) {
    const HevcSps& sps = sets.sps;
    const HevcPps& pps = sets.pps;
    // Extra slice header bits are skipped without being read.
    HEVC_CHECK(hevc_bits::skip_bits(reader, pps.num_extra_slice_header_bits));
    HEVC_TRY(slice_type, hevc_bits::read_ue(reader));
    if (slice_type >= 3) return fail_invalid("slice_type");
    header.slice_type = static_cast<SliceType>(slice_type);
    if (pps.output_flag_present_flag) {
        HEVC_TRY(flag, hevc_bits::read_flag(reader));
        header.pic_output_flag = flag;
    }
    // IDR units code no POC LSB and no reference sets.
    if (!is_idr(header.nal_unit_type)) HEVC_CHECK(parse_reference_sets(reader, sps, header));
    if (sps.sample_adaptive_offset_enabled_flag) {
        HEVC_TRY(luma, hevc_bits::read_flag(reader));
        HEVC_TRY(chroma, hevc_bits::read_flag(reader));
        header.slice_sao_luma_flag = luma;
        header.slice_sao_chroma_flag = chroma;
    }
    if (header.slice_type != SliceType::I) HEVC_CHECK(parse_inter_fields(reader, pps, header));
    HEVC_TRY(qp_delta, hevc_bits::read_se(reader));
    // Out-of-range values are clamped to the int8_t range rather than refused.
    header.slice_qp_delta = static_cast<int8_t>(std::clamp(qp_delta, -128, 127));
    if (pps.pps_slice_chroma_qp_offsets_present_flag) {
        HEVC_TRY(cb, hevc_bits::read_se(reader));
        HEVC_TRY(cr, hevc_bits::read_se(reader));
        header.slice_cb_qp_offset = static_cast<int8_t>(std::clamp(cb, -128, 127));
        header.slice_cr_qp_offset = static_cast<int8_t>(std::clamp(cr, -128, 127));
    }
    // Deblocking settings start from the PPS and are replaced only when the slice codes an
    // override.
    header.slice_deblocking_filter_disabled_flag = pps.pps_deblocking_filter_disabled_flag;
    header.slice_beta_offset_div2 = pps.pps_beta_offset_div2;
    header.slice_tc_offset_div2 = pps.pps_tc_offset_div2;
    if (pps.deblocking_filter_override_enabled_flag) {
        HEVC_TRY(override_flag, hevc_bits::read_flag(reader));
        if (override_flag) {
            HEVC_TRY(disabled, hevc_bits::read_flag(reader));
            header.slice_deblocking_filter_disabled_flag = disabled;
            if (!disabled) {
                HEVC_TRY(beta, hevc_bits::read_se(reader));
                HEVC_TRY(tc, hevc_bits::read_se(reader));
                header.slice_beta_offset_div2 = static_cast<int8_t>(std::clamp(beta, -128, 127));
                header.slice_tc_offset_div2 = static_cast<int8_t>(std::clamp(tc, -128, 127));
            }
        }
    }
    header.slice_loop_filter_across_slices_enabled_flag = pps.pps_loop_filter_across_slices_enabled_flag;
    // The flag is coded only when the PPS enables it and SAO or deblocking runs in this slice;
    // otherwise the PPS value stands.
    if (pps.pps_loop_filter_across_slices_enabled_flag &&
        (header.slice_sao_luma_flag || header.slice_sao_chroma_flag || !header.slice_deblocking_filter_disabled_flag)) {
        HEVC_TRY(flag, hevc_bits::read_flag(reader));
        header.slice_loop_filter_across_slices_enabled_flag = flag;
    }
    return {};
}

// Entry points are coded only when tiles or entropy coding sync are enabled. At most 4096 offsets
// are allowed, each 1 to 32 bits long. Each is stored plus one in 64 bits, so a coded 2^32-1 does
// not wrap.
MediaResult<void> parse_entry_points(HevcBitReader& reader, const HevcPps& pps, HevcSliceHeader& header) {
    if (pps.tiles_enabled_flag || pps.entropy_coding_sync_enabled_flag) {
        HEVC_TRY(count, hevc_bits::read_ue(reader));
        if (count > 4096) return fail_invalid("num_entry_point_offsets");
        if (count > 0) {
            HEVC_TRY(len_minus1, hevc_bits::read_ue(reader));
            if (len_minus1 >= 32) return fail_invalid("offset_len_minus1");
            header.entry_point_offsets.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                HEVC_TRY(minus1, hevc_bits::read_bits(reader, len_minus1 + 1));
                header.entry_point_offsets.push_back(uint64_t{minus1} + 1);
            }
        }
    }
    if (pps.slice_segment_header_extension_present_flag) {
        HEVC_TRY(length, hevc_bits::read_ue(reader));
        // Extension bytes are skipped whole, counted in bytes.
        HEVC_CHECK(hevc_bits::skip_bits(reader, uint64_t{length} * 8));
    }
    return hevc_bits::byte_alignment(reader);
}

}  // namespace

namespace hevc_slice {

// Counts the short-term and long-term pictures marked as used by the current picture.
// parse_inter_fields refuses a P or B slice whose count is 0.
uint64_t num_pic_total_curr(const HevcSliceHeader& header) {
    uint64_t total = 0;
    for (bool used : header.short_term_rps.used_by_curr_pic_s0) total += used;
    for (bool used : header.short_term_rps.used_by_curr_pic_s1) total += used;
    for (const HevcLongTermEntry& entry : header.long_term) total += entry.used_by_curr;
    return total;
}

// For example, 510 CTBs need 9 address bits.
unsigned address_bits(const HevcSps& sps) { return ceil_log2(sps.pic_size_in_ctbs()); }

MediaResult<HevcSliceHeader> parse_slice_segment_header(std::span<const uint8_t> nal, const ParameterSetLookup& lookup,
                                                        const HevcSliceHeader* previous) {
    // Refuses a unit shorter than its header, one with the top bit set, and one whose temporal id
    // plus one is 0.
    if (nal.size() < 2 || (nal[0] & 0x80) || (nal[1] & 7) == 0) return fail_invalid("NAL header");
    const uint8_t nal_unit_type = nal[0] >> 1;
    if (!is_slice_nal(nal_unit_type)) return fail_invalid("not a slice NAL unit");
    std::vector<uint8_t> rbsp;
    std::vector<size_t> removed;
    hevc_bits::unescape(nal, rbsp, removed);
    HevcBitReader reader(rbsp);
    reader.skip(16);
    // A unit that holds only its header is reported as truncated.
    if (reader.bits_left() == 0) return fail_eof();

    HevcSliceHeader header;
    HEVC_TRY(first, hevc_bits::read_flag(reader));
    bool no_output_of_prior_pics = false;
    // no_output_of_prior_pics_flag is coded only in IRAP units.
    if (is_irap(nal_unit_type)) {
        HEVC_TRY(flag, hevc_bits::read_flag(reader));
        no_output_of_prior_pics = flag;
    }
    HEVC_TRY(pps_id, hevc_bits::read_ue(reader));
    if (pps_id > 63) return fail_invalid("slice_pic_parameter_set_id");
    const std::optional<ParameterSets> sets = lookup(pps_id);
    if (!sets) return fail_invalid("slice refers to a parameter set that is missing");

    bool dependent = false;
    uint32_t address = 0;
    if (!first) {
        if (sets->pps.dependent_slice_segments_enabled_flag) {
            HEVC_TRY(flag, hevc_bits::read_flag(reader));
            dependent = flag;
        }
        HEVC_TRY(value, hevc_bits::read_bits(reader, address_bits(sets->sps)));
        // The address must name a CTB inside the picture.
        if (value >= sets->sps.pic_size_in_ctbs()) return fail_invalid("slice_segment_address");
        address = value;
    }
    if (dependent) {
        // A dependent segment inherits every field of the previous header. Its entry points are
        // cleared because each segment codes its own.
        if (!previous) return fail_invalid("a dependent slice segment without an independent one before it");
        header = hevc_ps::clone_slice_header(*previous);
        header.entry_point_offsets.clear();
    }
    // These fields are written after the copy, so a dependent segment keeps its own unit type,
    // ids, flags and address.
    header.nal_unit_type = nal_unit_type;
    header.nuh_layer_id = static_cast<uint8_t>(((nal[0] & 1) << 5) | (nal[1] >> 3));
    header.temporal_id = static_cast<uint8_t>((nal[1] & 7) - 1);
    header.first_slice_segment_in_pic_flag = first;
    header.no_output_of_prior_pics_flag = no_output_of_prior_pics;
    header.dependent_slice_segment_flag = dependent;
    header.slice_segment_address = address;
    header.slice_pic_parameter_set_id = static_cast<uint8_t>(pps_id);
    if (!dependent) HEVC_CHECK(parse_independent_fields(reader, *sets, header));
    HEVC_CHECK(parse_entry_points(reader, sets->pps, header));

    // The header length in RBSP bytes, rounded up to a whole byte.
    const uint64_t rbsp_offset = (reader.position() + 7) / 8;
    uint64_t nal_offset = rbsp_offset;
    // Maps the RBSP offset back into the NAL: each removed position at or below the running offset
    // moves it on by one. For example, offset 10 with removed positions 4 and 11 becomes 11 and
    // then 12.
    for (size_t position : removed) {
        if (position > nal_offset) break;
        ++nal_offset;
    }
    uint64_t before = 0;
    // Counts the removed bytes that lie before the data start in the NAL.
    for (size_t position : removed) before += position < nal_offset;
    header.data_offset_rbsp = rbsp_offset;
    header.data_offset_nal = nal_offset;
    header.emulation_bytes_before_data = before;
    return header;
}

}  // namespace hevc_slice

namespace hevc_ps {
HevcSliceHeader clone_slice_header(const HevcSliceHeader& header) { return header; }
}  // namespace hevc_ps

}  // namespace slx::hevc
