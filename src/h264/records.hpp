#pragma once

// The records the decoder's stages hand to each other: statistics, DPB and
// reference-list entries, stored pictures, motion fields, queued slices, the
// per-macroblock record and the slice context.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/spin_lock.hpp"
#include "h264/error.hpp"
#include "h264/params/scaling.hpp"
#include "h264/params/slice_header.hpp"
#include "h264/params/sps.hpp"

namespace slx::h264 {

// Statistics shared with slice jobs; only ever added to.
struct H264Counters {
    std::atomic<uint64_t> pictures{0};
    std::atomic<uint64_t> slices_decoded{0};
    std::atomic<uint64_t> slices_failed{0};
    std::atomic<uint64_t> missing_mbs{0};
};

using Generation = std::atomic<uint64_t>;

// Picture ids are 1..2^31-1; this means none.
inline constexpr int32_t no_picture = -1;

struct RefListEntry {
    size_t dpb_index = 0;
    int32_t poc = 0;
    int32_t id = no_picture;
    bool long_term = false;
};

struct RefLists {
    std::vector<RefListEntry> l0, l1;
};

// Per picture: the motion of its 4x4 blocks and the references of its 8x8 blocks.
struct MotionField {
    struct Mv {
        int16_t x = 0, y = 0;
        bool operator==(const Mv&) const = default;
    };
    std::array<std::vector<Mv>, 2> mv;           // 16·W·H each
    std::array<std::vector<int8_t>, 2> ref_idx;  // 4·W·H each, -1 = list not used
    std::array<std::vector<int32_t>, 2> ref_id;  // 4·W·H each, -1 = none
    size_t width_mbs = 0;
    size_t height_mbs = 0;

    // Where a macroblock's motion begins in the arrays: its first vector and
    // reference index, and the strides of their rows.
    struct MbOrigin {
        size_t first4, first8, stride4, stride8;
    };
    MbOrigin origin(size_t mb_x, size_t mb_y) const {
        const size_t stride4 = 4 * width_mbs, stride8 = 2 * width_mbs;
        return {4 * mb_x + stride4 * 4 * mb_y, 2 * mb_x + stride8 * 2 * mb_y, stride4, stride8};
    }
};

// A shared cell through which later pictures read a picture's motion once
// its slice job has published it.
struct MotionFieldCell {
    par::SpinLock lock;
    std::shared_ptr<const MotionField> field;

