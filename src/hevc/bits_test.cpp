/*
 * Checks the bit readers: removal of emulation-prevention bytes with the input positions they came
 * from, Exp-Golomb codes up to a 32-bit value, reads that would pass the end, and byte_alignment.
 * Each failure is compared with its exact MediaError.
 */
#include "hevc/bits.hpp"

#include <gtest/gtest.h>

#include "testing/hevc_writer.hpp"

namespace slx::hevc {
namespace {

TEST(HevcBits, UnescapeDropsEveryThreeAfterTwoZeros) {
    struct Case {
        std::vector<uint8_t> in, out;
        std::vector<size_t> removed;
    };
    // Removed positions index the input, not the output: the fourth case's second 3 is input 5 but
    // would be output 4. After a removal the zeros are counted afresh, so {0, 0, 3, 3} keeps its
    // second 3.
    const Case cases[] = {
        {{0, 0, 3, 3}, {0, 0, 3}, {2}},   {{0, 0, 0, 3, 1}, {0, 0, 0, 1}, {3}},
        {{0, 3, 0, 0}, {0, 3, 0, 0}, {}}, {{0, 0, 3, 0, 0, 3, 0}, {0, 0, 0, 0, 0}, {2, 5}},
        {{0, 0, 3}, {0, 0}, {2}},         {{}, {}, {}},
    };
    for (const Case& c : cases) {
        // Both outputs start holding a stale 9, so the expectations show unescape replaces their
        // contents instead of appending.
        std::vector<uint8_t> rbsp{9};
        std::vector<size_t> removed{9};
        hevc_bits::unescape(c.in, rbsp, removed);
        EXPECT_EQ(rbsp, c.out);
        EXPECT_EQ(removed, c.removed);
    }
}

TEST(HevcBits, ExpGolombLimits) {
    test::BitWriter w;
    w.u(31, 0).u(32, 0xFFFFFFFF).ue(7).se(-3).se(4);
    HevcBitReader r(w.data());
    // 31 zeros, a 1 and a 31-bit suffix of ones: (2^31 - 1) + (2^31 - 1).
    EXPECT_EQ(hevc_bits::read_ue(r), 4'294'967'294u);
    EXPECT_EQ(hevc_bits::read_ue(r), 7u);
    EXPECT_EQ(hevc_bits::read_se(r), -3);
    EXPECT_EQ(hevc_bits::read_se(r), 4);

    const std::vector<uint8_t> zeros(5, 0);
    HevcBitReader long_code(zeros);
    EXPECT_EQ(hevc_bits::read_ue(long_code).error(), MediaError::invalid("exp-golomb code too long"));
    const std::vector<uint8_t> cut{0x00, 0x01};  // 15 zeros, the 1, then no suffix
    HevcBitReader short_code(cut);
    EXPECT_EQ(hevc_bits::read_ue(short_code).error(), MediaError::eof());
}

TEST(HevcBits, ReadsStopAtTheEnd) {
    const std::vector<uint8_t> data{0xA5};
    HevcBitReader r(data);
    EXPECT_EQ(hevc_bits::read_bits(r, 0), 0u);
    EXPECT_EQ(hevc_bits::read_bits(r, 9).error(), MediaError::eof());
    // The failed read leaves the position where it was.
    EXPECT_EQ(r.position(), 0u);
    EXPECT_EQ(hevc_bits::read_bits(r, 8), 0xA5u);
    EXPECT_EQ(hevc_bits::read_flag(r).error(), MediaError::eof());
}

TEST(HevcBits, ByteAlignmentNeedsItsOneBit) {
    const std::vector<uint8_t> data{0x10, 0x00};
    HevcBitReader r(data);
    ASSERT_TRUE(hevc_bits::read_bits(r, 3));
    EXPECT_TRUE(hevc_bits::byte_alignment(r));
    EXPECT_EQ(r.position(), 8u);
    // Even at an aligned position it reads a bit, here the zero that starts 0x00.
    EXPECT_EQ(hevc_bits::byte_alignment(r).error(), MediaError::invalid("byte_alignment starts with a zero bit"));
    HevcBitReader zero(data);
    EXPECT_EQ(hevc_bits::byte_alignment(zero).error(), MediaError::invalid("byte_alignment starts with a zero bit"));
}

}  // namespace
}  // namespace slx::hevc
