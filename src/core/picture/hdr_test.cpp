/*
 * Tests for HDR tone mapping. They check fixed narrow-range inputs against known RGBA outputs, the
 * clamping of colours outside BT.709, and that only the low ten bits of each sample count. They
 * also check that banded multi-threaded output matches the single-threaded run byte for byte, and
 * that bad input is either refused or stops the process. The last test covers how the screen's
 * colour conversion picks tone mapping and hands on an Rgba8 frame. The helpers tone_map and
 * flat_pixel build frames and collect the RGBA output that most cases compare.
 */
#include "core/picture/hdr.hpp"

#include <gtest/gtest.h>

#include <random>

#include "core/picture/color.hpp"
#include "testing/fake_pool.hpp"
#include "testing/frames.hpp"

namespace slx {
namespace {

// Transfer codes passed to tone_map_to_rgba as its transfer argument.
constexpr uint8_t transfer_pq = 16;
constexpr uint8_t transfer_hlg = 18;

std::vector<uint8_t> tone_map(const VideoFrame& frame, uint8_t transfer) {
    // Four bytes per pixel; widening width to size_t before the multiply keeps large frames from
    // overflowing the narrower field type.
    std::vector<uint8_t> out(size_t{frame.width} * frame.height * 4);
    // EXPECT rather than ASSERT, because gtest's ASSERT needs a void function; on failure the
    // zeroed buffer is still returned.
    EXPECT_TRUE(hdr::tone_map_to_rgba(frame, transfer, out).has_value());
    return out;
}

// A 2x2 narrow-range frame of one colour, mapped to one pixel.
std::array<uint8_t, 4> flat_pixel(uint8_t transfer, uint16_t y, uint16_t cb, uint16_t cr) {
    // In 4:2:0 a 2x2 frame has a single chroma sample, so one Cb and one Cr colour all four
    // pixels.
    auto frame = test::yuv_frame(2, 2, PixelFormat::Yuv420p10);
    frame.matrix = ColorMatrix::Bt2020;
    for (size_t r = 0; r < 2; ++r)
        for (size_t c = 0; c < 2; ++c) test::set_sample(frame, 0, r, c, y);
    test::set_sample(frame, 1, 0, 0, cb);
    test::set_sample(frame, 2, 0, 0, cr);
    const auto out = tone_map(frame, transfer);
    // Bytes 12 to 15 are the fourth pixel (row 1, column 1: 3 × 4 = 12), which must match the flat
    // colour like the others.
    return {out[12], out[13], out[14], out[15]};
}

TEST(ToneMap, MapsReferencePoints) {
    struct Case {
        const char* what;
        uint8_t transfer;
        uint16_t y, cb, cr;
        std::array<uint8_t, 4> rgba;
    };
    // Narrow-range 10-bit codes: 64 is black, 940 is peak, and 512 is neutral chroma.
    const Case cases[] = {
        {"PQ black", transfer_pq, 64, 512, 512, {0, 0, 0, 255}},
        // 203 cd/m2 is 1.0, compressed to about 0.89.
        {"PQ reference white", transfer_pq, 573, 512, 512, {242, 242, 242, 255}},
        {"PQ reference white, transfer code 1", 1, 573, 512, 512, {242, 242, 242, 255}},
        // About 4.93 after the OOTF, compressed to just below 1.0.
        {"HLG peak white", transfer_hlg, 940, 512, 512, {255, 255, 255, 255}},
        {"HLG black", transfer_hlg, 64, 512, 512, {0, 0, 0, 255}},
        // Scene light about 0.118, about 0.377 after the OOTF: below the knee.
        {"HLG grey", transfer_hlg, 573, 512, 512, {165, 165, 165, 255}},
    };
    for (const auto& c : cases) {
        // Labels any failure with the case name, since the loop shares one assertion.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(flat_pixel(c.transfer, c.y, c.cb, c.cr), c.rgba);
    }
}

TEST(ToneMap, ClampsColoursOutsideBt709) {
    // A saturated BT.2020 green: red and blue fall below 0 after the gamut matrix.
    const auto green = flat_pixel(transfer_pq, 400, 64, 64);
    // Red and blue must clamp to exactly 0 rather than wrap, while green stays clearly lit.
    EXPECT_EQ(green[0], 0);
    EXPECT_GT(green[1], 100);
    EXPECT_EQ(green[2], 0);
}

TEST(ToneMap, UsesOnlyTheLowTenBits) {
    std::mt19937 rng(3);
    // Odd sizes leave a last chroma column and row that cover only one luma sample.
    auto frame = test::yuv_frame(9, 5, PixelFormat::Yuv420p10, 2);
    test::fill_random(frame, rng);
    const auto noisy = tone_map(frame, transfer_pq);
    for (auto& plane : frame.planes)
        for (size_t i = 1; i < plane.size(); i += 2) plane.bytes()[i] &= 3;
    EXPECT_EQ(tone_map(frame, transfer_pq), noisy);
}

TEST(ToneMap, BandedOutputEqualsSingleThreaded) {
    std::mt19937 rng(5);
    // 71 rows is not a multiple of 16, so the last band is partial.
    auto frame = test::yuv_frame(37, 71, PixelFormat::Yuv420p10, 4);
    test::fill_random(frame, rng);
    for (uint8_t transfer : {transfer_pq, transfer_hlg}) {
        // Computed before the pool workers exist, giving the single-threaded reference.
        const auto single = tone_map(frame, transfer);
        test::ScopedPoolWorkers workers(4);
        const size_t calls_before = workers.pool().calls;
        const size_t jobs_before = workers.pool().jobs;
        // Three spare bytes preset to 0xAB detect any write past width × height × 4.
        std::vector<uint8_t> out(single.size() + 3, 0xAB);
        ASSERT_TRUE(hdr::tone_map_to_rgba(frame, transfer, out));
        EXPECT_TRUE(std::equal(single.begin(), single.end(), out.begin()));
        EXPECT_EQ(out[single.size()], 0xAB);
        EXPECT_EQ(workers.pool().calls - calls_before, 1u);
        // 71 rows in bands of 16 is four full bands (64 rows) and one of 7, hence 5 jobs from a
        // single pool call.
        EXPECT_EQ(workers.pool().jobs - jobs_before, 5u);  // 71 rows in bands of 16
    }
}

TEST(ToneMap, RefusesPlanesTooSmallForTheFrame) {
    auto frame = test::yuv_frame(6, 6, PixelFormat::Yuv420p10);
    // The Cr plane is one byte short of its geometry. This is bad data, answered with an error
    // rather than a crash.
    frame.planes[2].pop_back();
    std::vector<uint8_t> out(6 * 6 * 4);
    const auto result = hdr::tone_map_to_rgba(frame, transfer_pq, out);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), MediaError::Kind::InvalidData);
}

