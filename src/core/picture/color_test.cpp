/*
 * Checks colour conversion against fixed coefficients, reference hashes and hand-worked pixels. It
 * shows that the vector kernels of every processor level give the same bytes as the scalar kernel,
 * and that banded output equals single-threaded output. It also covers Rgba8 pitch copying,
 * refusal of frames whose planes are too small, empty pictures, and the checks that stop the
 * program on caller errors.
 */
#include "core/picture/color.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "core/picture/color_impl.hpp"
#include "testing/core_support.hpp"
#include "testing/fake_pool.hpp"
#include "testing/frames.hpp"
#include "testing/hash.hpp"

namespace slx {
namespace {

constexpr ColorMatrix all_matrices[] = {ColorMatrix::Bt601, ColorMatrix::Bt709, ColorMatrix::Bt2020};

// The buffer is exactly width x height x 4, and conversion is expected to succeed.
std::vector<uint8_t> to_rgba(const VideoFrame& frame) {
    std::vector<uint8_t> out(size_t{frame.width} * frame.height * 4);
    EXPECT_TRUE(color::frame_to_rgba(frame, out).has_value());
    return out;
}

// One pixel of a frame filled with a single colour.
std::array<uint8_t, 4> flat_pixel(PixelFormat format, bool full_range, uint16_t y, uint16_t cb, uint16_t cr) {
    // A 3x3 frame has 2x2 chroma planes, so the last pixel uses the partial chroma sample at the
    // odd edge.
    auto frame = test::yuv_frame(3, 3, format);
    frame.full_range = full_range;
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) test::set_sample(frame, 0, r, c, y);
    for (size_t r = 0; r < 2; ++r) {
        for (size_t c = 0; c < 2; ++c) {
            test::set_sample(frame, 1, r, c, cb);
            test::set_sample(frame, 2, r, c, cr);
        }
    }
    const auto out = to_rgba(frame);
    // Bytes 32 to 35 are pixel 8, the bottom-right corner at row 2, column 2.
    return {out[32], out[33], out[34], out[35]};
}

TEST(YuvCoefficients, FollowMatrixAndRange) {
    auto frame = test::yuv_frame(2, 2, PixelFormat::Yuv420p8);
    // 76309 is 255/219 in 16.16, and 104597 is 2 x (1 - 0.299) x 255/224 x 65536, rounded down.
    const YuvCoefficients narrow_601{8, 16, 76309, 104597, 132201, 25674, 53278};
    EXPECT_EQ(YuvCoefficients::for_frame(frame), narrow_601);

    frame.format = PixelFormat::Yuv420p10;
    EXPECT_EQ(YuvCoefficients::for_frame(frame).bits, 10);
    // Full range must drop the luma offset and scale for every matrix.
    frame.full_range = true;
    for (auto matrix : all_matrices) {
        frame.matrix = matrix;
        const auto k = YuvCoefficients::for_frame(frame);
        EXPECT_EQ(k.y_offset, 0);
        EXPECT_EQ(k.y_scale, 65536);
    }
}

TEST(FrameToRgba, MatchesTheReferenceFormulas) {
    // Each line names a raw file, the size, the depth, a frame index, the matrix, the range and
    // the expected md5 of the RGBA.
    std::ifstream list(test::testdata("color/reference.txt"));
    ASSERT_TRUE(list.good());
    int checked = 0;
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::string file, matrix, range, md5;
        uint32_t width, height, bits;
        size_t index;
        ASSERT_TRUE(fields >> file >> width >> height >> bits >> index >> matrix >> range >> md5) << line;
        SCOPED_TRACE(line);

        std::ifstream in(test::testdata("color/" + file), std::ios::binary);
        const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto frame = test::yuv_frame(width, height, bits == 10 ? PixelFormat::Yuv420p10 : PixelFormat::Yuv420p8);
        size_t frame_bytes = 0;
        for (const auto& plane : frame.planes) frame_bytes += plane.size();
        // Frame index occupies bytes index x frame_bytes onward, with its planes stored in order.
        ASSERT_GE(data.size(), (index + 1) * frame_bytes);
        auto at = data.begin() + static_cast<ptrdiff_t>(index * frame_bytes);
        for (auto& plane : frame.planes) {
            std::copy_n(at, plane.size(), plane.bytes().begin());
            at += static_cast<ptrdiff_t>(plane.size());
        }
        frame.matrix = matrix == "bt601"   ? ColorMatrix::Bt601
                       : matrix == "bt709" ? ColorMatrix::Bt709
                                           : ColorMatrix::Bt2020;
        frame.full_range = range == "full";
        EXPECT_EQ(test::md5_hex(to_rgba(frame)), md5);
        ++checked;
    }
    // Fixes the number of lines, so a shortened list fails instead of passing silently.
    EXPECT_EQ(checked, 48);
}