    void publish(std::shared_ptr<const MotionField> f);
    std::shared_ptr<const MotionField> read();
    // Polls with the shared back-off until a field is published.
    std::shared_ptr<const MotionField> wait();
};

// Called with a number of microseconds while a thread waits for a slice
// result; empty until install_wait, so that waits only pause before the
// first threaded decoder is made.
using WaitFunction = void (*)(uint32_t micros);
extern std::atomic<WaitFunction> wait_hook;

// Fills wait_hook with a park of the calling thread, once per process.
void install_wait();

// One failed poll of a wait: a pause, or from the 41st poll on a growing
// sleep through wait_hook.
void back_off(uint32_t& failed);

namespace inter_mb {
// A motion field of the size without motion: every reference index "none".
MotionField new_motion_field(size_t width_mbs, size_t height_mbs);
// Makes `f` such a field, keeping its buffers' capacity.
void reset_motion_field(MotionField& f, size_t width_mbs, size_t height_mbs);
// Sets both lists of macroblock (mb_x, mb_y) unused: every reader of a
// field looks at a list's vectors only where its reference index is set.
void mark_lists_unused(MotionField& f, size_t mb_x, size_t mb_y);
// The reference index of a list at a 4x4 block of the picture (-1: list unused).
int ref_idx_at(const MotionField& f, size_t x4, size_t y4, int list);
}  // namespace inter_mb

namespace h264_dpb {
std::shared_ptr<MotionFieldCell> new_motion_field_cell(MotionField field);
}  // namespace h264_dpb

struct DpbEntry {
    size_t width_mbs = 0;
    size_t height_mbs = 0;
    int64_t pts = 0;
    uint64_t serial = 0;
    std::shared_ptr<MotionFieldCell> motion;
    int32_t id = no_picture;
    int32_t poc = 0;
    uint32_t frame_num = 0;
    uint32_t long_term_frame_idx = 0;
    uint8_t reference = 0;  // 0 unused, 1 short-term, 2 long-term
    uint8_t needed_for_output = 0;
    uint8_t non_existing = 0;
};

// One stored picture of the engine: its three planes lie in one block of
// samples, which the frames that show the picture share.
struct PictureBuffer {
    std::shared_ptr<uint8_t[]> samples;
    std::array<std::span<uint8_t>, 3> planes;
    size_t width_mbs = 0;
    size_t height_mbs = 0;
    std::array<size_t, 3> strides{};
    int32_t id = 0;
};

// What reconstruction and deblocking need of one slice.
struct SliceEntry {
    RefLists ref_lists;
    std::optional<PredWeightTable> pred_weights;
    int32_t poc = 0;
    bool constrained_intra_pred_flag = false;
    uint8_t weighted_mode = 0;
    uint8_t disable_deblocking_filter_idc = 0;
    int8_t filter_offset_a = 0;
    int8_t filter_offset_b = 0;
};

// One queued slice, from the NAL layer to the slice job.
struct SliceRecord {
    std::vector<uint8_t> rbsp;
    RefLists ref_lists;
    SliceEntry entry;
    H264SliceHeader header;
    std::shared_ptr<const H264Sps> sps;
    std::shared_ptr<const H264Pps> pps;
    std::shared_ptr<const LevelScaleTables> level_scale;
    std::shared_ptr<MotionFieldCell> colocated;
    int32_t poc = 0;
};

// MbInfo.flags bits.
enum MbFlags : uint16_t {
    MbIntra = 1 << 0,
    MbIntra16x16 = 1 << 1,
    MbPcm = 1 << 2,
    MbSkipped = 1 << 3,
    MbTransform8x8 = 1 << 4,
    MbDirect16x16 = 1 << 5,
    MbIntra4x4 = 1 << 6,
    MbIntra8x8 = 1 << 7,
    MbUniformMotion = 1 << 8,
    // The record's vector differences are written; without it they read as
    // zero: a macroblock with none does not write their cache line.
    MbMvd = 1 << 9,
};

// Bits of the coded-block mask.
inline constexpr unsigned cb_bit = 16;        // Cb 4x4 blocks 16..19
inline constexpr unsigned cr_bit = 20;        // Cr 4x4 blocks 20..23
inline constexpr unsigned luma_8x8_bit = 24;  // luma 8x8 blocks 24..27

// Two cache lines, aligned: the first holds everything neighbours and the
// later stages read, the second the motion vector differences that only
// CABAC's context selection reads (see MbMvd).
struct alignas(64) MbInfo {
    uint16_t slice_number = 0;
    uint16_t flags = 0;
    uint8_t qp = 0;
    uint8_t qp_cb = 0;
    uint8_t qp_cr = 0;
    uint8_t cbp = 0;
    uint32_t coded_mask = 0;
    uint32_t coeff_offset = 0;
    uint16_t nonzero_luma = 0;
    uint8_t intra_chroma_pred_mode = 0;
    uint8_t direct_8x8 = 0;
    uint8_t dc_coded = 0;
    uint8_t intra16x16_pred_mode = 0;
    uint8_t total_coeff[24] = {};
    int8_t intra_modes[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    alignas(64) uint8_t mvd_l0[16][2] = {};
    uint8_t mvd_l1[16][2] = {};
};
static_assert(sizeof(MbInfo) == 128 && offsetof(MbInfo, mvd_l0) == 64);

struct Neighbour {
    bool available = false;
    size_t address = 0;
};

// The motion of the current macroblock and of the neighbouring blocks that
// vector prediction and CABAC contexts read: vectors of the 4x4 blocks
// (-1..4, -1..3) around and inside the macroblock in rows of 8, reference
// indices of the 8x8 blocks they lie in. The neighbours are read from the
// motion field once per macroblock.
struct MotionCache {
    static constexpr int stride = 8;
    static constexpr int index(int x4, int y4) { return x4 + 1 + stride * (y4 + 1); }
    // The 8x8 block of 4x4 block (x4, y4) in rows of 4: column -1 left, 0..1 inside, 2 above right.
    static constexpr int ref_index(int x4, int y4) { return ((x4 + 2) >> 1) + 4 * ((y4 + 2) >> 1); }
    // Bits of `available` for the w4 x h4 blocks at (x4, y4) of the macroblock.
    static constexpr uint64_t block_bits(int x4, int y4, int w4, int h4) {
        const uint64_t row = ((uint64_t{1} << w4) - 1) << index(x4, y4);
        uint64_t bits = 0;
        for (int y = 0; y < h4; ++y) bits |= row << (stride * y);
        return bits;
    }

