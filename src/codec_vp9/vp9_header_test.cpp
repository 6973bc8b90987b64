/*
 * Tests peek_header and split_superframe on hand-built inputs. Bits writes fields MSB first, start
 * adds the frame marker and profile bits, and key_frame lays out a whole key-frame header in the
 * order peek_header reads it. The cases cover field values, the unsupported flag, errors, non-key
 * frame kinds, and complete, partial and ignored superframe indices.
 */
#include "codec_vp9/vp9_header.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace slx::vp9 {
namespace {

// Builds frame headers bit by bit, MSB first.
struct Bits {
    std::vector<uint8_t> bytes;
    size_t count = 0;
    // Writes the low n bits of value from the highest down. It starts a zero byte whenever count
    // reaches a byte boundary, so the last byte is zero-padded.
    Bits& put(uint32_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            if (count % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (count % 8));
            ++count;
        }
        return *this;
    }
};

// frame_marker, profile bits and the reserved bit of profile 3.
Bits start(unsigned profile) {
    Bits b;
    // The low profile bit is written first, then the high one, so profile 2 writes 0 then 1.
    b.put(2, 2).put(profile & 1, 1).put(profile >> 1, 1);
    if (profile == 3) b.put(0, 1);
    return b;
}

// RGB (space 7) omits the range and subsampling bits, as read_color_config skips them. Sizes are
// written minus one.
std::vector<uint8_t> key_frame(unsigned profile, uint32_t w, uint32_t h, uint32_t space = 2, uint32_t range = 0,
                               bool twelve_bit = false) {
    Bits b = start(profile);
    b.put(0, 1).put(0, 1).put(1, 1).put(0, 1);  // show_existing, key frame, show_frame, error_resilient
    b.put(0x498342, 24);
    if (profile >= 2) b.put(twelve_bit, 1);
    b.put(space, 3);
    if (space != 7) {
        b.put(range, 1);
        if (profile == 1 || profile == 3) b.put(0, 3);
    }
    b.put(w - 1, 16).put(h - 1, 16);
    return b.bytes;
}

TEST(Vp9PeekHeader, KeyFrameFields) {
    const auto h = peek_header(key_frame(0, 640, 360, 2, 1));
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->key_frame);
    EXPECT_TRUE(h->size_present);
    EXPECT_EQ(h->width, 640u);
    EXPECT_EQ(h->height, 360u);
    EXPECT_EQ(h->color_space, 2u);
    EXPECT_EQ(h->color_range, 1);
    EXPECT_FALSE(h->unsupported);
}

TEST(Vp9PeekHeader, UnsupportedFlag) {
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
        bool unsupported;
    };
    const Case cases[] = {
        {"profile 0", key_frame(0, 64, 64), false},
        {"profile 1", key_frame(1, 64, 64), true},
        {"profile 2, 10-bit", key_frame(2, 64, 64), false},
        {"profile 2, 12-bit", key_frame(2, 64, 64, 2, 0, true), true},
        {"profile 3", key_frame(3, 64, 64), true},
        {"RGB", key_frame(0, 64, 64, 7), true},
    };
    for (const auto& c : cases) {
        const auto h = peek_header(c.frame);
        ASSERT_TRUE(h) << c.name;
        EXPECT_EQ(h->unsupported, c.unsupported) << c.name;
    }
}

TEST(Vp9PeekHeader, Errors) {
    auto truncated = key_frame(0, 64, 64);
    // Five bytes hold the marker and flags (8 bits), the sync code (24) and the colour bits (4),
    // so the 16-bit width runs past the end.
    truncated.resize(5);
    auto bad_sync = key_frame(0, 64, 64);
    // Flips the low bit of the sync code's second byte, turning 0x83 into 0x82.
    bad_sync[2] ^= 1;
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
        MediaError error;
    };
    const Case cases[] = {
        {"empty", {}, MediaError::eof()},
        {"frame marker", {0x00}, MediaError::invalid("VP9 frame marker")},
        {"sync code", bad_sync, MediaError::invalid("VP9 sync code")},
        {"cut inside the frame size", truncated, MediaError::eof()},
        // Profile 3 show-existing needs the frame index in the second byte.
        {"profile 3 show existing, one byte", start(3).put(1, 1).bytes, MediaError::eof()},
    };
    for (const auto& c : cases) {
        const auto h = peek_header(c.frame);
        ASSERT_FALSE(h) << c.name;
        EXPECT_EQ(h.error(), c.error) << c.name;
    }
}