TEST(FrameToRgba, ClampsAtTheEndsOfTheRange) {
    struct Case {
        PixelFormat format;
        bool full_range;
        uint16_t y, cb, cr;
        std::array<uint8_t, 4> rgba;
    };
    // Worked case for Y 128, Cb 0, Cr 255, narrow: l = 112 x 76309 = 8546608; R sums to 333 after
    // the shift and clamps to 255; G = 8546608 + 25674 x 128 - 53278 x 127 + 32768, which shifts
    // to 77; B goes negative and clamps to 0. Y 5 wraps below the offset and clamps to black.
    const Case cases[] = {
        {PixelFormat::Yuv420p8, false, 16, 128, 128, {0, 0, 0, 255}},
        {PixelFormat::Yuv420p8, false, 235, 128, 128, {255, 255, 255, 255}},
        {PixelFormat::Yuv420p8, false, 5, 128, 128, {0, 0, 0, 255}},
        {PixelFormat::Yuv420p8, false, 255, 128, 128, {255, 255, 255, 255}},
        {PixelFormat::Yuv420p8, true, 0, 128, 128, {0, 0, 0, 255}},
        {PixelFormat::Yuv420p8, true, 255, 128, 128, {255, 255, 255, 255}},
        {PixelFormat::Yuv420p8, false, 128, 0, 255, {255, 77, 0, 255}},
        {PixelFormat::Yuv420p10, false, 940, 512, 512, {255, 255, 255, 255}},
        {PixelFormat::Yuv420p10, false, 64, 512, 512, {0, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << to_string(c.format) << " full " << c.full_range << " Y " << c.y << " Cb "
                                        << c.cb << " Cr " << c.cr);
        EXPECT_EQ(flat_pixel(c.format, c.full_range, c.y, c.cb, c.cr), c.rgba);
    }
}

TEST(FrameToRgba, TenBitSamplesDropTheirLowBits) {
    // Every 10-bit value v against the 8-bit value v / 4, in luma and chroma.
    auto ten = test::yuv_frame(1024, 2, PixelFormat::Yuv420p10);
    auto eight = test::yuv_frame(1024, 2, PixelFormat::Yuv420p8);
    for (uint16_t x = 0; x < 1024; ++x) {
        for (size_t r = 0; r < 2; ++r) {
            test::set_sample(ten, 0, r, x, x);
            test::set_sample(eight, 0, r, x, x >> 2);
        }
    }
    for (uint16_t c = 0; c < 512; ++c) {
        // Odd Cb and falling Cr values carry low bits that must vanish under the shift.
        test::set_sample(ten, 1, 0, c, 2 * c + 1);
        test::set_sample(eight, 1, 0, c, (2 * c + 1) >> 2);
        test::set_sample(ten, 2, 0, c, 1023 - 2 * c);
        test::set_sample(eight, 2, 0, c, (1023 - 2 * c) >> 2);
    }
    EXPECT_EQ(to_rgba(ten), to_rgba(eight));
}

// Random 10-bit samples; every `stray`th word keeps random bits above the
// low 10, which only the scalar kernel's wrapping arithmetic handles.
void fill_random_10bit(VideoFrame& frame, std::mt19937& rng, size_t stray) {
    // Clears all but the low two bits of each little-endian high byte, except in every stray-th
    // word. Word 0 of each plane always keeps its random high byte, and a stray of 1 keeps every
    // word random.
    test::fill_random(frame, rng);
    for (auto& plane : frame.planes)
        for (size_t i = 1; i < plane.size(); i += 2)
            if ((i / 2) % stray != 0) plane.bytes()[i] &= 3;
}

TEST(ConvertRows, VectorKernelMatchesScalarKernel) {
    std::mt19937 rng(7);
    // Widths fall below, at and beyond the 16- and 32-column vector steps. Odd heights leave a
    // lone last row.
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1},  {15, 3}, {16, 2}, {17, 5},   {31, 7},
                                                   {33, 9}, {47, 1}, {64, 4}, {1366, 3}, {101, 33}};
    struct Fill {
        const char* name;
        PixelFormat format;
        size_t stray;  // 10-bit only; 1 leaves every word random
    };
    const Fill fills[] = {{"8-bit", PixelFormat::Yuv420p8, 0},
                          {"10-bit", PixelFormat::Yuv420p10, 1000000},
                          {"10-bit, some words above 1023", PixelFormat::Yuv420p10, 37},
                          {"10-bit, every word random", PixelFormat::Yuv420p10, 1}};
    for (const auto& fill : fills) {
        for (const auto& [w, h] : sizes) {
            for (auto matrix : all_matrices) {
                for (bool full : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << fill.name << " " << w << "x" << h << " matrix " << int(matrix) << " full " << full);
                    auto frame = test::yuv_frame(w, h, fill.format, rng() % 5);
                    if (fill.format == PixelFormat::Yuv420p10) {
                        fill_random_10bit(frame, rng, fill.stray);
                    } else {
                        test::fill_random(frame, rng);
                    }
                    frame.matrix = matrix;
                    frame.full_range = full;
                    const auto k = YuvCoefficients::for_frame(frame);
                    // Whole frames, and a band that starts further down.
                    for (uint32_t first : {0u, 2u}) {
                        // A one-row frame has no band starting at row 2.
                        if (first > h) continue;
                        // Each buffer starts with a different fill byte (1, 2, 3), so any byte a
                        // kernel fails to write shows as a mismatch.
                        std::vector<uint8_t> vector_out(size_t{h - first} * w * 4, 1);
                        std::vector<uint8_t> scalar_out(vector_out.size(), 2);
                        ASSERT_TRUE(color::convert_rows_scalar(frame, k, scalar_out, first, h, 0));
                        ASSERT_TRUE(color::convert_rows(frame, vector_out, first, h));
                        ASSERT_EQ(vector_out, scalar_out);
                        // Every level's form of the kernel table, SSE2 alone among them.
                        for (const cpu::Level level : cpu::levels()) {
                            if (level == cpu::Level::Scalar) continue;
                            std::vector<uint8_t> level_out(vector_out.size(), 3);
                            // make_kernels is called directly so that every level is tested
                            // whatever this processor picks.
                            color::detail::make_kernels(level).convert_rows(frame, k, level_out.data(), first, h);
                            ASSERT_EQ(level_out, scalar_out) << cpu::name(level);
                        }
                    }
                }
            }
        }
    }
}

