#include "h264/slice/direct.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "h264/slice/inter_mb.hpp"

namespace slx::h264::direct {

namespace {

using Mv = MotionField::Mv;

struct Colocated {
    int ref_idx = -1;  // refIdxCol
    int32_t ref_id = no_picture;
    Mv mv{};
};

// The co-located block at 4x4 position (x4, y4) of the picture.
Colocated colocated_at(const MotionField& f, size_t x4, size_t y4) {
    const size_t block8 = x4 / 2 + 2 * f.width_mbs * (y4 / 2);
    for (size_t l = 0; l < 2; ++l) {
        if (f.ref_idx[l][block8] < 0) continue;
        return {f.ref_idx[l][block8], f.ref_id[l][block8], f.mv[l][x4 + 4 * f.width_mbs * y4]};
    }
    return {};
}

// The 4x4 blocks (bit x + 4y) of the 8x8 blocks in `blocks`.
uint16_t blocks_4x4(uint8_t blocks) {
    static constexpr auto table = [] {
        std::array<uint16_t, 16> t{};
        for (int set = 0; set < 16; ++set)
            for (int b = 0; b < 4; ++b)
                if (set & (1 << b))
                    t[static_cast<size_t>(set)] |= static_cast<uint16_t>(0x33 << (2 * (b % 2) + 8 * (b / 2)));
        return t;
    }();
    return table[blocks & 15];
}

// The 4x4 blocks of the 8x8 blocks in `blocks` of macroblock (mb_x, mb_y)
// whose co-located block stands still: its first reference and a vector
// of at most one quarter sample each way. With the inference a quadrant
// follows its corner.
uint16_t still_blocks(const MotionField& f, size_t mb_x, size_t mb_y, uint8_t blocks, bool inference) {
    const auto [first4, first8, stride4, stride8] = f.origin(mb_x, mb_y);
    const int8_t* ref0 = f.ref_idx[0].data() + first8;
    const int8_t* ref1 = f.ref_idx[1].data() + first8;
    const Mv* mv0 = f.mv[0].data() + first4;
    const Mv* mv1 = f.mv[1].data() + first4;
    const auto still_at = [&](size_t x, size_t y) {
        const size_t b8 = x / 2 + stride8 * (y / 2), b4 = x + stride4 * y;
        const bool first_list = ref0[b8] >= 0;
        const int ref = first_list ? ref0[b8] : ref1[b8];
        const Mv mv = first_list ? mv0[b4] : mv1[b4];
        return ref == 0 && mv.x >= -1 && mv.x <= 1 && mv.y >= -1 && mv.y <= 1;
    };
    uint16_t still = 0;
    if (inference) {
        // The corners, each the whole quadrant's.
        uint8_t still_quadrants = 0;
#pragma GCC unroll 4
        for (size_t b = 0; b < 4; ++b)
            if ((blocks >> b) & 1 && still_at(3 * (b % 2), 3 * (b / 2)))
                still_quadrants = static_cast<uint8_t>(still_quadrants | 1 << b);
        return blocks_4x4(still_quadrants);
    }
    for (size_t b = 0; b < 4; ++b) {
        if (!(blocks & (1 << b))) continue;
        const size_t bx = 2 * (b % 2), by = 2 * (b / 2);
        for (size_t y = by; y < by + 2; ++y)
            for (size_t x = bx; x < bx + 2; ++x)
                if (still_at(x, y)) still = static_cast<uint16_t>(still | 1 << (x + 4 * y));
    }
    return still;
}

int min_positive(int a, int b) { return a >= 0 && b >= 0 ? std::min(a, b) : std::max(a, b); }

// Sets a list's vectors of the 8x8 blocks in `blocks` in the cache: one
// vector per 8x8 block, or per 4x4 block without the inference.
void set_block_mvs(SliceContext& ctx, int list, uint8_t blocks, const Mv (&mvs)[16], bool per_4x4) {
    for (int b = 0; b < 4; ++b) {
        if (!(blocks & (1 << b))) continue;
        const int bx = 2 * (b % 2), by = 2 * (b / 2);
        if (!per_4x4) {
            inter_mb::set_partition_mv(ctx, list, bx, by, 2, 2, mvs[bx + 4 * by]);
            continue;
        }
        for (int y = by; y < by + 2; ++y)
            for (int x = bx; x < bx + 2; ++x) inter_mb::set_partition_mv(ctx, list, x, y, 1, 1, mvs[x + 4 * y]);
    }
}

// Sets one vector of a list on the 8x8 blocks in `blocks` in the cache.
void fill_blocks(SliceContext& ctx, int list, uint8_t blocks, Mv mv) {
    for (int b = 0; b < 4; ++b)
        if (blocks & (1 << b)) inter_mb::set_partition_mv(ctx, list, 2 * (b % 2), 2 * (b / 2), 2, 2, mv);
}

// Sets a list's reference index of the 8x8 blocks in `blocks` in the cache.
void set_block_refs(SliceContext& ctx, int list, uint8_t blocks, const int (&refs)[4]) {
    for (int b = 0; b < 4; ++b)
        if (blocks & (1 << b)) inter_mb::set_partition_ref(ctx, list, 2 * (b % 2), 2 * (b / 2), 2, 2, refs[b]);
}

// Whether a list's motion is one reference and one vector over the whole macroblock.
bool is_uniform(const int (&refs)[4], const Mv (&mvs)[16]) {
    bool uniform = refs[0] == refs[1] && refs[0] == refs[2] && refs[0] == refs[3];
    for (int i = 1; i < 16 && uniform; ++i) uniform = mvs[i] == mvs[0];
    return uniform;
}

// Writes both lists' motion of the blocks: stored at once for a whole
// macroblock, else left in the cache for the macroblock's other partitions.
// True when each list is one reference and vector over the whole macroblock.
bool set_motion(SliceContext& ctx, uint8_t blocks, const int (&refs)[2][4], const Mv (&mvs)[2][16], bool per_4x4) {
    if (blocks == 0xF && is_uniform(refs[0], mvs[0]) && is_uniform(refs[1], mvs[1])) {
        inter_mb::store_uniform_lists(ctx, {refs[0][0], refs[1][0]}, {mvs[0][0], mvs[1][0]});
        return true;
    }
    for (int list = 0; list < 2; ++list) {
        set_block_refs(ctx, list, blocks, refs[list]);
        set_block_mvs(ctx, list, blocks, mvs[list], per_4x4);
    }
    if (blocks == 0xF) inter_mb::store_motion(ctx);
    return false;
}

// Stored modulo 2^16, as the motion field keeps 16-bit vectors.
int16_t wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// The co-located first-list vectors of the top and bottom rows of the
// macroblocks ahead, in a picture decoded long before and out of the cache;
// a line holds four macroblocks' rows.
void prefetch_ahead(const MotionField& col, size_t mb_x, size_t mb_y) {
    const std::vector<Mv>& mv = col.mv[0];
    const size_t top = 4 * (mb_x + 4) + 16 * col.width_mbs * mb_y, bottom = top + 12 * col.width_mbs;
    __builtin_prefetch(mv.data() + std::min(top, mv.size()));
    __builtin_prefetch(mv.data() + std::min(bottom, mv.size()));
}

H264Result<const MotionField*> colocated_field(SliceContext& ctx) {
    if (!ctx.colocated_field) {
        if (!ctx.colocated) return fail_invalid("no co-located picture");
        ctx.colocated_field = ctx.colocated->wait();
    }
    const MotionField& f = *ctx.colocated_field;
    if (f.width_mbs != ctx.width_mbs || f.height_mbs != ctx.height_mbs)
        return fail_invalid("co-located picture has a different size");
    return &f;
}

}  // namespace

int poc_distance(int32_t a, int32_t b) {
    return static_cast<int>(std::clamp<int64_t>(int64_t{a} - int64_t{b}, -128, 127));
}

H264Result<bool> predict_direct(SliceContext& ctx, uint8_t blocks) {
    const RefLists& lists = *ctx.ref_lists;
    if (lists.l0.empty() || lists.l1.empty()) return fail_invalid("direct prediction without reference lists");
    auto field = colocated_field(ctx);
    if (!field) return fail(field.error());
    const MotionField& col = **field;
    const bool inference = ctx.sps->direct_8x8_inference_flag;
    prefetch_ahead(col, ctx.mb_x, ctx.mb_y);
    // The co-located block of 4x4 block (x, y) of the macroblock.
    const auto col_block = [&](int x, int y) {
        if (inference) {
            x = x < 2 ? 0 : 3;
            y = y < 2 ? 0 : 3;
        }
        return colocated_at(col, 4 * ctx.mb_x + static_cast<size_t>(x), 4 * ctx.mb_y + static_cast<size_t>(y));
    };

    if (ctx.header->direct_spatial_mv_pred_flag) {
        int ref[2];
        Mv pred[2] = {};
        // Whatever the partition, the neighbours are those of the whole macroblock.
        const auto n = std::array{mvpred::macroblock_neighbours(ctx, 0), mvpred::macroblock_neighbours(ctx, 1)};
        for (size_t list = 0; list < 2; ++list)
            ref[list] = min_positive(n[list][0].ref_idx, min_positive(n[list][1].ref_idx, n[list][2].ref_idx));
        const bool zero = ref[0] < 0 && ref[1] < 0;
        if (zero) ref[0] = ref[1] = 0;
        else
            for (size_t list = 0; list < 2; ++list)
                if (ref[list] >= 0) pred[list] = mvpred::median(n[list], ref[list], mvpred::Shape::Other, 0);
        // The co-located motion matters only to a list predicting from its
        // first reference: the 4x4 blocks where it stands still.
        const bool needs_col = !zero && (ref[0] == 0 || ref[1] == 0) && !lists.l1[0].long_term;
        const uint16_t requested = blocks_4x4(blocks);
        const uint16_t still = needs_col ? still_blocks(col, ctx.mb_x, ctx.mb_y, blocks, inference) : 0;
        Mv moving[2];
        uint16_t list_still[2];
        bool uniform = blocks == 0xF;
        for (int list = 0; list < 2; ++list) {
            moving[list] = zero || ref[list] < 0 ? Mv{} : pred[list];
            list_still[list] = needs_col && ref[list] == 0 ? still : 0;
            if (list_still[list] == requested) {
                moving[list] = Mv{};
                list_still[list] = 0;
            }
            uniform &= list_still[list] == 0;
        }
        if (uniform) {
            inter_mb::store_uniform_lists(ctx, ref, moving);
            return true;
        }
        for (int list = 0; list < 2; ++list) {
            const int r[4] = {ref[list], ref[list], ref[list], ref[list]};
            set_block_refs(ctx, list, blocks, r);
            if (list_still[list] == 0) {
                fill_blocks(ctx, list, blocks, moving[list]);
                continue;
            }
            for (int i = 0; i < 16; ++i)
                if ((requested >> i) & 1)
                    inter_mb::set_partition_mv(ctx, list, i % 4, i / 4, 1, 1,
                                               (list_still[list] >> i) & 1 ? Mv{} : moving[list]);
        }
        if (blocks == 0xF) inter_mb::store_motion(ctx);
        return false;
    }

    // Vectors by 4x4 block of the macroblock, and references by 8x8 block.
    Mv mvs[2][16];
    int refs[2][4];
    for (int b = 0; b < 4; ++b) {
        refs[0][b] = refs[1][b] = 0;
        if (!(blocks & (1 << b))) continue;
        const int bx = 2 * (b % 2), by = 2 * (b / 2);
        // With the inference every 4x4 block of the quadrant shares the corner's co-located block.
        const Colocated first = col_block(bx, by);
        int ref0 = 0;
        if (first.ref_idx >= 0)
            for (size_t i = 0; i < lists.l0.size(); ++i)
                if (lists.l0[i].id == first.ref_id) {
                    ref0 = static_cast<int>(i);
                    break;
                }
        refs[0][b] = ref0;
        const RefListEntry& r0 = lists.l0[static_cast<size_t>(ref0)];
        const int tb = poc_distance(ctx.poc, r0.poc);
        const int td = poc_distance(lists.l1[0].poc, r0.poc);
        const bool plain = r0.long_term || td == 0;
        int dsf = 0;
        if (!plain) {
            const int tx = (16384 + std::abs(td / 2)) / td;
            dsf = std::clamp((tb * tx + 32) >> 6, -1024, 1023);
        }
        for (int y = by; y < by + 2; ++y)
            for (int x = bx; x < bx + 2; ++x) {
                const Colocated c = inference ? first : col_block(x, y);
                Mv mv0 = c.mv, mv1{};
                if (!plain) {
                    const int32_t x0 = (dsf * c.mv.x + 128) >> 8, y0 = (dsf * c.mv.y + 128) >> 8;
                    mv0 = {wrap16(x0), wrap16(y0)};
                    mv1 = {wrap16(x0 - c.mv.x), wrap16(y0 - c.mv.y)};
                }
                mvs[0][x + 4 * y] = mv0;
                mvs[1][x + 4 * y] = mv1;
            }
    }
    return set_motion(ctx, blocks, refs, mvs, !inference);
}

}  // namespace slx::h264::direct
