#include "hevc/decoder/picture_loop.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "hevc/decoder/ctu.hpp"
#include "hevc/decoder/deblock.hpp"
#include "hevc/decoder/pic_context.hpp"
#include "hevc/decoder/scaling_factors.hpp"

namespace slx::hevc::hevc_pic {
namespace {

// What carries over from one slice segment to the next within a picture.
struct PictureState {
    HevcPicContext& pic;
    std::optional<CabacContexts> dependent_contexts;
    // qPY_PREV at the end of the last segment: a slice's quantisation
    // groups run on through its dependent segments.
    int32_t dependent_qp_y_prev = 0;
    std::optional<CabacContexts> sync_state;
    int32_t slice_addr_rs = 0;
    bool decoded_any = false;
};

// The slice's reference lists with their pictures, its collocated picture
// and NoBackwardPredFlag.
SliceRefs slice_refs(const PictureJob& job, const SliceSegment& segment) {
    SliceRefs refs;
    refs.poc = job.poc;
    refs.no_backward_pred = true;
    const std::vector<uint32_t>* lists[2] = {&segment.lists.l0, &segment.lists.l1};
    for (size_t l = 0; l < 2; ++l) {
        const size_t count = std::min(lists[l]->size(), refs.list[l].size());
        refs.count[l] = static_cast<uint8_t>(count);
        for (size_t i = 0; i < count; ++i) {
            const HevcRefPicture& ref = job.refs[(*lists[l])[i]];
            refs.list[l][i] = {ref.picture.get(), ref.poc, ref.long_term};
            if (ref.poc > job.poc) refs.no_backward_pred = false;
        }
    }
    const HevcSliceHeader& header = segment.header;
    if (header.slice_type != SliceType::I && header.slice_temporal_mvp_enabled_flag) {
        const size_t l = header.slice_type == SliceType::B && !header.collocated_from_l0_flag ? 1 : 0;
        if (header.collocated_ref_idx < refs.count[l])
            refs.collocated = refs.list[l][header.collocated_ref_idx].picture;
    }
    return refs;
}

std::optional<ScalingFactors> active_scaling(const HevcSps& sps, const HevcPps& pps) {
    if (!sps.scaling_list_enabled_flag) return std::nullopt;
    if (pps.scaling_lists) return scaling_factors(*pps.scaling_lists);
    if (sps.scaling_lists) return scaling_factors(*sps.scaling_lists);
    return scaling_factors(hevc_ps::default_scaling_lists());
}

// Clears the motion a CTB leaves in the picture's grid (intra blocks write
// none) just before the CTB is decoded, while its inter blocks then find the
// grid's lines in the cache: a clear of the whole grid up front would go out
// to memory and back at 4K.
void clear_ctb_motion(HevcPicture& picture, size_t x, size_t y, unsigned ctb_log2) {
    const size_t x16 = x / 16, y16 = y / 16, size16 = (size_t{1} << ctb_log2) / 16;
    const size_t rows = picture.motion.size() / picture.motion_stride;
    if (x16 >= picture.motion_stride || y16 >= rows) return;
    const size_t width = std::min(size16, picture.motion_stride - x16);
    // No motion is all zero bytes, and a memset per row costs a fifth of the
    // instructions of an element-wise fill.
    for (size_t row = y16; row < std::min(y16 + size16, rows); ++row)
        std::memset(static_cast<void*>(&picture.motion[row * picture.motion_stride + x16]), 0,
                    width * sizeof(HevcColMotion));
}

MediaResult<void> decode_segment(const PictureJob& job, const SliceSegment& segment, const ScalingFactors* scaling,
                                 PictureState& state) {
    const HevcSps& sps = *job.sps;
    const HevcPps& pps = *job.pps;
    const HevcSliceHeader& header = segment.header;
    HevcPicContext& pic = state.pic;
    if (header.dependent_slice_segment_flag && !state.decoded_any)
        return fail_invalid("a dependent slice segment first");
    state.decoded_any = true;
    if (!header.dependent_slice_segment_flag) {
        if (pic.slice_headers.size() > std::numeric_limits<uint16_t>::max())
            return fail_invalid("too many slices in one picture");
        pic.slice_headers.push_back(&header);
    }
    const auto slice_index = static_cast<uint16_t>(pic.slice_headers.size() - 1);

    std::vector<uint8_t> rbsp;
    std::vector<size_t> removed;
    hevc_bits::unescape(segment.nal, rbsp, removed);

    auto ctx = std::make_unique<CtuContext>();
    ctx->sps = &sps;
    ctx->pps = &pps;
    ctx->header = &header;
    ctx->scaling = scaling;
    ctx->pic = &pic;
    ctx->picture = job.picture;
    ctx->refs = slice_refs(job, segment);
    ctx->bit_depth = sps.bit_depth_luma;
    const int32_t qp_bd_offset = 6 * (static_cast<int32_t>(sps.bit_depth_luma) - 8);
    ctx->slice_qp_y = std::clamp(26 + pps.init_qp_minus26 + header.slice_qp_delta, -qp_bd_offset, 51);
    ctx->qp_y_prev = ctx->qp_y = ctx->qp_y_pred = ctx->slice_qp_y;
    // A depth past the CTB's size makes every coding block a quantization
    // group, as a size of 1 sample would.
    ctx->log2_min_cu_qp_delta_size =
        pps.diff_cu_qp_delta_depth < sps.log2_ctb_size ? sps.log2_ctb_size - pps.diff_cu_qp_delta_depth : 0;
    ctx->engine.data = rbsp.data();
    ctx->engine.len = rbsp.size();
    hevc_cabac::init_engine(ctx->engine, static_cast<size_t>(header.data_offset_rbsp));

    if (!header.dependent_slice_segment_flag) state.slice_addr_rs = static_cast<int32_t>(header.slice_segment_address);
    const uint32_t ctbs = pic.pic_size_in_ctbs();
    const uint8_t slice_type = static_cast<uint8_t>(header.slice_type);
    uint32_t ts = pic.ctb_addr_rs_to_ts[header.slice_segment_address];
    const uint32_t first_ts = ts;
    size_t entry = 0;
    for (;;) {
        const uint32_t rs = pic.ctb_addr_ts_to_rs[ts];
        const uint32_t ctb_x = rs % pic.width_in_ctbs;
        const uint32_t ctb_y = rs / pic.width_in_ctbs;
        pic.slice_addr[rs] = state.slice_addr_rs;
        pic.slice_index[rs] = slice_index;
        const uint32_t columns = static_cast<uint32_t>(pic.col_bd.size() - 1);
        const uint32_t first_col = pic.col_bd[pic.tile_id[rs] % columns];
        const bool tile_start = ts == 0 || pic.tile_id[rs] != pic.tile_id[pic.ctb_addr_ts_to_rs[ts - 1]];
        if (tile_start) {
            hevc_cabac::init_contexts(ctx->contexts, slice_type, header.cabac_init_flag, ctx->slice_qp_y);
            ctx->qp_y_prev = ctx->slice_qp_y;
        } else if (pps.entropy_coding_sync_enabled_flag && ctb_x == first_col) {
            const uint32_t ctb = 1u << pic.ctb_log2;
            const int32_t x_ctb = static_cast<int32_t>(ctb_x << pic.ctb_log2);
            const int32_t y_ctb = static_cast<int32_t>(ctb_y << pic.ctb_log2);
            if (state.sync_state && zscan_available(pic, x_ctb, y_ctb, x_ctb + static_cast<int32_t>(ctb),
                                                    y_ctb - static_cast<int32_t>(ctb)))
                ctx->contexts = *state.sync_state;
            else hevc_cabac::init_contexts(ctx->contexts, slice_type, header.cabac_init_flag, ctx->slice_qp_y);
            ctx->qp_y_prev = ctx->slice_qp_y;
        } else if (ts == first_ts) {
            if (header.dependent_slice_segment_flag && state.dependent_contexts) {
                ctx->contexts = *state.dependent_contexts;
                ctx->qp_y_prev = state.dependent_qp_y_prev;
            } else {
                hevc_cabac::init_contexts(ctx->contexts, slice_type, header.cabac_init_flag, ctx->slice_qp_y);
            }
        }

        hevc_sao::parse_ctb(*ctx, ctb_x, ctb_y, rs);
        clear_ctb_motion(*job.picture, ctb_x << pic.ctb_log2, ctb_y << pic.ctb_log2, pic.ctb_log2);
        HEVC_CHECK(
            hevc_ctu::decode_coding_quadtree(*ctx, ctb_x << pic.ctb_log2, ctb_y << pic.ctb_log2, pic.ctb_log2, 0));
        const bool end_of_segment = hevc_cabac::decode_terminate(ctx->engine);
        if (pps.entropy_coding_sync_enabled_flag && ctb_x == first_col + 1) state.sync_state = ctx->contexts;
        if (end_of_segment) {
            if (pps.dependent_slice_segments_enabled_flag) {
                state.dependent_contexts = ctx->contexts;
                state.dependent_qp_y_prev = ctx->qp_y_prev;
            }
            return {};
        }
        ++ts;
        if (ts >= ctbs) return fail_invalid("slice data runs past the picture");
        const uint32_t next_rs = pic.ctb_addr_ts_to_rs[ts];
        const bool new_tile = pps.tiles_enabled_flag && pic.tile_id[next_rs] != pic.tile_id[rs];
        const bool new_row = pps.entropy_coding_sync_enabled_flag &&
                             next_rs % pic.width_in_ctbs == pic.col_bd[pic.tile_id[next_rs] % columns];
        if (new_tile || new_row) {
            if (!hevc_cabac::decode_terminate(ctx->engine)) return fail_invalid("end_of_subset_one_bit is not 1");
            const auto& offsets = header.entry_point_offsets;
            uint64_t position = header.data_offset_nal;
            for (size_t i = 0; i < std::min(entry + 1, offsets.size()); ++i) position += offsets[i];
            position -=
                static_cast<uint64_t>(std::lower_bound(removed.begin(), removed.end(), position) - removed.begin());
            if (position > rbsp.size()) return fail_invalid("entry point outside the slice data");
            hevc_cabac::init_engine(ctx->engine, static_cast<size_t>(position));
            ++entry;
        }
        if (ctx->engine.read_past_end()) return fail_eof();
    }
}

// Zeroes the CTBs no slice decoded, so a recycled buffer shows nothing of
// its earlier picture, there or through the filters beside them, and keeps
// no motion of it there.
void clear_undecoded(const HevcPicContext& pic, HevcPicture& picture) {
    for (uint32_t rs = 0; rs < pic.pic_size_in_ctbs(); ++rs) {
        if (pic.slice_addr[rs] != -1) continue;
        clear_ctb_motion(picture, size_t{rs % pic.width_in_ctbs} << pic.ctb_log2,
                         size_t{rs / pic.width_in_ctbs} << pic.ctb_log2, pic.ctb_log2);
        for (int c_idx = 0; c_idx < 3; ++c_idx) {
            HevcPlane& plane = picture.plane(c_idx);
            const unsigned log2 = pic.ctb_log2 - (c_idx ? 1 : 0);
            const size_t x = size_t{rs % pic.width_in_ctbs} << log2;
            const size_t y = size_t{rs / pic.width_in_ctbs} << log2;
            const size_t width = std::min(size_t{1} << log2, plane.width - x);
            for (size_t row = y; row < std::min(y + (size_t{1} << log2), plane.height); ++row)
                std::fill_n(plane.row(row) + x, width, uint16_t{0});
        }
    }
}

// Deblocking and then SAO, one CTB row at a time so that both find the
// row's samples in the cache: a row takes its offsets once the row below
// it is deblocked, since deblocking that row changes the row's last rows
// and SAO reads the first row below. The row is then final and goes to the
// output frame. False when there is no memory for the deblocking strengths.
bool apply_loop_filters(const PictureJob& job, HevcPicContext& pic) {
    const auto& headers = pic.slice_headers;
    const unsigned bit_depth = job.sps->bit_depth_luma;
    const bool deblock = std::any_of(headers.begin(), headers.end(), [](const HevcSliceHeader* h) {
        return !h->slice_deblocking_filter_disabled_flag;
    });
    const bool sao = std::any_of(headers.begin(), headers.end(), [](const HevcSliceHeader* h) {
        return h->slice_sao_luma_flag || h->slice_sao_chroma_flag;
    });
    const HevcPicture& picture = *job.picture;
    if (!deblock && !sao) {
        if (job.frame) write_frame_rows(picture, 0, picture.luma.height, *job.frame);
        return true;
    }
    hevc_deblock::PictureStrengths strengths;
    try {
        if (deblock) strengths = hevc_deblock::picture_strengths(pic, *job.pps);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t ctb_size = size_t{1} << pic.ctb_log2;
    for (uint32_t ctb_y = 0; ctb_y <= pic.height_in_ctbs; ++ctb_y) {
        if (deblock && ctb_y < pic.height_in_ctbs)
            hevc_deblock::filter_ctb_row(pic, *job.pps, bit_depth, strengths, ctb_y, *job.picture);
        if (ctb_y == 0) continue;
        if (sao) hevc_sao::apply_ctb_row(pic, *job.sps, *job.pps, ctb_y - 1, *job.picture);
        if (job.frame) {
            const size_t top = (ctb_y - 1) * ctb_size;
            write_frame_rows(picture, top, std::min(top + ctb_size, picture.luma.height), *job.frame);
        }
    }
    return true;
}

// Sizes the picture's motion grid and the tables of its blocks; false when
// there is no memory for them, the tables then emptied so that the next
// picture builds them afresh.
bool size_tables(HevcPicture& picture, HevcPicContext& pic, const HevcSps& sps, const HevcPps& pps) {
    try {
        // Each CTB clears its part of the grid as it is decoded.
        picture.motion.resize(picture.motion_stride * ((picture.luma.height + 15) / 16));
        reset_pic_context(pic, sps, pps);
        return true;
    } catch (const std::bad_alloc&) {
        pic = HevcPicContext{};
        return false;
    }
}

}  // namespace

MediaResult<void> decode_picture(const PictureJob& job) {
    const uint32_t ctbs = job.sps->pic_size_in_ctbs();
    for (const SliceSegment& segment : job.slices) {
        // Every segment was read with the picture's parameter sets.
        if (segment.header.slice_pic_parameter_set_id != job.pps->pps_pic_parameter_set_id)
            return fail_invalid("slice_pic_parameter_set_id");
        if (segment.header.slice_segment_address >= ctbs) return fail_invalid("slice_segment_address");
        if (segment.header.slice_type != SliceType::I && segment.lists.l0.empty())
            return fail_invalid("a predicted slice with no reference picture in the buffer");
        for (const auto* list : {&segment.lists.l0, &segment.lists.l1})
            for (uint32_t position : *list)
                if (position >= job.refs.size()) return fail_invalid("reference list position");
    }
    job.picture->poc = job.poc;
    HevcPicContext own;
    HevcPicContext& pic = job.pic_context ? *job.pic_context : own;
    if (!size_tables(*job.picture, pic, *job.sps, *job.pps)) return std::unexpected(memory_refusal(*job.sps));
    PictureState state{pic, {}, 0, {}, 0, false};
    const std::optional<ScalingFactors> scaling = active_scaling(*job.sps, *job.pps);
    for (const SliceSegment& segment : job.slices)
        HEVC_CHECK(decode_segment(job, segment, scaling ? &*scaling : nullptr, state));
    clear_undecoded(state.pic, *job.picture);
    if (!apply_loop_filters(job, state.pic)) return std::unexpected(memory_refusal(*job.sps));
    return {};
}

}  // namespace slx::hevc::hevc_pic