TEST(ConvertRows, VectorKernelsMatchScalarKernelForEverySample) {
    // Every vector form of the kernel table (AVX2 where the processor has it, and SSE2).
    if (cpu::level() < cpu::Level::Avx2) std::cout << "no AVX2 here: only the SSE2 kernel is checked\n";
    // Chroma column i and row j hold Cb i and Cr j; over the 64 passes the
    // four pixels of each chroma sample take every luma value between them,
    // so the vector kernel sees every (Y, Cb, Cr) of each matrix and range.
    auto frame = test::yuv_frame(512, 512, PixelFormat::Yuv420p8);
    // Cb equals the chroma column and Cr the chroma row, so the 256 x 256 chroma samples hold
    // every (Cb, Cr) pair.
    for (size_t j = 0; j < 256; ++j) {
        for (size_t i = 0; i < 256; ++i) {
            test::set_sample(frame, 1, j, i, static_cast<uint16_t>(i));
            test::set_sample(frame, 2, j, i, static_cast<uint16_t>(j));
        }
    }
    std::vector<uint8_t> vector_out(512 * 512 * 4);
    std::vector<uint8_t> scalar_out(vector_out.size());
    for (auto matrix : all_matrices) {
        for (bool full : {false, true}) {
            frame.matrix = matrix;
            frame.full_range = full;
            const auto k = YuvCoefficients::for_frame(frame);
            for (uint32_t pass = 0; pass < 64; ++pass) {
                SCOPED_TRACE(testing::Message() << "matrix " << int(matrix) << " full " << full << " pass " << pass);
                for (uint32_t r = 0; r < 512; ++r) {
                    uint8_t* row = frame.planes[0].bytes().data() + r * frame.strides[0];
                    for (uint32_t c = 0; c < 512; ++c)
                        row[c] = static_cast<uint8_t>(4 * pass + 2 * (r % 2) + c % 2 + 7 * (c / 2) + 13 * (r / 2));
                }
                ASSERT_TRUE(color::convert_rows_scalar(frame, k, scalar_out, 0, 512, 0));
                for (const cpu::Level level : cpu::levels()) {
                    if (level == cpu::Level::Scalar) continue;
                    std::fill(vector_out.begin(), vector_out.end(), uint8_t{0});
                    color::detail::make_kernels(level).convert_rows(frame, k, vector_out.data(), 0, 512);
                    ASSERT_EQ(vector_out, scalar_out) << "kernel " << cpu::name(level);
                }
            }
        }
    }
}

