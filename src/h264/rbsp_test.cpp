/*
 * Tests emulation-prevention removal, stop-bit search and the reader's descriptors, building
 * inputs bit by bit with test::BitWriter.
 */
#include "h264/rbsp.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "testing/h264_writer.hpp"

namespace slx::h264 {
namespace {

TEST(RbspExtract, RemovesEveryThreeAfterTwoZeros) {
    const struct {
        std::vector<uint8_t> in, out;
    } cases[] = {
        {{0, 0, 3, 1}, {0, 0, 1}},
        {{0, 0, 3, 3}, {0, 0, 3}},
        {{0, 0, 0, 3, 4}, {0, 0, 0, 4}},
        {{0, 3, 0}, {0, 3, 0}},
        {{0, 0, 3, 0, 0, 3}, {0, 0, 0, 0}},
        {{0, 0, 3}, {0, 0}},
        {{7, 0, 0}, {7, 0, 0}},
        {{0, 0, 3, 0, 3, 0, 0, 3, 9}, {0, 0, 0, 3, 0, 0, 9}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        rbsp::extract(c.in, out);
        EXPECT_EQ(out, c.out);
    }
}

TEST(RbspReader, StopBitIsTheLastOne) {
    // A lone 0x80 puts the stop bit at 0, the same value as no 1 bit at all, which is why the
    // reader below has no more data.
    EXPECT_EQ(rbsp::stop_bit(std::vector<uint8_t>{0x80}), 0u);
    EXPECT_EQ(rbsp::stop_bit(std::vector<uint8_t>{0x01}), 7u);
    EXPECT_EQ(rbsp::stop_bit(std::vector<uint8_t>{0x10, 0x00}), 3u);
    EXPECT_EQ(rbsp::stop_bit(std::vector<uint8_t>{0, 0}), 0u);
    EXPECT_EQ(rbsp::stop_bit({}), 0u);
    const std::vector<uint8_t> data{0x80};
    EXPECT_FALSE(RbspReader(data, 0).more_data());
}

TEST(RbspReader, ExpGolombCodes) {
    const struct {
        const char* bits;
        uint32_t ue;
    } cases[] = {{"1", 0}, {"010", 1}, {"011", 2}, {"00100", 3}};
    for (const auto& c : cases) {
        test::BitWriter w;
        // The eight zero bits after each code make the position check show where read_ue stopped,
        // not the end of the data.
        w.bits(c.bits).u(8, 0);
        RbspReader r(w.data(), 0);
        EXPECT_EQ(rbsp::read_ue(r), c.ue) << c.bits;
        EXPECT_EQ(r.position, std::strlen(c.bits));
    }
    const int32_t se[] = {0, 1, -1, 2, -2};
    for (uint32_t k = 0; k < 5; ++k) {
        test::BitWriter w;
        w.ue(k);
        RbspReader r(w.data(), 0);
        EXPECT_EQ(rbsp::read_se(r), se[k]);
    }
}

TEST(RbspReader, LongestCodeAndItsLimits) {
    test::BitWriter longest;
    // 31 zeros, a 1, then 31 ones give 2^31 - 1 + 2^31 - 1 = 0xFFFFFFFE.
    longest.u(31, 0).u(1, 1).u(31, 0x7FFFFFFF);
    RbspReader r(longest.data(), 0);
    EXPECT_EQ(rbsp::read_ue(r), 0xFFFFFFFEu);

    test::BitWriter too_long;
    // The 32-zero cap is hit even though a 1 follows.
    too_long.u(32, 0).u(8, 0xFF);
    RbspReader r2(too_long.data(), 0);
    EXPECT_EQ(error_of(rbsp::read_ue(r2)), H264Error::invalid("exp-golomb code too long"));

    test::BitWriter short_data;
    // 24 zero bits run out before the cap, so the result is eof, not invalid.
    short_data.u(20, 0).align();
    RbspReader r3(short_data.data(), 0);
    EXPECT_EQ(error_of(rbsp::read_ue(r3)), H264Error::eof());

    // The largest ue gives the largest se without overflow.
    RbspReader r4(longest.data(), 0);
    // 0xFFFFFFFE is even, so it maps to -(0xFFFFFFFF / 2).
    EXPECT_EQ(rbsp::read_se(r4), -2147483647);
}

TEST(RbspReader, BitsPastTheEnd) {
    const std::vector<uint8_t> data{0xFF};
    RbspReader r(data, 7);
    EXPECT_EQ(error_of(rbsp::read_bits(r, 2)), H264Error::eof());
    // The failed two-bit read moved nothing, so the last 1 bit is still first, followed by zeros.
    EXPECT_EQ(rbsp::peek_bits(r), 0x80000000u);
    EXPECT_EQ(rbsp::read_bits(r, 0), 0u);
    EXPECT_EQ(rbsp::read_flag(r), true);
    EXPECT_EQ(error_of(rbsp::read_flag(r)), H264Error::eof());
}

}  // namespace
}  // namespace slx::h264
