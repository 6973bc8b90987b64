// Residual coding, scaling and transforms, intra prediction and output
// conversion on a hand-built slice context; the pool of picture buffers.

#include <gtest/gtest.h>

#include <algorithm>

#include "hevc/cabac/contexts.hpp"
#include "hevc/decoder/ctu.hpp"
#include "hevc/decoder/kernels.hpp"
#include "hevc/decoder/residual.hpp"
#include "testing/core_support.hpp"
#include "testing/hevc_pictures.hpp"
#include "testing/hevc_writer.hpp"

namespace slx::hevc {
namespace {

// A picture of one slice with every CTB started, and a context over it.
struct Block {
    HevcSps sps;
    HevcPps pps;
    HevcSliceHeader header;
    HevcPicContext pic;
    std::shared_ptr<HevcPicture> picture;
    std::vector<uint8_t> data;
    // The context points at this Block's own members, so a Block is used where it was built.
    std::unique_ptr<CtuContext> ctx = std::make_unique<CtuContext>();

    // One 64x64 CTB covers the default 64x64 picture; the minimum CB is 8x8.
    explicit Block(uint32_t size = 64, unsigned bit_depth = 8) {
        sps.pic_width_in_luma_samples = sps.pic_height_in_luma_samples = size;
        sps.log2_ctb_size = 6;
        sps.log2_min_cb_size = 3;
        sps.bit_depth_luma = sps.bit_depth_chroma = static_cast<uint8_t>(bit_depth);
        start();
    }
    void start() {
        // Rebuilt from sps, so a test that changes sizes calls start again; slice_addr 0
        // everywhere puts every CTB in slice 0.
        pic = hevc_pic::make_pic_context(sps, pps);
        std::fill(pic.slice_addr.begin(), pic.slice_addr.end(), 0);
        picture = test::zeroed_hevc_picture(sps);
        ctx->sps = &sps;
        ctx->pps = &pps;
        ctx->header = &header;
        ctx->pic = &pic;
        ctx->picture = picture.get();
        ctx->bit_depth = sps.bit_depth_luma;
        ctx->intra = true;
        // Every block starts intra; tests mark inter neighbours themselves.
        for (BlockInfo& b : pic.block_info) b.pred_mode = PredMode::Intra;
    }
    void feed(std::vector<uint8_t> bytes, int qp = 26) {
        // Kept in the Block so the engine's pointer stays valid.
        data = std::move(bytes);
        ctx->engine.data = data.data();
        ctx->engine.len = data.size();
        hevc_cabac::init_engine(ctx->engine, 0);
        // The tests' writers start from qp 26 too, so reader and writer contexts match.
        hevc_cabac::init_contexts(ctx->contexts, 2, false, qp);
    }
    uint16_t& luma(uint32_t x, uint32_t y) { return picture->luma.row(y)[x]; }
};

// A 4x4 luma block holding only its DC level 3 + remaining, sign given.
std::vector<uint8_t> dc_block(unsigned further_ones, uint32_t suffix, unsigned suffix_bits, bool negative) {
    test::hevcw::CabacWriter c(26);
    // Prefixes of 0 put the last coefficient at (0, 0), so the DC is the only one.
    c.decision(ctx::last_sig_coeff_x_prefix, 0);
    c.decision(ctx::last_sig_coeff_y_prefix, 0);
    // The first greater1 flag uses increment 1; with greater2 also 1 the base level is 3.
    c.decision(ctx::coeff_abs_level_greater1_flag + 1, 1);
    c.decision(ctx::coeff_abs_level_greater2_flag, 1);
    c.bypass(negative);
    // The coeff_abs_level_remaining prefix is 4 + further_ones ones ended by a 0; above 3 it
    // carries a suffix of prefix - 3 bits, which is suffix_bits in every case below.
    for (unsigned i = 0; i < 4 + further_ones; ++i) c.bypass(1);
    c.bypass(0);
    c.bypass_bits(suffix_bits, suffix);
    c.terminate(1);
    return c.finish();
}

TEST(HevcResidual, EscapeCodesAndTheirLimits) {
    struct Case {
        unsigned further_ones;
        uint32_t suffix;
        unsigned suffix_bits;
        bool negative;
        std::optional<int32_t> level;
        const char* error;
    };
    // further_ones 13 gives prefix 17: ((1 << 14) + 2) + 16379 = 32765, plus base 3 is 32768.
    // Prefix 34 with a 31-bit suffix overflows; prefix 35 is refused as too large.
    const Case cases[] = {
        {0, 0, 1, false, 3 + 4, nullptr},                 // ((2 + 2) << 0) + 0
        {13, 16379, 14, true, -32768, nullptr},           // the lowest level there is
        {13, 16379, 14, false, {}, "coefficient level"},  // 32768 is one too many
        {30, 0x7FFFFFFF, 31, false, {}, "coefficient level overflow"},
        {31, 0, 0, false, {}, "coefficient level too large"},
    };
    for (const Case& c : cases) {
        Block b;
        b.feed(dc_block(c.further_ones, c.suffix, c.suffix_bits, c.negative));
        // An empty scale leaves levels unscaled, as the expected coefficients show.
        const auto info = hevc_residual::residual_coding(*b.ctx, 2, 0, 0, {});
        if (c.level) {
            ASSERT_TRUE(info) << c.further_ones << ": " << info.error().to_string();
            EXPECT_EQ(b.ctx->coefficients[0], *c.level);
            // The DC is the last and only position.
            EXPECT_EQ(info->max_x + info->max_y, 0u);
        } else {
            ASSERT_FALSE(info) << c.further_ones;
            EXPECT_EQ(info.error(), MediaError::invalid(c.error));
        }
    }
}

TEST(HevcResidual, SignHidingNeedsADistanceAboveThree) {
    // Sign hiding needs the last minus the first significant scan position above 3: 4 - 0 hides
    // the DC's sign, 3 - 0 does not.
    for (const bool far : {false, true}) {
        Block b;
        b.pps.sign_data_hiding_enabled_flag = true;
        test::hevcw::CabacWriter c(26);
        if (far) {  // last at scan position 4, (1, 1)
            c.decision(ctx::last_sig_coeff_x_prefix, 1), c.decision(ctx::last_sig_coeff_x_prefix + 1, 0);
            c.decision(ctx::last_sig_coeff_y_prefix, 1), c.decision(ctx::last_sig_coeff_y_prefix + 1, 0);
            // Scan positions 3, 2 and 1 are not significant; only the DC after them is.
            for (int map : {6, 1, 2}) c.decision(ctx::sig_coeff_flag + map, 0);
        } else {  // last at scan position 3, (0, 2)
            c.decision(ctx::last_sig_coeff_x_prefix, 0);
            c.decision(ctx::last_sig_coeff_y_prefix, 1), c.decision(ctx::last_sig_coeff_y_prefix + 1, 1);
            c.decision(ctx::last_sig_coeff_y_prefix + 2, 0);
            for (int map : {1, 2}) c.decision(ctx::sig_coeff_flag + map, 0);
        }
        c.decision(ctx::sig_coeff_flag + 0, 1);
        // Greater1 flags in reverse scan: the last coefficient with increment 1, then, after that
        // 0, the DC with increment 2; both levels stay 1.
        c.decision(ctx::coeff_abs_level_greater1_flag + 1, 0);
        c.decision(ctx::coeff_abs_level_greater1_flag + 2, 0);
        c.bypass(1);            // the last position is negative
        if (!far) c.bypass(1);  // the DC's own sign, read only without hiding
        c.terminate(1);
        b.feed(c.finish());
        const auto info = hevc_residual::residual_coding(*b.ctx, 2, 0, 0, {});
        ASSERT_TRUE(info) << far << ": " << info.error().to_string();
        // Coefficients are stored row by row, y * 4 + x.
        const size_t last = far ? 1 * 4 + 1 : 2 * 4 + 0;
        EXPECT_EQ(b.ctx->coefficients[last], -1) << far;
        EXPECT_EQ(b.ctx->coefficients[0], far ? 1 : -1) << far;  // hidden: even sum, positive
    }
}

TEST(HevcTransform, PartialTransformsEqualTheFullOnes) {
    const HevcKernels& k = hevc_kernels();
    std::array<int32_t, 1024> coefficients{};
    int32_t partial[1024], full[1024];
    for (unsigned log2 = 2; log2 <= 5; ++log2) {
        const uint32_t size = 1u << log2;
        coefficients.fill(0);
        // Nonzero only at (0, 0), (1, 0) and index size, which is (0, 1), so bounds of 1 and 1
        // cover them all.
        coefficients[0] = 700;
        coefficients[1] = -300;
        coefficients[size] = 45;
        k.inverse_dct[log2 - 2](coefficients.data(), partial, 1, 1, 8);
        k.inverse_dct[log2 - 2](coefficients.data(), full, size - 1, size - 1, 8);
        EXPECT_TRUE(std::equal(partial, partial + size * size, full)) << size;
    }
    // DC only: a flat residual, ((((64 * 1000 + 64) >> 7) * 64 + 2048) >> 12 = 8 at 8 bits.
    coefficients.fill(0);
    coefficients[0] = 1000;
    k.inverse_dct[3](coefficients.data(), full, 0, 0, 8);
    EXPECT_TRUE(std::all_of(full, full + 1024, [&](int32_t r) { return r == full[0]; }));
    EXPECT_EQ(full[0], 8);
}

TEST(HevcResidual, LevelsAreScaledAsTheyAreWritten) {
    struct Case {
        int qp;
        unsigned further_ones;
        uint32_t suffix;
        unsigned suffix_bits;
        bool negative;
        uint8_t list_factor;  // 0: the flat matrix
        int32_t coefficient;
    };
    // At qp 51 level 7 exceeds 32767 and is clipped, while -32768 stays at the lower bound.
    const Case cases[] = {
        {4, 0, 0, 1, false, 0, 224},           // level 7, levelScale 64: (7 * 16 * 64 + 16) >> 5
        {4, 0, 0, 1, true, 0, -224},           //
        {4, 0, 0, 1, false, 32, 448},          // the list's factor in place of 16
        {51, 0, 0, 1, false, 0, 32767},        // clipped to 16 bits
        {51, 13, 16379, 14, true, 0, -32768},  // level -32768
    };
    for (const Case& c : cases) {
        Block b;
        b.ctx->qp_y = c.qp;
        ScalingFactors list;
        // A null scaling pointer means the flat factor 16; only a nonzero list_factor installs the
        // list.
        if (c.list_factor) {
            list.m4[0].fill(c.list_factor);
            b.ctx->scaling = &list;
        }
        b.feed(dc_block(c.further_ones, c.suffix, c.suffix_bits, c.negative));
        const auto info = hevc_residual::residual_coding(*b.ctx, 2, 0, 0, hevc_residual::level_scale(*b.ctx, 0, 2));
        ASSERT_TRUE(info) << c.qp << ": " << info.error().to_string();
        EXPECT_EQ(b.ctx->coefficients[0], c.coefficient) << c.qp << " " << c.further_ones;
    }
}

TEST(HevcTransform, SkipAndBypassAddTheirCoefficients) {
    Block b;
    b.pps.transform_skip_enabled_flag = true;
    // Every sample 128, so the residual shows as the difference from 128.
    std::fill(b.picture->luma.samples.begin(), b.picture->luma.samples.end(), uint16_t{128});
    b.ctx->coefficients.fill(0);
    b.ctx->coefficients[0] = 32767;
    hevc_transform::reconstruct_residual(*b.ctx, 0, 0, 0, 2, {0, 0, true});
    // (32767 * 128 + 2048) >> 12 = 1024 added and clipped to 255.
    EXPECT_EQ(b.luma(0, 0), 255);
    EXPECT_EQ(b.luma(1, 0), 128);

    // The block at x 4 puts index 5, which is (1, 1), at luma (5, 1).
    b.ctx->coefficients[5] = -32;
    hevc_transform::reconstruct_residual(*b.ctx, 0, 4, 0, 2, {1, 1, true});
    EXPECT_EQ(b.luma(5, 1), 127);  // (-32 * 128 + 2048) >> 12 = -1

    // Bypassed coefficients are added as they are: 128 + 100 = 228, and 128 - 200 clipped to 0.
    b.ctx->cu_transquant_bypass = true;
    b.ctx->coefficients[0] = 100;
    b.ctx->coefficients[3] = -200;
    hevc_transform::reconstruct_residual(*b.ctx, 0, 8, 0, 2, {3, 0, false});
    EXPECT_EQ(b.luma(8, 0), 228);
    EXPECT_EQ(b.luma(11, 0), 0);
    // Reconstruction leaves the coefficient array all zero for the next block.
    EXPECT_TRUE(std::all_of(b.ctx->coefficients.begin(), b.ctx->coefficients.end(), [](int32_t v) { return v == 0; }));
}

TEST(HevcIntra, NothingAvailableGivesMidValue) {
    // At 10 bits, with no neighbour available, every reference is 1 << 9 = 512.
    Block b(64, 10);
    // The block at (0, 0) has no neighbours: luma 8x8 with mode 26, then Cb 4x4 with mode 0.
    hevc_intra::predict(*b.ctx, 0, 0, 0, 3, 26);
    hevc_intra::predict(*b.ctx, 1, 0, 0, 2, 0);
    EXPECT_EQ(b.luma(7, 7), 512);
    EXPECT_EQ(b.picture->cb.row(3)[3], 512);
}

TEST(HevcIntra, ConstrainedPredictionSkipsInterNeighbours) {
    for (const bool constrained : {false, true}) {
        Block b(16);
        b.sps.log2_ctb_size = 4;
        // Started again so the grid follows the 16x16 CTB.
        b.start();
        b.pps.constrained_intra_pred_flag = constrained;
        std::fill(b.picture->luma.samples.begin(), b.picture->luma.samples.end(), uint16_t{50});
        // Rows 4 to 15 cover both the left and below-left references of the 4x4 block at (4, 4).
        for (uint32_t y = 4; y < 16; ++y) b.luma(3, y) = 200;  // the column left of the block
        // The left neighbours are inter, the ones above intra.
        hevc_ctu::for_blocks(b.pic, 0, 4, 4, 12, [](BlockInfo& info) { info.pred_mode = PredMode::Inter; });
        hevc_intra::predict(*b.ctx, 0, 4, 4, 2, 10);  // horizontal: copies the left column
        // With the constraint the inter samples are unused and are filled from the intra samples
        // above, all 50.
        EXPECT_EQ(b.luma(7, 6), constrained ? 50 : 200) << constrained;
    }
}

TEST(HevcIntra, StrongSmoothingThreshold) {
    // A 32x32 block at (32, 32) whose top row rises to a step at its end:
    // a second difference of 7 smooths strongly, 8 falls back to [1 2 1].
    auto predict = [](int step, bool strong) {
        Block b(64);
        b.sps.strong_intra_smoothing_enabled_flag = strong;
        std::fill(b.picture->luma.samples.begin(), b.picture->luma.samples.end(), uint16_t{100});
        // The above-right references past x 63 lie outside the picture and take 100 + step as
        // well, so corner 100, middle 100 + step and end 100 + step give a second difference of
        // step, and strong smoothing needs it below 1 << (8 - 5) = 8.
        for (uint32_t x = 32; x < 64; ++x) b.luma(x, 31) = static_cast<uint16_t>(x >= 48 ? 100 + step : 100);
        // Planar, mode 0, on a 32x32 luma block.
        hevc_intra::predict(*b.ctx, 0, 32, 32, 5, 0);
        const auto& samples = b.picture->luma.samples;
        // The whole luma plane, so any difference in filtering shows.
        return std::vector<uint16_t>(samples.begin(), samples.end());
    };
    EXPECT_NE(predict(7, true), predict(7, false));
    EXPECT_EQ(predict(8, true), predict(8, false));
}

// The frame of a whole decoded picture, written as decoding writes it.
VideoFrame to_frame(const HevcPicture& picture, const OutputFormat& format) {
    SamplePool blocks(0);
    // A target at the picture's full luma size; all rows are written and then wrapped as a frame.
    const FrameTarget target = hevc_pic::frame_target(picture.luma.width, picture.luma.height, format, blocks);
    hevc_pic::write_frame_rows(picture, 0, picture.luma.height, target);
    return hevc_pic::frame_of(target, format);
}

VideoFrame to_frame(const HevcPicture& picture, const HevcSps& sps) {
    return to_frame(picture, hevc_pic::output_format(sps));
}

TEST(HevcPicture, FramesCroppedToTheirWindow) {
    HevcSps sps;
    sps.pic_width_in_luma_samples = 1920;
    sps.pic_height_in_luma_samples = 1088;
    sps.conf_win_bottom_offset = 8;
    auto picture = test::zeroed_hevc_picture(sps);
    // The last sample inside the 1080 rows; it must end the luma plane, so nothing past the crop
    // is kept.
    picture->luma.row(1079)[1919] = 77;
    VideoFrame frame = to_frame(*picture, sps);
    EXPECT_EQ(frame.width, 1920u);
    EXPECT_EQ(frame.height, 1080u);
    // Chroma rows are half of 1920, one byte a sample at 8 bits.
    EXPECT_EQ(frame.strides[1], 960u);
    EXPECT_EQ(frame.planes[0].back(), 77);
    EXPECT_EQ(frame.format, PixelFormat::Yuv420p8);

    sps.pic_width_in_luma_samples = 1928;
    sps.conf_win_right_offset = 6;  // 1922 wide, then even
    sps.conf_win_left_offset = 0;
    sps.bit_depth_luma = 10;
    picture = test::zeroed_hevc_picture(sps);
    frame = to_frame(*picture, sps);
    EXPECT_EQ(frame.width, 1922u);
    // Two bytes a sample at 10 bits: 1922 * 2.
    EXPECT_EQ(frame.strides[0], 3844u);
    EXPECT_EQ(frame.format, PixelFormat::Yuv420p10);

    for (auto [coeffs, matrix] : {std::pair{1, ColorMatrix::Bt709},
                                  {2, ColorMatrix::Bt709},
                                  {6, ColorMatrix::Bt601},
                                  {9, ColorMatrix::Bt2020},
                                  {8, ColorMatrix::Bt709}}) {
        sps.video_signal.matrix_coeffs = static_cast<uint8_t>(coeffs);
        EXPECT_EQ(to_frame(*picture, sps).matrix, matrix) << coeffs;
    }
    // A format of another size stays inside the planes.
    OutputFormat larger = hevc_pic::output_format(sps);
    larger.width = 4000;
    larger.top = 5000;
    // 5000 rows down lies past the 1088 rows, so the frame has height 0.
    EXPECT_EQ(to_frame(*picture, larger).height, 0u);
}

// A buffer comes back for a picture of its size once nothing else holds it;
// its contents are the picture decoder's to clear (see the decoder's
// undecoded-CTB test).
TEST(HevcPicture, PoolReusesFreeBuffersBySize) {
    HevcSps sps;
    sps.pic_width_in_luma_samples = 64;
    sps.pic_height_in_luma_samples = 32;
    hevc_frame::FramePool pool;
    auto first = pool.get(sps);
    const HevcPicture* buffer = first.get();
    auto held = first;  // an output or a reference list still holds it
    pool.give_back(std::move(first));
    // The buffer is still held elsewhere, so the pool hands out a new one.
    EXPECT_NE(pool.get(sps).get(), buffer);

    pool.give_back(std::move(held));
    HevcSps other = sps;
    other.pic_width_in_luma_samples = 128;
    // Free now but of another size, so not reused; the next request of its own size gets it back.
    EXPECT_NE(pool.get(other).get(), buffer);
    EXPECT_EQ(pool.get(sps).get(), buffer);
}

}  // namespace
}  // namespace slx::hevc
