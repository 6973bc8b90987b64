/*
 * Checks decode_picture and the scalers against fixture files under pictures/, each with a
 * reference .rgba dump of its expected pixels. PNG headers are patched in place to reach the size
 * limits, and random truncations and bit flips must give either nothing or a picture whose buffer
 * matches its size.
 */
#include "library/art/art.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "testing/core_support.hpp"

namespace slx::art {
namespace {

std::vector<uint8_t> fixture(const std::string& name) { return test::read_testdata("pictures/" + name); }

// A copy of a PNG with its IHDR size replaced and the chunk's CRC redone.
std::vector<uint8_t> with_png_size(std::vector<uint8_t> png, uint32_t w, uint32_t h) {
    // The signature takes 8 bytes and IHDR's length and type 4 each, so the width is big-endian at
    // bytes 16 to 19 and the height at 20 to 23.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = uint8_t(w >> (24 - 8 * i));
        png[20 + i] = uint8_t(h >> (24 - 8 * i));
    }
    // The CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is stored
    // right after them at 29 to 32.
    const uint32_t crc = uint32_t(crc32(0, &png[12], 17));
    for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return png;
}

// Box 0 means no scaling, so each decode is compared byte for byte with its reference; only the
// CMYK file may differ, by at most 2 per byte.
TEST(Art, DecodesEveryLayoutAsExpected) {
    struct Case {
        const char* file;
        uint32_t w, h;
        int tolerance;
    } cases[] = {
        {"rgb.png", 37, 23, 0},   {"rgba.png", 37, 23, 0},        {"palette.png", 37, 23, 0},
        {"gray.png", 37, 23, 0},  {"graya.png", 37, 23, 0},       {"rgba16.png", 37, 23, 0},
        {"adam7.png", 37, 23, 0}, {"baseline420.jpg", 64, 48, 0}, {"progressive.jpg", 64, 48, 0},
        {"gray.jpg", 64, 48, 0},  {"cmyk.jpg", 64, 48, 2},
    };
    for (const Case& c : cases) {
        const auto p = decode_picture(fixture(c.file), 0);
        ASSERT_TRUE(p) << c.file;
        EXPECT_EQ(p->width, c.w) << c.file;
        EXPECT_EQ(p->height, c.h) << c.file;
        const auto want = fixture(std::string(c.file) + ".rgba");
        ASSERT_EQ(p->rgba.size(), want.size()) << c.file;
        int worst = 0;
        for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(int(p->rgba[i]) - int(want[i])));
        EXPECT_LE(worst, c.tolerance) << c.file;
    }
    // Gray JPEG: R = G = B.
    const auto gray = decode_picture(fixture("gray.jpg"), 0);
    for (size_t i = 0; i < gray->rgba.size(); i += 4) {
        ASSERT_EQ(gray->rgba[i], gray->rgba[i + 1]);
        ASSERT_EQ(gray->rgba[i], gray->rgba[i + 2]);
    }
}

TEST(Art, PixelRule) {
    // Transparent pixels turn black; white at alpha 128 becomes 128.
    const std::vector<uint8_t> samples = {255, 255, 255, 128, 90, 10, 200, 0};
    // Box 2 equals the width, so each output pixel takes one source pixel alone and only the pixel
    // rule acts: (255 × 128 + 127) / 255 = 128.
    const auto p = downscale_samples(samples, 2, 1, 4, 2);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rgba, (std::vector<uint8_t>{128, 128, 128, 255, 0, 0, 0, 255}));
}

// fit_picture copies when box is 0 or at least the longer side; otherwise 100 × 50 at box 80 gives
// 80 × 40, and 1000 × 1 at box 144 gives a height of 1 × 144 / 1000 = 0, raised to 1.
TEST(Art, SizesAgainstTheBox) {
    struct Case {
        uint32_t w, h, box, ow, oh;
    } cases[] = {
        {100, 50, 144, 100, 50}, {100, 50, 640, 100, 50}, {100, 50, 0, 100, 50},
        {100, 50, 80, 80, 40},   {1000, 1, 144, 144, 1},  {1, 1000, 144, 1, 144},
    };
    for (const Case& c : cases) {
        Picture src{std::vector<uint8_t>(size_t(c.w) * c.h * 4, 200), c.w, c.h};
        for (size_t i = 3; i < src.rgba.size(); i += 4) src.rgba[i] = 255;
        const Picture fitted = fit_picture(src, c.box);
        EXPECT_EQ(fitted.width, c.ow);
        EXPECT_EQ(fitted.height, c.oh);
        // With every alpha at 255 the sample scaler must match fit_picture byte for byte.
        if (c.box != 0 && c.box < std::max(c.w, c.h)) {
            const auto down = downscale_samples(src.rgba, c.w, c.h, 4, c.box);
            ASSERT_TRUE(down);
            EXPECT_EQ(down->width, c.ow);
            EXPECT_EQ(down->rgba, fitted.rgba);
        }
    }
    // 1080 × 320 / 1920 = 180.
    EXPECT_EQ(fit_picture({std::vector<uint8_t>(1920 * 1080 * 4), 1920, 1080}, 320).height, 180u);
}