    std::array<std::array<MotionField::Mv, 5 * stride>, 2> mv{};
    // -1 for intra blocks and unused lists.
    std::array<std::array<int8_t, 12>, 2> ref{};
    // A bit per index: the block exists, lies in the slice and is decoded.
    uint64_t available = 0;
};

// The state of one slice while its macroblocks are parsed.
struct SliceContext {
    Neighbour a, b, c, d;  // left, above, above right, above left
    MotionCache motion_cache;
    const RefLists* ref_lists = nullptr;
    const H264Sps* sps = nullptr;
    const H264Pps* pps = nullptr;
    const H264SliceHeader* header = nullptr;
    const LevelScaleTables* level_scale = nullptr;
    MotionField* motion = nullptr;
    std::vector<MbInfo>* mb_info = nullptr;
    std::array<int32_t, 384> scratch{};
    std::vector<int16_t>* coefficients = nullptr;
    std::vector<uint8_t>* pcm = nullptr;
    std::shared_ptr<MotionFieldCell> colocated;
    std::shared_ptr<const MotionField> colocated_field;
    size_t width_mbs = 0;
    size_t height_mbs = 0;
    size_t mb_x = 0;
    size_t mb_y = 0;
    size_t mb_address = 0;
    int32_t poc = 0;
    int32_t qp = 0;
    // The chroma QPs of luma QP chroma_qp_source, kept while the QP stays.
    int32_t chroma_qp_source = -1;
    uint8_t qp_cb = 0, qp_cr = 0;
    uint32_t coded_mask = 0;
    uint16_t slice_number = 0;
    bool constrained_intra_pred_flag = false;
    bool prev_qp_delta_nonzero = false;
    uint8_t slice_type = SliceI;

    MbInfo& current() { return (*mb_info)[mb_address]; }
    const MbInfo& current() const { return (*mb_info)[mb_address]; }
    MbInfo& at(size_t address) { return (*mb_info)[address]; }
    const MbInfo& at(size_t address) const { return (*mb_info)[address]; }
};

struct NeighbourCount {
    bool available = false;
    uint8_t count = 0;
};

namespace slice {

// Intra macroblock steps shared by both entropy decoders.
// Intra_16x16 of mb_type 1..24: flags, prediction mode; returns the cbp.
uint8_t start_intra_16x16(SliceContext& ctx, uint32_t mb_type);
void set_intra_nxn_flags(MbInfo& mb, bool transform_8x8);
// The prediction mode of block i (decoding order) from its two syntax elements.
void set_intra_mode(SliceContext& ctx, int i, bool transform_8x8, bool prev_flag, int rem);
// Books the 384 samples of an I_PCM macroblock.
void store_pcm(SliceContext& ctx, const uint8_t* samples);
// Checks mb_qp_delta's range and moves the context's qp.
H264Result<void> apply_qp_delta(SliceContext& ctx, int64_t value);

// Moves (x, y) from macroblock `previous` to macroblock `address`:
// macroblocks mostly follow each other, so the position is stepped rather
// than divided out of the address. `previous` SIZE_MAX means none yet.
inline void move_mb_position(size_t previous, size_t address, size_t width_mbs, size_t& x, size_t& y) {
    if (previous != SIZE_MAX && address == previous + 1) {
        if (++x == width_mbs) {
            x = 0;
            ++y;
        }
    } else {
        x = address % width_mbs;
        y = address / width_mbs;
    }
}

// Moves to the macroblock and marks its motion unused. The neighbours'
// motion is read into the cache only for partitions with their own
// prediction syntax (load_neighbour_motion): skipped and direct
// macroblocks read their few neighbours from the motion field.
void start_mb(SliceContext& ctx, size_t address);
// Reads every neighbouring block's motion of the slice's lists into the cache.
void load_neighbour_motion(SliceContext& ctx);
void store_mb_qp(SliceContext& ctx);
// Writes qp, qp_cb and qp_cr of a macroblock for the luma QP.
void set_mb_qp(MbInfo& mb, const H264Pps& pps, int qp);
void flush_coefficients(SliceContext& ctx);
int predict_intra_mode(SliceContext& ctx, int x, int y);
// Where a component's blocks start in MbInfo::total_coeff, and their row length.
inline int total_coeff_base(int component) { return component == 0 ? 0 : component == 1 ? 16 : 20; }
inline int total_coeff_stride(int component) { return component == 0 ? 4 : 2; }
// component 0 luma (x, y 0..3), 1 Cb, 2 Cr (x, y 0..1). Inline: both
// entropy decoders ask twice for every residual block.
inline NeighbourCount total_coeff_left(const SliceContext& ctx, int component, int x, int y) {
    const int base = total_coeff_base(component), stride = total_coeff_stride(component);
    if (x > 0) return {true, ctx.current().total_coeff[base + (x - 1) + stride * y]};
    if (!ctx.a.available) return {};
    return {true, ctx.at(ctx.a.address).total_coeff[base + (stride - 1) + stride * y]};
}
inline NeighbourCount total_coeff_above(const SliceContext& ctx, int component, int x, int y) {
    const int base = total_coeff_base(component), stride = total_coeff_stride(component);
    if (y > 0) return {true, ctx.current().total_coeff[base + x + stride * (y - 1)]};
    if (!ctx.b.available) return {};
    return {true, ctx.at(ctx.b.address).total_coeff[base + x + stride * (stride - 1)]};
}

}  // namespace slice
}  // namespace slx::h264
