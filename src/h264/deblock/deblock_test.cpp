#include "h264/deblock/deblock.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "h264/dsp/kernels.hpp"
#include "h264/tables.hpp"

namespace slx::h264 {
namespace {

// A 16x16 luma plane with a step between columns 7 and 8 (vertical edge at 8).
std::vector<uint8_t> step_plane(uint8_t left, uint8_t right) {
    std::vector<uint8_t> p(256);
    for (size_t y = 0; y < 16; ++y)
        for (size_t x = 0; x < 16; ++x) p[y * 16 + x] = x < 8 ? left : right;
    return p;
}

TEST(DeblockKernels, ZeroStrengthLeavesThePlane) {
    auto plane = step_plane(60, 70);
    const auto before = plane;
    kernels().filter_luma_edge(plane, 8, 1, 16, {0, 0, 0, 0}, 255, 18, 51);
    EXPECT_EQ(plane, before);
}

TEST(DeblockKernels, OnlyLinesOfNonZeroQuartersChange) {
    auto plane = step_plane(60, 70);
    kernels().filter_luma_edge(plane, 8, 1, 16, {0, 2, 0, 2}, 255, 18, 40);
    for (size_t y = 0; y < 16; ++y) {
        const bool filtered = (y / 4) % 2 == 1;
        EXPECT_EQ(plane[y * 16 + 7] != 60, filtered) << y;
    }
    // A horizontal chroma edge: bS covers two lines each.
    std::vector<uint8_t> chroma(64);
    for (size_t y = 0; y < 8; ++y)
        for (size_t x = 0; x < 8; ++x) chroma[y * 8 + x] = y < 4 ? 60 : 70;
    kernels().filter_chroma_edge(chroma, 4 * 8, 8, 1, {0, 2, 0, 2}, 255, 18, 40);
    for (size_t x = 0; x < 8; ++x) EXPECT_EQ(chroma[3 * 8 + x] != 60, x == 2 || x == 3 || x == 6 || x == 7) << x;
    // Only p0 and q0 change in chroma.
    EXPECT_EQ(chroma[2 * 8 + 2], 60);
    EXPECT_EQ(chroma[5 * 8 + 2], 70);
}

TEST(DeblockKernels, StrongOrWeakBranch) {
    // alpha 40: (alpha >> 2) + 2 = 12. A step of exactly 12 takes the weak branch.
    const int alpha = 40, beta = 18;
    auto weak = step_plane(60, 72);
    kernels().filter_luma_edge(weak, 8, 1, 16, {4, 4, 4, 4}, alpha, beta, 34);
    EXPECT_EQ(weak[7], (2 * 60 + 60 + 72 + 2) >> 2);
    EXPECT_EQ(weak[6], 60);  // p1 unchanged
    auto strong = step_plane(60, 71);
    kernels().filter_luma_edge(strong, 8, 1, 16, {4, 4, 4, 4}, alpha, beta, 34);
    EXPECT_EQ(strong[7], (60 + 2 * 60 + 2 * 60 + 2 * 71 + 71 + 4) >> 3);
    EXPECT_EQ(strong[6], (60 + 60 + 60 + 71 + 2) >> 2);
    EXPECT_EQ(strong[5], (2 * 60 + 3 * 60 + 60 + 60 + 71 + 4) >> 3);
    EXPECT_EQ(strong[4], 60);  // p3 never changes
}

TEST(DeblockKernels, NormalFilterClipsByTc) {
    // tC0 of bS 2 at indexA 40 is 5; with ap and aq, tC = 7.
    auto vertical = step_plane(60, 70);
    kernels().filter_luma_edge(vertical, 8, 1, 16, {2, 2, 2, 2}, 255, 18, 40);
    const int delta = std::clamp(((70 - 60) * 4 + (60 - 70) + 4) >> 3, -7, 7);
    EXPECT_EQ(vertical[7], 60 + delta);
    EXPECT_EQ(vertical[8], 70 - delta);
    EXPECT_EQ(vertical[6], 60 + std::clamp((60 + ((60 + 70 + 1) >> 1) - 120) >> 1, -5, 5));
}

TEST(DeblockKernels, AlphaZeroBelowIndex16) {
    EXPECT_EQ(tables::alpha_table[15], 0);
    auto plane = step_plane(60, 61);
    const auto before = plane;
    kernels().filter_luma_edge(plane, 8, 1, 16, {4, 4, 4, 4}, tables::alpha_table[15], tables::beta_table[15], 15);
    EXPECT_EQ(plane, before);
}

// Records for a picture of w x h macroblocks, every macroblock in slice 1.
struct Picture {
    size_t w, h;
    std::vector<MbInfo> mbs;
    MotionField motion;
    Picture(size_t w_, size_t h_) : w(w_), h(h_), mbs(w_ * h_), motion(inter_mb::new_motion_field(w_, h_)) {
        for (MbInfo& m : mbs) {
            m.slice_number = 1;
            m.qp = 40;
        }
    }
};

TEST(MotionStrength, Rules) {
    Picture p(1, 1);
    auto& f = p.motion;
    // Block (0,0) in 8x8 block 0 and block (2,0) in 8x8 block 1, both list 0, same picture.
    f.ref_idx[0][0] = f.ref_idx[0][1] = 0;
    f.ref_id[0][0] = f.ref_id[0][1] = 7;
    f.mv[0][2] = {0, 4};
    EXPECT_EQ(deblock::motion_edge_strength(f, 0, 0, 2, 0), 1);
    f.mv[0][2] = {0, 3};
    EXPECT_EQ(deblock::motion_edge_strength(f, 0, 0, 2, 0), 0);
    f.ref_id[0][1] = 8;
    EXPECT_EQ(deblock::motion_edge_strength(f, 0, 0, 2, 0), 1);
    // Different numbers of lists.
    f.ref_id[0][1] = 7;
    f.ref_idx[1][1] = 0;
    f.ref_id[1][1] = 7;
    EXPECT_EQ(deblock::motion_edge_strength(f, 0, 0, 2, 0), 1);
    // Two lists each, the same picture twice, vectors crossed.
    f.ref_idx[1][0] = 0;
    f.ref_id[1][0] = 7;
    f.mv[0][0] = {0, 0};
    f.mv[1][0] = {8, 0};
    f.mv[0][2] = {8, 0};
    f.mv[1][2] = {0, 0};
    EXPECT_EQ(deblock::motion_edge_strength(f, 0, 0, 2, 0), 0);
    f.mv[1][2] = {0, 8};
    EXPECT_EQ(deblock::motion_edge_strength(f, 0, 0, 2, 0), 1);
    // No lists on either side.
    Picture none(1, 1);
    EXPECT_EQ(deblock::motion_edge_strength(none.motion, 0, 0, 1, 0), 0);
}

// The strengths of every macroblock of the picture, one slice without offsets.
std::vector<MbEdges> strengths(const Picture& p) {
    DeblockJob job;
    job.width_mbs = p.w;
    job.height_mbs = p.h;
    job.motion = &p.motion;
    job.mb_info = p.mbs.data();
    job.slice_controls = {{0, 0, 0}};
    job.edges.resize(p.w * p.h);
    deblock::find_strengths(job, 0, p.h);
    return job.edges;
}

TEST(EdgeStrengths, FollowEachBlocksMotion) {
    // Two inter macroblocks side by side, list 0 of picture 7 with vector 0,
    // except block (3, 1) of the first (another vector) and the top right 8x8
    // block of the second (another picture).
    Picture p(2, 1);
    for (MbInfo& m : p.mbs) m.flags = 0;
    auto& f = p.motion;
    std::fill(f.ref_idx[0].begin(), f.ref_idx[0].end(), int8_t{0});
    std::fill(f.ref_id[0].begin(), f.ref_id[0].end(), 7);
    f.mv[0][3 + 8 * 1] = {8, 0};
    f.ref_id[0][3] = 8;
    const auto e = strengths(p);
    using S = MbEdges::Strengths;
    EXPECT_EQ(e[0].vertical, (S{{{}, {}, {}, {0, 1, 0, 0}}}));
    EXPECT_EQ(e[0].horizontal, (S{{{}, {0, 0, 0, 1}, {0, 0, 0, 1}, {}}}));
    EXPECT_EQ(e[1].vertical, (S{{{0, 1, 0, 0}, {}, {1, 1, 0, 0}, {}}}));
    EXPECT_EQ(e[1].horizontal, (S{{{}, {}, {0, 0, 1, 1}, {}}}));
    EXPECT_EQ(e[0].filtered, 0b0110'1000);
    EXPECT_EQ(e[1].filtered, 0b0100'0101);
    // One motion for the whole macroblock: only the coefficients count.
    f.ref_id[0][3] = 7;
    p.mbs[1].flags = MbUniformMotion;
    p.mbs[1].nonzero_luma = 1 << 5;  // block (1, 1)
    const auto u = strengths(p);
    EXPECT_EQ(u[1].vertical, (S{{{0, 1, 0, 0}, {0, 2, 0, 0}, {0, 2, 0, 0}, {}}}));
    EXPECT_EQ(u[1].horizontal, (S{{{}, {0, 2, 0, 0}, {0, 2, 0, 0}, {}}}));
}

TEST(EdgeStrengths, MacroblocksOfOneMotionEach) {
    // Two macroblocks side by side, each one motion in list 0 of picture 7,
    // the second's vector vertically dy; the left edge of the second.
    struct Case {
        const char* name;
        int16_t dy;
        uint16_t left_flags;
        uint16_t left_nonzero;
        std::array<uint8_t, 4> bs;
    };
    const Case cases[] = {
        {"same motion", 3, MbUniformMotion, 0, {0, 0, 0, 0}},
        {"vectors apart", 4, MbUniformMotion, 0, {1, 1, 1, 1}},
        {"coefficients inside the left one only", 4, MbUniformMotion, 0x0001, {1, 1, 1, 1}},
        {"coefficients next to the edge", 0, MbUniformMotion, 0x0080, {0, 2, 0, 0}},
        {"left one intra", 0, MbIntra, 0, {4, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        Picture p(2, 1);
        p.mbs[0].flags = c.left_flags;
        p.mbs[0].nonzero_luma = c.left_nonzero;
        p.mbs[1].flags = MbUniformMotion;
        auto& f = p.motion;
        std::fill(f.ref_idx[0].begin(), f.ref_idx[0].end(), int8_t{0});
        std::fill(f.ref_id[0].begin(), f.ref_id[0].end(), 7);
        for (size_t y = 0; y < 4; ++y)
            for (size_t x = 4; x < 8; ++x) f.mv[0][x + 8 * y] = {0, c.dy};
        const auto e = strengths(p);
        EXPECT_EQ(e[1].vertical[0], c.bs) << c.name;
        EXPECT_EQ((e[1].filtered & 1) != 0, c.bs[0] + c.bs[1] + c.bs[2] + c.bs[3] > 0) << c.name;
        EXPECT_EQ(e[1].filtered & 0xEE, 0) << c.name;
    }
}

// Runs the luma job on a luma plane and tells which samples changed.
std::vector<bool> changed_luma(Picture& p, std::vector<DeblockControls> controls) {
    std::vector<uint8_t> plane(256 * p.w * p.h);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>((i % 16) < 8 ? 60 : 68);
    for (size_t y = 0; y < 16 * p.h; ++y)
        for (size_t x = 0; x < 16 * p.w; ++x)
            plane[y * 16 * p.w + x] = static_cast<uint8_t>((x / 4 + y / 4) % 2 ? 60 : 66);
    const auto before = plane;
    DeblockJob job;
    job.planes[0] = plane;
    job.strides = {16 * p.w, 8 * p.w, 8 * p.w};
    job.width_mbs = p.w;
    job.height_mbs = p.h;
    job.motion = &p.motion;
    job.mb_info = p.mbs.data();
    job.slice_controls = std::move(controls);
    job.edges.resize(p.w * p.h);
    deblock::find_strengths(job, 0, p.h);
    deblock::filter_planes(job, DeblockPlanes::Luma);
    std::vector<bool> changed(plane.size());
    for (size_t i = 0; i < plane.size(); ++i) changed[i] = plane[i] != before[i];
    return changed;
}

TEST(FilterPlanes, EachPlaneOnceInEitherOrder) {
    // Intra macroblocks with a quantiser of their own per chroma plane. The
    // luma job changes only luma and the chroma job only chroma, so both
    // orders give one result; the chroma planes filtered together equal each
    // filtered alone.
    Picture p(2, 2);
    for (size_t i = 0; i < p.mbs.size(); ++i) {
        p.mbs[i].flags = MbIntra;
        p.mbs[i].qp_cb = static_cast<uint8_t>(30 + 3 * i);
        p.mbs[i].qp_cr = static_cast<uint8_t>(45 - 4 * i);
    }
    const std::array<size_t, 3> strides{16 * p.w, 8 * p.w, 8 * p.w};
    std::array<std::vector<uint8_t>, 3> original;
    for (size_t c = 0; c < 3; ++c) {
        original[c].resize(strides[c] * (c == 0 ? 16 : 8) * p.h);
        for (size_t i = 0; i < original[c].size(); ++i)
            original[c][i] = static_cast<uint8_t>(60 + ((i % strides[c]) / 2 + i / strides[c] / 2 + c) % 4 * 3);
    }
    // The planes given (0 Y, 1 Cb, 2 Cr) after running the given jobs.
    const auto filtered = [&](std::vector<size_t> planes, std::vector<DeblockPlanes> jobs) {
        auto samples = original;
        DeblockJob job;
        for (size_t c : planes) job.planes[c] = samples[c];
        job.strides = strides;
        job.width_mbs = p.w;
        job.height_mbs = p.h;
        job.motion = &p.motion;
        job.mb_info = p.mbs.data();
        job.slice_controls = {{0, 2, -2}};
        job.edges.resize(p.w * p.h);
        deblock::find_strengths(job, 0, p.h);
        for (DeblockPlanes j : jobs) deblock::filter_planes(job, j);
        return samples;
    };
    using enum DeblockPlanes;
    const auto luma = filtered({0, 1, 2}, {Luma});
    EXPECT_NE(luma[0], original[0]);
    EXPECT_EQ(luma[1], original[1]);
    EXPECT_EQ(luma[2], original[2]);
    const auto chroma = filtered({0, 1, 2}, {Chroma});
    EXPECT_EQ(chroma[0], original[0]);
    const auto alone_cb = filtered({1}, {Chroma});
    const auto alone_cr = filtered({2}, {Chroma});
    EXPECT_NE(alone_cb[1], original[1]);
    EXPECT_NE(alone_cr[2], original[2]);
    EXPECT_EQ(chroma[1], alone_cb[1]);
    EXPECT_EQ(chroma[2], alone_cr[2]);
    for (const auto& jobs : {std::vector{Luma, Chroma}, std::vector{Chroma, Luma}}) {
        const auto both = filtered({0, 1, 2}, jobs);
        EXPECT_EQ(both[0], luma[0]);
        EXPECT_EQ(both[1], alone_cb[1]);
        EXPECT_EQ(both[2], alone_cr[2]);
    }
}

TEST(FilterPlane, IntraEdgesAndSliceControls) {
    Picture p(2, 1);
    for (MbInfo& m : p.mbs) m.flags = MbIntra;
    // Everything filtered: the macroblock edge at x = 16 and internal edges.
    auto all = changed_luma(p, {{0, 0, 0}});
    EXPECT_TRUE(all[16 * 32 / 2 + 15]);  // row 0.. the sample left of the macroblock edge, some row
    // idc 1: nothing.
    auto none = changed_luma(p, {{1, 0, 0}});
    EXPECT_EQ(std::count(none.begin(), none.end(), true), 0);
    // Second macroblock in slice 2 with idc 2: the shared edge is left, its inside filtered.
    p.mbs[1].slice_number = 2;
    auto split = changed_luma(p, {{1, 0, 0}, {2, 0, 0}});
    for (size_t y = 0; y < 16; ++y) EXPECT_FALSE(split[y * 32 + 15]) << y;
    size_t inside = 0;
    for (size_t y = 0; y < 16; ++y) inside += split[y * 32 + 19];
    EXPECT_GT(inside, 0u);
    // A macroblock that no slice decoded is not filtered, nor is its right neighbour's left edge.
    Picture gap(2, 1);
    for (MbInfo& m : gap.mbs) m.flags = MbIntra;
    gap.mbs[0].slice_number = 0;
    auto g = changed_luma(gap, {{0, 0, 0}});
    for (size_t y = 0; y < 16; ++y) {
        EXPECT_FALSE(g[y * 32 + 15]);
        EXPECT_FALSE(g[y * 32 + 5]);
    }
}

TEST(FilterPlane, InterMacroblockWithoutCoefficientsHasNoInternalEdges) {
    Picture p(1, 1);
    p.mbs[0].flags = MbUniformMotion;
    auto c = changed_luma(p, {{0, 0, 0}});
    EXPECT_EQ(std::count(c.begin(), c.end(), true), 0);
    // With coefficients in block 0 the edges around it get bS 2.
    p.mbs[0].nonzero_luma = 1;
    auto with = changed_luma(p, {{0, 0, 0}});
    EXPECT_GT(std::count(with.begin(), with.end(), true), 0);
}

TEST(FilterPlane, Transform8x8IntraFiltersOnlyTheMiddleEdges) {
    Picture p(1, 1);
    p.mbs[0].flags = MbIntra | MbTransform8x8;
    auto c = changed_luma(p, {{0, 0, 0}});
    // Away from the horizontal middle edge, columns 3 and 11 (next to the
    // 4x4 edges at 4 and 12) keep their samples.
    for (size_t y : {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15}) {
        EXPECT_FALSE(c[y * 16 + 3]) << y;
        EXPECT_FALSE(c[y * 16 + 11]) << y;
    }
}

}  // namespace
}  // namespace slx::h264
