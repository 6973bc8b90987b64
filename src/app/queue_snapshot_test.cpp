/*
 * Checks queue_snapshot against its stored layout. It also checks cut long texts and non-UTF-8
 * paths, and how odd header values are read. The refusals covered are a bad magic, bad counts and
 * short data. Random bit flips must never crash decode.
 */
#include "app/queue_snapshot.hpp"

#include <gtest/gtest.h>

#include <random>

namespace slx {
namespace {

QueueSnapshot two_entries() {
    QueueSnapshot s;
    s.current = 1;
    s.shuffle = true;
    s.repeat = 1;
    s.entries = {{"Song A", "/music/a.flac", std::nullopt}, {"Film", "/video/b.mkv", 42}};
    return s;
}

TEST(QueueSnapshot, EncodesTheStoredLayout) {
    const auto bytes = queue_snapshot::encode(two_entries());
    // The magic, then shuffle 1 and repeat 1. Then current 1 and count 2, each in four
    // little-endian bytes. Last comes the length 6 of "Song A".
    const std::vector<uint8_t> head = {'S', 'L', 'Q', '1', 1, 1, 1, 0, 0, 0, 2, 0, 0, 0, 6, 0};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), head);
    EXPECT_EQ(queue_snapshot::decode(bytes), two_entries());
}

TEST(QueueSnapshot, LongTextsAreCutAndPathsKeepTheirBytes) {
    QueueSnapshot s;
    // 8191 ASCII bytes, then a two-byte character that the cut splits.
    s.entries = {{std::string(8191, 't') + "é" + "tail", "/m/caf\xe9.flac", std::nullopt}};
    const auto back = queue_snapshot::decode(queue_snapshot::encode(s));
    ASSERT_TRUE(back);
    // The cut keeps 8191 't' bytes and the first byte of "é". decode turns that lone byte into
    // U+FFFD and drops the rest.
    EXPECT_EQ(back->entries[0].title, std::string(8191, 't') + "\uFFFD");
    // The Latin-1 byte 0xE9 in the path survives unchanged.
    EXPECT_EQ(back->entries[0].path, "/m/caf\xe9.flac");
    EXPECT_EQ(back->current, std::nullopt);
}

TEST(QueueSnapshot, ReadsOddHeaderValues) {
    auto bytes = queue_snapshot::encode(two_entries());
    bytes[4] = 5;  // shuffle: any value but 0 is on
    bytes[5] = 7;  // repeat above 2 reads as one
    const auto back = queue_snapshot::decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->shuffle);
    EXPECT_EQ(back->repeat, 2);
    // 2 equals the entry count, so it points past the entries. All 0xFF bytes make the no-current
    // marker.
    for (const uint8_t current : {2, 0xFF}) {
        bytes[6] = bytes[7] = bytes[8] = bytes[9] = current;
        EXPECT_EQ(queue_snapshot::decode(bytes)->current, std::nullopt) << int(current);
    }
}

TEST(QueueSnapshot, Refusals) {
    const auto good = queue_snapshot::encode(two_entries());
    auto with_count = [&](uint32_t count) {
        auto bytes = good;
        // Writes the count into bytes 10 to 13, little-endian.
        for (int i = 0; i < 4; ++i) bytes[10 + i] = static_cast<uint8_t>(count >> (8 * i));
        return bytes;
    };
    auto bad_magic = good;
    bad_magic[3] = '2';
    const std::vector<uint8_t> rows[] = {
        {},
        bad_magic,
        with_count(200'001),
        with_count(5),                                       // more entries than the data holds
        std::vector<uint8_t>(good.begin(), good.end() - 1),  // the last id is cut short
    };
    for (const auto& bytes : rows) EXPECT_EQ(queue_snapshot::decode(bytes), std::nullopt) << bytes.size();
    // Bytes after the last entry are ignored.
    auto longer = good;
    longer.push_back(9);
    EXPECT_EQ(queue_snapshot::decode(longer), two_entries());
}

TEST(QueueSnapshot, DamagedDataNeverCrashes) {
    const auto good = queue_snapshot::encode(two_entries());
    // Every proper prefix of a good snapshot is refused.
    for (size_t n = 0; n < good.size(); ++n) {
        EXPECT_EQ(queue_snapshot::decode(std::span(good).first(n)), std::nullopt) << n;
    }
    // A fixed seed makes the runs repeatable. Each round flips one to four random bits.
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        auto bytes = good;
        for (int flips = 1 + round % 4; flips > 0; --flips) {
            bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        if (const auto back = queue_snapshot::decode(bytes)) {
            // Any snapshot decoded from flipped bytes must hold no more than the two entries
            // encoded.
            EXPECT_LE(back->entries.size(), 2u);
        }
    }
}

}  // namespace
}  // namespace slx
