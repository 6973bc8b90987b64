/*
 * Checks packet splitting across prefix sizes, including cut-off lengths and out-of-range sizes,
 * and hvcC array parsing with a unit that overruns the record.
 */
#include "hevc/stream.hpp"

#include <gtest/gtest.h>

namespace slx::hevc {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies each span into owned bytes so the results compare by value.
std::vector<Bytes> units(std::span<const uint8_t> packet, size_t size) {
    std::vector<Bytes> out;
    for (auto unit : hevc_stream::split_packet(packet, size)) out.emplace_back(unit.begin(), unit.end());
    return out;
}

TEST(HevcStream, PacketSplitting) {
    // The zero length between the two units yields nothing, and the second unit claims 9 bytes
    // with only 3 left, so it is cut to those 3.
    const Bytes packet{0, 0, 0, 2, 0x40, 0x01, 0, 0, 0, 0, 0, 0, 0, 9, 0x26, 0x01, 0xAF};
    EXPECT_EQ(units(packet, 4), (std::vector<Bytes>{{0x40, 0x01}, {0x26, 0x01, 0xAF}}));
    // Three bytes cannot hold a 4-byte prefix, so nothing is read.
    EXPECT_EQ(units(Bytes{0, 0, 0}, 4), std::vector<Bytes>{});
    EXPECT_EQ(units(Bytes{1, 7, 2, 8, 9}, 1), (std::vector<Bytes>{{7}, {8, 9}}));
    EXPECT_EQ(units(Bytes{1, 7}, 0), std::vector<Bytes>{{7}});           // a length size of 0 reads as 1
    EXPECT_EQ(units(Bytes{0, 0, 0, 1, 5}, 6), std::vector<Bytes>{{5}});  // above 4 reads as 4
}

TEST(HevcStream, HvccArrays) {
    Bytes record(23, 0);
    record[21] = 0xFD;  // 2-byte lengths
    record[22] = 2;
    // Each array is a type byte, a two-byte count and then units with two-byte lengths; the second
    // array's count of 3 is more than it holds.
    for (const Bytes& array : {Bytes{0xA0, 0, 2, 0, 1, 0x40, 0, 2, 0x42, 0x01}, Bytes{0xA1, 0, 3, 0, 1, 0x44, 0, 9, 1}})
        record.insert(record.end(), array.begin(), array.end());
    const hevc_stream::HvccRecord read = hevc_stream::read_hvcc(record);
    EXPECT_EQ(read.nal_length_size, 2u);
    ASSERT_EQ(read.nal_units.size(), 3u);  // the fourth unit promises more than the record holds
    EXPECT_EQ(Bytes(read.nal_units[2].begin(), read.nal_units[2].end()), Bytes{0x44});
    // A record shorter than 23 bytes keeps the default prefix size of 4.
    EXPECT_EQ(hevc_stream::read_hvcc(Bytes(22, 0)).nal_length_size, 4u);
}

}  // namespace
}  // namespace slx::hevc