TEST(Vp9PeekHeader, OtherFrames) {
    // Show existing: nothing but the flag.
    const auto existing = peek_header(start(0).put(1, 1).put(5, 3).bytes);
    ASSERT_TRUE(existing);
    EXPECT_TRUE(existing->show_existing);
    EXPECT_FALSE(existing->key_frame);

    // Inter frame whose second reference gives the size.
    Bits inter = start(0);
    inter.put(0, 1).put(1, 1).put(1, 1).put(0, 1).put(0, 2);  // not existing, inter, shown, no resilience, context
    // found_ref is 0 for the first reference and 1 for the second, so the walk stops before any
    // size.
    inter.put(0xFF, 8).put(0, 12).put(0, 1).put(1, 1);
    const auto with_ref = peek_header(inter.bytes);
    ASSERT_TRUE(with_ref);
    EXPECT_FALSE(with_ref->size_present);
    EXPECT_EQ(with_ref->color_range, 2);

    // Inter frame with an explicit size.
    Bits sized = start(0);
    sized.put(0, 1).put(1, 1).put(1, 1).put(1, 1);  // error resilient: no reset_frame_context
    // Three clear found_ref flags lead to the explicit size, written as 99 and 49.
    sized.put(0x01, 8).put(0, 12).put(0, 3).put(99, 16).put(49, 16);
    const auto explicit_size = peek_header(sized.bytes);
    ASSERT_TRUE(explicit_size);
    EXPECT_TRUE(explicit_size->size_present);
    EXPECT_EQ(explicit_size->width, 100u);
    EXPECT_EQ(explicit_size->height, 50u);

    // Hidden intra-only frame of profile 2 carries a colour description.
    Bits intra = start(2);
    intra.put(0, 1).put(1, 1).put(0, 1).put(0, 1).put(1, 1).put(0, 2);  // inter type, hidden, intra_only
    // Writes the sync code, 10-bit flag 0, space 5, range 1 and a refresh mask, then sizes 31 and
    // 15 that read back as 32 x 16.
    intra.put(0x498342, 24).put(0, 1).put(5, 3).put(1, 1).put(0x80, 8).put(31, 16).put(15, 16);
    const auto intra_only = peek_header(intra.bytes);
    ASSERT_TRUE(intra_only);
    EXPECT_FALSE(intra_only->key_frame);
    EXPECT_EQ(intra_only->color_space, 5u);
    EXPECT_EQ(intra_only->color_range, 1);
    EXPECT_EQ(intra_only->width, 32u);
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Vp9Superframe, Split) {
    const std::vector<uint8_t> a(3, 0xAA), b(2, 0xBB);
    // In 0xC1, bits 4-3 are 0 (one size byte) and bits 2-0 are 1 (two frames), so the index is 4
    // bytes and the packet is 9.
    const uint8_t marker = 0xC0 | 1;  // one byte per size, two frames
    const auto super = concat({a, b, {marker, 3, 2, marker}});
    const auto frames = split_superframe(super);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(frames[0].begin(), frames[0].end()), a);
    EXPECT_EQ(std::vector<uint8_t>(frames[1].begin(), frames[1].end()), b);

    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        size_t frames;
    };
    // A changed first index byte or a too-short packet drops the index. A second size of 200 keeps
    // only the 3-byte first frame, a first size of 250 leaves nothing and falls back to the whole
    // packet, and a one-byte packet is never parsed.
    const Case whole_or_partial[] = {
        {"no index", concat({a, b}), 1},
        {"index start differs", concat({a, b, {0x00, 3, 2, marker}}), 1},
        {"index longer than the packet", {3, 2, marker}, 1},
        {"second frame overruns", concat({a, b, {marker, 3, 200, marker}}), 1},
        {"first frame overruns", concat({a, b, {marker, 250, 2, marker}}), 1},
        {"single byte", {0xC0}, 1},
    };
    for (const auto& c : whole_or_partial) {
        const auto got = split_superframe(c.packet);
        EXPECT_EQ(got.size(), c.frames) << c.name;
    }
    // An overrunning second frame leaves the first one listed alone.
    const auto partial = split_superframe(concat({a, b, {marker, 3, 200, marker}}));
    EXPECT_EQ(partial[0].size(), 3u);
    // Without a usable list the whole packet is the frame.
    EXPECT_EQ(split_superframe(concat({a, b, {marker, 250, 2, marker}}))[0].size(), 9u);
}

}  // namespace
}  // namespace slx::vp9
