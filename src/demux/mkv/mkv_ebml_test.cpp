/*
 * Unit tests for the EBML layer: vint lengths, marker removal and unknown values; element headers;
 * splitting payloads into children; and scalar payload decoding. Error cases check both the kind
 * of error and, for invalid data, its message.
 */
#include "demux/mkv/mkv_ebml.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace slx::mkv {
namespace {

using Bytes = std::vector<uint8_t>;

// Each case is bytes in, then value, known and length. 0x21 has two leading zeros, so its length
// is 3, and 0x21 & 0x1F followed by 0x02 0x03 gives 0x10203. Trailing bytes such as 0x99 are not
// read.
TEST(MkvVint, DecodesLengthsMarkersAndOpenEndedValues) {
    const struct {
        Bytes in;
        uint64_t value;
        bool known;
        uint8_t len;
    } cases[] = {
        {{0x81}, 1, true, 1},
        {{0x80}, 0, true, 1},
        {{0xFF}, 127, false, 1},
        {{0x40, 0x02, 0x99}, 2, true, 2},
        {{0x7F, 0xFF}, 0x3FFF, false, 2},
        {{0x21, 0x02, 0x03}, 0x10203, true, 3},
        {{0x01, 0, 0, 0, 0, 0, 0, 0x05}, 5, true, 8},
        {{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, (uint64_t{1} << 56) - 1, false, 8},
    };
    for (const auto& c : cases) {
        const auto v = read_vint(c.in);
        ASSERT_TRUE(v) << int(c.in[0]);
        EXPECT_EQ(v->value, c.value);
        EXPECT_EQ(v->known, c.known);
        EXPECT_EQ(v->len, c.len);
    }
}

// 0x40 needs 2 bytes and 0x01 needs 8, so both cut-short inputs are eof. A zero first byte is
// invalid even though more bytes follow.
TEST(MkvVint, Errors) {
    EXPECT_EQ(read_vint(Bytes{}).error(), MediaError::eof());
    EXPECT_EQ(read_vint(Bytes{0x40}).error(), MediaError::eof());
    EXPECT_EQ(read_vint(Bytes{0x01, 0, 0}).error(), MediaError::eof());
    EXPECT_EQ(read_vint(Bytes{0x00, 0x81}).error(), MediaError::invalid("bad EBML variable-length integer"));
}

// 0x1A has three leading zeros, so the id takes 4 bytes; 0x9F is the size 31 and the header is 5
// bytes. An 8-byte size of all ones is unknown, giving a 12-byte header. 0xAE is a one-byte id
// with the two-byte size 16.
TEST(MkvElementHeader, DecodesIdSizeAndLength) {
    const auto ebml = read_element_header(Bytes{0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42});
    ASSERT_TRUE(ebml);
    EXPECT_EQ(ebml->id, 0x1A45DFA3u);
    EXPECT_EQ(ebml->size, 31u);
    EXPECT_TRUE(ebml->size_known);
    EXPECT_EQ(ebml->header_len, 5);

    const auto cluster =
        read_element_header(Bytes{0x1F, 0x43, 0xB6, 0x75, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_TRUE(cluster);
    EXPECT_FALSE(cluster->size_known);
    EXPECT_EQ(cluster->header_len, 12);

    const auto entry = read_element_header(Bytes{0xAE, 0x40, 0x10});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->id, 0xAEu);
    EXPECT_EQ(entry->size, 16u);
    EXPECT_EQ(entry->header_len, 3);
}

// 0x0F would need a 5-byte id. The other cases cut the header off before or inside its size vint,
// or start the size with zero.
TEST(MkvElementHeader, Errors) {
    const struct {
        Bytes in;
        MediaError error;
    } cases[] = {
        {{}, MediaError::eof()},
        {{0x0F, 0x81}, MediaError::invalid("bad EBML element id")},
        {{0x1A, 0x45, 0xDF, 0xA3}, MediaError::eof()},  // no size byte
        {{0x1A, 0x45, 0xDF}, MediaError::eof()},
        {{0xAE, 0x40}, MediaError::eof()},  // size vint cut short
        {{0xAE, 0x00}, MediaError::invalid("bad EBML variable-length integer")},
    };
    for (const auto& c : cases) EXPECT_EQ(read_element_header(c.in).error(), c.error) << c.in.size();
}

// Copies each child's id and payload so a whole split can be compared with ==; a failed split
// records a test failure and returns empty.
std::vector<std::pair<uint32_t, Bytes>> split(const Bytes& payload) {
    std::vector<std::pair<uint32_t, Bytes>> out;
    auto children = read_children(payload);
    EXPECT_TRUE(children);
    if (!children) return out;
    for (const Child& c : *children) out.emplace_back(c.id, Bytes(c.payload.begin(), c.payload.end()));
    return out;
}

// 0x80 is a known size of 0, so child 0x83 has an empty payload. 0xE0 0xFF is an unknown size and
// swallows the bytes that follow, even though they look like a header.
TEST(MkvChildren, SplitsInFileOrder) {
    using Split = std::vector<std::pair<uint32_t, Bytes>>;
    EXPECT_EQ(split({}), Split{});
    EXPECT_EQ(split({0xD7, 0x81, 0x05, 0x83, 0x80, 0x86, 0x82, 'a', 'b'}),
              (Split{{0xD7, {0x05}}, {0x83, {}}, {0x86, {'a', 'b'}}}));
    // An open-ended child takes the rest, whatever it holds.
    EXPECT_EQ(split({0xD7, 0x81, 0x05, 0xE0, 0xFF, 0xB0, 0x81}), (Split{{0xD7, {0x05}}, {0xE0, {0xB0, 0x81}}}));
}

// 0x82 claims 2 bytes where 1 is left; 0x05 cannot start an id; the last size is known but far
// past the payload.
TEST(MkvChildren, ChildPastThePayloadOrDamagedHeaderFails) {
    EXPECT_EQ(read_children(Bytes{0xD7, 0x81, 0x05, 0x83, 0x82, 0x01}).error(), MediaError::eof());
    EXPECT_EQ(read_children(Bytes{0xD7, 0x81, 0x05, 0x05, 0x81, 0x01}).error(),
              MediaError::invalid("bad EBML element id"));
    EXPECT_EQ(read_children(Bytes{0xD7, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}).error(), MediaError::eof());
}

// Nine bytes read as their first eight. A 2-byte float is neither width, so it gives 0.0. The
// invalid byte 0xFF becomes U+FFFD, whose UTF-8 bytes are EF BF BD.
TEST(MkvPayload, NumbersFloatsAndText) {
    EXPECT_EQ(read_uint(Bytes{}), 0u);
    EXPECT_EQ(read_uint(Bytes{0x01, 0x02}), 0x102u);
    EXPECT_EQ(read_uint(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}), 0x0102030405060708u);
    EXPECT_EQ(read_sint(Bytes{0xFF, 0xFE}), -2);
    EXPECT_EQ(read_sint(Bytes{0x7F}), 127);
    EXPECT_EQ(read_sint(Bytes{}), 0);
    EXPECT_EQ(read_float(Bytes{0x40, 0xC3, 0x88, 0, 0, 0, 0, 0}), 10000.0);
    EXPECT_EQ(read_float(Bytes{0x46, 0x1C, 0x40, 0x00}), 10000.0);
    EXPECT_EQ(read_float(Bytes{0x46, 0x1C}), 0.0);
    EXPECT_EQ(read_text(Bytes{'o', 0xFF, 'k'}), "o\xEF\xBF\xBDk");
    EXPECT_EQ(trim_trailing_nuls(std::string("ab\0\0", 4)), "ab");
}

}  // namespace
}  // namespace slx::mkv