TEST(ConvertRowsScalar, LeavesColumnsBeforeTheFirstAlone) {
    auto frame = test::yuv_frame(20, 2, PixelFormat::Yuv420p8);
    std::vector<uint8_t> band(20 * 2 * 4, 7);
    // Starting at column 16, the first 16 pixels must keep the fill byte 7, and only alpha is
    // checked to tell them apart.
    ASSERT_TRUE(color::convert_rows_scalar(frame, YuvCoefficients::for_frame(frame), band, 0, 2, 16));
    for (size_t r = 0; r < 2; ++r) {
        for (size_t x = 0; x < 20; ++x) {
            const uint8_t alpha = band[(r * 20 + x) * 4 + 3];
            EXPECT_EQ(alpha, x < 16 ? 7 : 255) << r << "," << x;
        }
    }
}

TEST(FrameToRgba, BandHeightsGiveTwoBandsPerWorker) {
    struct Case {
        uint32_t height;
        size_t workers;
        uint32_t rows;
    };
    // 720 rows on 8 workers gives 45, rounded up to 46. 100 on 8 gives 7, raised to 8 and then to
    // the minimum of 16.
    const Case cases[] = {{1080, 4, 136}, {1080, 8, 68}, {720, 8, 46}, {100, 8, 16}, {512, 2, 128}, {33, 2, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(color::detail::band_rows(c.height, c.workers), c.rows) << c.height << " / " << c.workers;
}

TEST(FrameToRgba, BandedOutputEqualsSingleThreaded) {
    struct Case {
        uint32_t width, height;
        PixelFormat format;
        size_t workers;
        bool banded;
    };
    // 511 x 512 is 261632 pixels, below the banding limit, so the pool must not be called.
    const Case cases[] = {
        {512, 512, PixelFormat::Yuv420p8, 2, true},   {511, 512, PixelFormat::Yuv420p8, 8, false},
        {1366, 301, PixelFormat::Yuv420p8, 4, true},  {645, 407, PixelFormat::Yuv420p10, 8, true},
        {1920, 1080, PixelFormat::Yuv420p8, 3, true},
    };
    std::mt19937 rng(11);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " workers " << c.workers);
        auto frame = test::yuv_frame(c.width, c.height, c.format, 3);
        test::fill_random(frame, rng);
        std::vector<uint8_t> single(size_t{c.width} * c.height * 4);
        // The single-threaded reference is made before the fake pool is installed.
        ASSERT_TRUE(color::convert_rows(frame, single, 0, c.height));

        test::ScopedPoolWorkers workers(c.workers);
        const size_t calls_before = workers.pool().calls;
        EXPECT_EQ(to_rgba(frame), single);
        // A banded conversion makes exactly one pool call, and an inline one makes none.
        EXPECT_EQ(workers.pool().calls - calls_before, c.banded ? 1u : 0u);
    }
}