TEST(ToneMapDeathTest, StopsOnCallerErrors) {
    auto eight_bit = test::yuv_frame(4, 4, PixelFormat::Yuv420p8);
    std::vector<uint8_t> out(4 * 4 * 4);
    // A non-10-bit frame and a short output buffer are caller errors: the process stops instead of
    // returning an error.
    EXPECT_DEATH((void)hdr::tone_map_to_rgba(eight_bit, transfer_pq, out), "tone mapping takes 10-bit frames");
    auto frame = test::yuv_frame(4, 4, PixelFormat::Yuv420p10);
    out.pop_back();
    // EXPECT_DEATH matches a regular expression, so the parentheses and the star are escaped.
    EXPECT_DEATH((void)hdr::tone_map_to_rgba(frame, transfer_pq, out),
                 "assertion failed: out.len\\(\\) >= w \\* h \\* 4");
}

// The screen's conversion tone-maps 10-bit PQ and HLG frames of the BT.2020
// matrix, and nothing else; the Rgba8 frame a decoder may hand on instead
// shows the same pixels.
TEST(ToneMap, ScreenConversionMapsOnlyHdrFrames) {
    struct Case {
        const char* what;
        PixelFormat format;
        ColorMatrix matrix;
        TransferCurve transfer;
        bool mapped;
    };
    const Case cases[] = {
        {"PQ", PixelFormat::Yuv420p10, ColorMatrix::Bt2020, TransferCurve::Pq, true},
        {"HLG", PixelFormat::Yuv420p10, ColorMatrix::Bt2020, TransferCurve::Hlg, true},
        {"SDR in BT.2020", PixelFormat::Yuv420p10, ColorMatrix::Bt2020, TransferCurve::Other, false},
        {"HLG in BT.709", PixelFormat::Yuv420p10, ColorMatrix::Bt709, TransferCurve::Hlg, false},
        {"PQ at 8 bits", PixelFormat::Yuv420p8, ColorMatrix::Bt2020, TransferCurve::Pq, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto frame = test::yuv_frame(4, 2, c.format);
        frame.matrix = c.matrix;
        // Only the second row's luma is set, with a value that depends on the bit depth.
        for (size_t x = 0; x < 4; ++x) test::set_sample(frame, 0, 1, x, c.format == PixelFormat::Yuv420p10 ? 573 : 143);
        frame.transfer = c.transfer;
        // 4 × 2 pixels at 4 bytes each.
        std::vector<uint8_t> shown(32);
        ASSERT_TRUE(color::frame_to_rgba(frame, shown));
        EXPECT_EQ(hdr::wants_tone_map(frame), c.mapped);
        if (!c.mapped) {
            // A non-mapped frame must look the same as when its transfer tag is Other, so the tag
            // alone changes nothing.
            auto plain = frame;
            plain.transfer = TransferCurve::Other;
            std::vector<uint8_t> expected(32);
            ASSERT_TRUE(color::frame_to_rgba(plain, expected));
            EXPECT_EQ(shown, expected);
            continue;
        }
        // For a mapped frame, the screen's output equals a direct tone map with the curve's
        // transfer code.
        EXPECT_EQ(shown, tone_map(frame, hdr::transfer_code(c.transfer)));
        const auto handed_on = hdr::tone_map_frame(frame);
        ASSERT_TRUE(handed_on);
        EXPECT_EQ(handed_on->format, PixelFormat::Rgba8);
        EXPECT_EQ(handed_on->matrix, ColorMatrix::Bt2020);
        // The handed-on frame is already mapped, so converting it must not tone-map a second time.
        EXPECT_FALSE(hdr::wants_tone_map(*handed_on));
        std::vector<uint8_t> from_rgba(32);
        ASSERT_TRUE(color::frame_to_rgba(*handed_on, from_rgba));
        EXPECT_EQ(from_rgba, shown);
    }
}

}  // namespace
}  // namespace slx
