/*
 * Tests the byte orders of ByteCursor's reads and that failed reads leave its position where it
 * was.
 */
#include "core/byte_cursor.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace slx {
namespace {

TEST(ByteCursor, ReadsBigAndLittleEndian) {
    const std::vector<uint8_t> b = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B};
    ByteCursor c(b);
    EXPECT_EQ(*c.read_u16(), 0x0102);
    EXPECT_EQ(*c.read_u24(), 0x030405u);
    EXPECT_EQ(*c.read_u16_le(), 0x0706);
    EXPECT_EQ(*c.read_u32_le(), 0x0B0A0908u);
    // 2 + 3 + 2 + 4 bytes consume all 11.
    EXPECT_TRUE(c.empty());
    ByteCursor d(b);
    EXPECT_EQ(*d.read_u64(), 0x0102030405060708u);
    EXPECT_EQ(*d.read_u8(), 0x09);
}

TEST(ByteCursor, ShortReadLeavesPositionUnchanged) {
    const std::vector<uint8_t> b = {0xAA, 0xBB, 0xCC};
    ByteCursor c(b);
    EXPECT_EQ(c.read_u32().error(), MediaError::eof());
    EXPECT_EQ(c.position(), 0u);
    EXPECT_EQ(*c.read_u16(), 0xAABB);
    // One byte is left, so two-byte skips and takes fail without moving.
    EXPECT_FALSE(c.skip(2));
    EXPECT_FALSE(c.take(2));
    auto last = c.take(1);
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)[0], 0xCC);
    // A zero skip succeeds even at the end.
    EXPECT_TRUE(c.skip(0));
    EXPECT_FALSE(c.read_u8());
}

}  // namespace
}  // namespace slx