TEST(FrameToRgba, CopiesRgbaRowsWithTheirPitch) {
    VideoFrame frame;
    frame.format = PixelFormat::Rgba8;
    frame.width = 3;
    frame.height = 2;
    for (size_t stride : {size_t{16}, size_t{12}, size_t{5}}) {
        SCOPED_TRACE(stride);
        frame.strides[0] = stride;
        // The expected pitch never falls below the 12-byte row, so strides of 5 and 12 both give
        // rows 12 bytes apart.
        const size_t pitch = std::max<size_t>(stride, 12);
        // The plane holds exactly one pitch plus the last row's 12 bytes.
        frame.planes[0].resize(pitch + 12);
        for (size_t i = 0; i < frame.planes[0].size(); ++i) frame.planes[0].bytes()[i] = static_cast<uint8_t>(i);
        // Two spare bytes past the picture show whether the copy writes beyond width x height x 4.
        std::vector<uint8_t> out(3 * 2 * 4 + 2, 0xEE);
        ASSERT_TRUE(color::frame_to_rgba(frame, out));
        for (size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(out[i], i);
            EXPECT_EQ(out[12 + i], pitch + i);
        }
        // Bytes past the picture keep their value.
        EXPECT_EQ(out[24], 0xEE);
        EXPECT_EQ(out[25], 0xEE);
    }
}

TEST(FrameToRgba, RefusesPlanesTooSmallForTheFrame) {
    struct Case {
        const char* what;
        void (*damage)(VideoFrame&);
    };
    // Each case damages one field; the overflowing stride makes the plane size impossible to
    // compute.
    const Case cases[] = {
        {"luma one byte short", [](VideoFrame& f) { f.planes[0].pop_back(); }},
        {"cb one byte short", [](VideoFrame& f) { f.planes[1].pop_back(); }},
        {"cr empty", [](VideoFrame& f) { f.planes[2].clear(); }},
        {"stride overflows", [](VideoFrame& f) { f.strides[0] = SIZE_MAX / 2; }},
        {"planes of an 8-bit frame", [](VideoFrame& f) { f.format = PixelFormat::Yuv420p10; }},
        {"rgba larger than its plane", [](VideoFrame& f) { f.format = PixelFormat::Rgba8; }},
        {"unknown format", [](VideoFrame& f) { f.format = static_cast<PixelFormat>(7); }},
        {"unknown matrix", [](VideoFrame& f) { f.matrix = static_cast<ColorMatrix>(3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto frame = test::yuv_frame(9, 7, PixelFormat::Yuv420p8, 2);
        // The last row of a plane needs no padding after it.
        for (auto& plane : frame.planes) plane.erase(plane.end() - 2, plane.end());
        std::vector<uint8_t> out(9 * 7 * 4);
        // The frame must convert before it is damaged, so each refusal comes from the damage
        // alone.
        ASSERT_TRUE(color::frame_to_rgba(frame, out));
        c.damage(frame);
        const auto result = color::frame_to_rgba(frame, out);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), MediaError::Kind::InvalidData);
        // convert_rows makes the same geometry check for a two-row band.
        EXPECT_FALSE(color::convert_rows(frame, std::span(out).first(9 * 2 * 4), 0, 2));
    }
}

TEST(FrameToRgba, EmptyPicturesNeedNoPlanes) {
    VideoFrame frame;
    frame.width = 0;
    frame.height = 5;
    // The planes stay empty; a zero width or height means zero output bytes, so the empty buffer
    // is enough.
    frame.strides = {64, 32, 32};
    std::vector<uint8_t> out;
    EXPECT_TRUE(color::frame_to_rgba(frame, out));
    frame.width = 5;
    frame.height = 0;
    EXPECT_TRUE(color::frame_to_rgba(frame, out));
}

TEST(FrameToRgbaDeathTest, StopsOnCallerErrors) {
    auto frame = test::yuv_frame(4, 4, PixelFormat::Yuv420p8);
    std::vector<uint8_t> out(4 * 4 * 4 - 1);
    // These are caller errors that stop the program through require rather than returning an
    // error.
    EXPECT_DEATH((void)color::frame_to_rgba(frame, out), "output buffer too small");
    std::vector<uint8_t> band(4 * 2 * 4);
    // Row 1 is odd, so the band does not start on a chroma row.
    EXPECT_DEATH((void)color::convert_rows(frame, band, 1, 3), "bad row band");
    // The band would end past the last row of a 4-row frame.
    EXPECT_DEATH((void)color::convert_rows(frame, {}, 4, 5), "bad row band");
    // The band holds two rows' bytes, but three rows are requested.
    EXPECT_DEATH((void)color::convert_rows(frame, band, 0, 3), "output band has the wrong size");
}

}  // namespace
}  // namespace slx