// Zero sides, or 4 bytes for a 400 × 500 picture, leave nothing to average, so the input comes
// back as it is.
TEST(Art, PicturesWithoutPixelsAreHandedBack) {
    const struct {
        uint32_t w, h;
        size_t bytes;
    } cases[] = {{0, 500, 0}, {500, 0, 0}, {0, 500, 4}, {400, 500, 4}};
    for (const auto& c : cases) {
        const Picture fitted = fit_picture({std::vector<uint8_t>(c.bytes, 9), c.w, c.h}, 320);
        EXPECT_EQ(fitted.width, c.w);
        EXPECT_EQ(fitted.height, c.h);
        EXPECT_EQ(fitted.rgba.size(), c.bytes);
    }
}

TEST(Art, OverlappingSourceRectangles) {
    // 3 x 3 gray values 0..8 to 2 x 2: rectangles columns 0..1 and 1..2, rows likewise.
    const std::vector<uint8_t> g = {0, 10, 20, 30, 40, 50, 60, 70, 80};
    const auto p = downscale_samples(g, 3, 3, 1, 2);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->width, 2u);
    ASSERT_EQ(p->height, 2u);
    const uint8_t want[4] = {(0 + 10 + 30 + 40) / 4, (10 + 20 + 40 + 50) / 4, (30 + 40 + 60 + 70) / 4,
                             (40 + 50 + 70 + 80) / 4};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p->rgba[i * 4], want[i]) << i;
    // Five channels are refused, and 4 × 3 needs 12 samples where only 9 exist.
    EXPECT_FALSE(downscale_samples(g, 3, 3, 5, 2));
    EXPECT_FALSE(downscale_samples(g, 4, 3, 1, 2));
}

// 64 × 48 in a box of 16 gives 16 × 12.
TEST(Art, DecodedPicturesShrinkToTheBox) {
    const auto p = decode_picture(fixture("baseline420.jpg"), 16);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 16u);
    EXPECT_EQ(p->height, 12u);
}

TEST(Art, SizeLimits) {
    const auto big = fixture("big.png");
    const auto ok = decode_picture(big, 640);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->width, 640u);
    EXPECT_EQ(ok->rgba[0], 0x33);
    // 6001 × 6000 = 36,006,000 pixels is over max_pixels, and 16385 is over max_side.
    EXPECT_FALSE(decode_picture(with_png_size(big, 6001, 6000), 640));
    EXPECT_FALSE(decode_picture(with_png_size(big, 16385, 10), 640));
    auto tiny = fixture("rgb.png");
    tiny.resize(100);
    EXPECT_FALSE(decode_picture(with_png_size(tiny, 65535, 65535), 0));
    EXPECT_FALSE(decode_picture(with_png_size(tiny, 0, 0), 0));
    EXPECT_FALSE(decode_picture(fixture("scans300.jpg"), 0));
}

// Empty input, a JPEG marker with nothing or junk after it, GIF and WebP headers, and a PNG
// signature shifted by one byte all give nothing.
TEST(Art, NotPictures) {
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        {0xFF},
        {0xFF, 0xD8},
        {0xFF, 0xD8, 1, 2, 3, 4, 5, 6, 7, 8},
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0},
        {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'},
        {0x00, 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A},
    };
    for (const auto& bytes : cases) EXPECT_FALSE(decode_picture(bytes, 0));
}

// The fixed seed makes runs repeatable. Even rounds truncate to a random length, odd rounds flip
// one to four bits, and any picture that does come out must be at least one pixel wide with
// exactly width × height × 4 bytes.
TEST(Art, DamagedFilesGiveAPictureOrNothing) {
    std::mt19937 rng(23);
    for (const char* file : {"rgb.png", "rgba.png", "palette.png", "gray.png", "graya.png", "rgba16.png", "adam7.png",
                             "baseline420.jpg", "progressive.jpg", "gray.jpg", "cmyk.jpg"}) {
        const auto original = fixture(file);
        for (int round = 0; round < 60; ++round) {
            auto bytes = original;
            if (round % 2 == 0) {
                bytes.resize(rng() % bytes.size());
            } else {
                for (int flips = 1 + rng() % 4; flips > 0; --flips)
                    bytes[rng() % bytes.size()] ^= uint8_t(1 << (rng() % 8));
            }
            const auto p = decode_picture(bytes, 32);
            if (p) {
                EXPECT_GE(p->width, 1u);
                EXPECT_EQ(p->rgba.size(), size_t(p->width) * p->height * 4);
            }
        }
    }
}

}  // namespace
}  // namespace slx::art
