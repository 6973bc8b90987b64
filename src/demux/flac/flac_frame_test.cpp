/*
 * Tests the FLAC frame code. parse_frame_header is checked against hand-built headers that either
 * parse or are refused, find_frame_end against frames joined together and cut at chosen lengths,
 * and the CRC helpers against fixed values and against each other. header gives every built header
 * a correct CRC-8, and frame appends a big-endian CRC-16, so each case starts well formed and most
 * refusal cases change a single byte. byte_by_byte_end tests the CRC at every position and is the
 * reference that the one-pass find_frame_end must match on random inputs.
 */
#include "demux/flac/flac_frame.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "demux/flac/flac_crc.hpp"
#include "testing/ffprobe_tags.hpp"

namespace slx {
namespace {

using Bytes = std::vector<uint8_t>;

// A frame header: sync with the blocking strategy, the codes, the coded
// number and extension bytes, then its CRC-8.
Bytes header(bool variable, uint8_t size_code, uint8_t rate_code, Bytes number, Bytes extensions = {},
             uint8_t channels = 0, uint8_t sample_size = 4) {
    // Byte 2 holds the block-size code in its high nibble and the rate code in its low nibble.
    // Byte 3 holds the channel code in its high nibble and the sample size shifted left by one, so
    // the reserved low bit stays 0.
    Bytes h{0xFF, static_cast<uint8_t>(variable ? 0xF9 : 0xF8), static_cast<uint8_t>((size_code << 4) | rate_code),
            static_cast<uint8_t>((channels << 4) | (sample_size << 1))};
    h.insert(h.end(), number.begin(), number.end());
    h.insert(h.end(), extensions.begin(), extensions.end());
    // The CRC-8 covers every byte before it, so a header with valid codes always passes the
    // parser's CRC check.
    h.push_back(flac::crc8(h));
    return h;
}

// With fixed blocking a coded frame number is multiplied by 4096. With unfixed blocking the parser
// multiplies by each header's own block size. A header with the variable flag ignores both.
constexpr FlacBlocking fixed_4096{true, 4096};
constexpr FlacBlocking unfixed{false, 1024};

TEST(FlacCrc, KnownValues) {
    const Bytes check{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(flac::crc8(check), 0xF4);
    EXPECT_EQ(flac::crc16(check), 0xFEE8);
}

TEST(FlacFrameHeader, Parses) {
    // In "fixed: frame 10 of 4096", size code 12 gives 256 << 4 = 4096 and sample 10 * 4096 =
    // 40960. The header is 4 code bytes, 1 number byte and the CRC-8, so 6 bytes. In "variable",
    // 0xC4 0x80 decodes as (0x04 << 6) | 0 = 256, and size code 3 gives 576 << 1 = 1152.
    const struct {
        const char* name;
        Bytes bytes;
        FlacBlocking blocking;
        // For the 36-bit case, 0xFE contributes no bits and each of its six 0xBF continuations
        // adds 0x3F, so the result is 36 one bits. That is 7 number bytes, and 4 + 7 + 1 = 12
        // header bytes.
        FlacFrameHeader want;
    } cases[] = {
        {"fixed: frame 10 of 4096", header(false, 12, 9, {10}), fixed_4096, {40960, 6, 4096}},
        {"fixed without the flag: own size", header(false, 1, 9, {5}), unfixed, {5 * 192, 6, 192}},
        {"variable: the sample number itself", header(true, 3, 9, {0xC4, 0x80}), fixed_4096, {256, 7, 1152}},
        {"8-bit block size", header(true, 6, 9, {0}, {0x3F}), unfixed, {0, 7, 64}},
        {"16-bit block size", header(true, 7, 9, {0}, {0x0F, 0xFF}), unfixed, {0, 8, 4096}},
        {"rate in one byte", header(true, 8, 12, {0}, {0x30}), unfixed, {0, 7, 256}},
        {"rate in two bytes", header(true, 15, 13, {0}, {0xAC, 0x44}), unfixed, {0, 8, 32768}},
        {"size code 5", header(true, 5, 0, {0}), unfixed, {0, 6, 4608}},
        {"36-bit number",
         header(true, 12, 9, {0xFE, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}),
         unfixed,
         {(uint64_t{1} << 36) - 1, 12, 4096}},
        {"10 channels, 24-bit", header(false, 12, 9, {1}, {}, 10, 6), fixed_4096, {4096, 6, 4096}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = c.bytes;
        // The parser reads extension bytes through a cursor and stops after the CRC-8. The padding
        // only gives it room and never changes the result.
        bytes.resize(bytes.size() + 10, 0);  // what follows does not matter
        EXPECT_EQ(flac::parse_frame_header(bytes, c.blocking), c.want);
    }
}

TEST(FlacFrameHeader, Refuses) {
    const Bytes good = header(false, 12, 9, {10});
    // Rewrites one byte and then recomputes the CRC-8. A refusal therefore comes from the changed
    // field and never from a stale CRC.
    auto with = [&](size_t i, uint8_t v) {
        Bytes b = good;
        b[i] = v;
        b.back() = flac::crc8(std::span(b).first(b.size() - 1));
        return b;
    };
    const struct {
        const char* name;
        // 0xB8 gives channel code 11, which is above 10. 0xC4 0x40 lacks the 10 top bits of a
        // continuation byte. In the last built case, size code 7 needs two bytes after the number
        // but only one remains.
        Bytes bytes;
    } cases[] = {
        {"second sync byte", with(1, 0xFA)},
        {"block size code 0", with(2, 0x09)},
        {"rate code 15", with(2, 0xCF)},
        {"channel assignment 11", with(3, 0xB8)},
        {"sample size 3", with(3, 0x06)},
        {"sample size 7", with(3, 0x0E)},
        {"reserved bit", with(3, 0x09)},
        {"continuation byte as first", with(4, 0x80)},
        {"0xFF as first", with(4, 0xFF)},
        {"missing continuation", header(false, 12, 9, {0xC4, 0x40})},
        {"wrong CRC-8", Bytes{0xFF, 0xF8, 0xC9, 0x08, 0x0A, 0x00}},
        {"CRC-8 past the bytes", Bytes{0xFF, 0xF9, 0x79, 0x08, 0x00, 0x12}},
        {"five bytes", Bytes(good.begin(), good.begin() + 5)},
    };
    // The blocking does not matter here: every case fails before the sample number is computed.
    for (const auto& c : cases) EXPECT_FALSE(flac::parse_frame_header(c.bytes, fixed_4096)) << c.name;
}

// A frame of 256 samples: header, a body without 0xFF bytes, CRC-16.
Bytes frame(uint64_t number, Bytes body) {
    // Size code 8 gives 256 << 0 = 256 samples. The number byte is used as is, so it must stay
    // below 0x80 to be a one-byte coded number.
    Bytes f = header(false, 8, 9, {static_cast<uint8_t>(number)});
    f.insert(f.end(), body.begin(), body.end());
    // Appending the CRC-16 of the header and body big-endian makes the CRC of the whole frame 0.
    // find_frame_end looks for exactly that.
    const uint16_t crc = flac::crc16(f);
    f.push_back(static_cast<uint8_t>(crc >> 8));
    f.push_back(static_cast<uint8_t>(crc));
    return f;
}

Bytes body(size_t n, uint8_t seed) {
    Bytes b(n);
    // Each byte is at most 250, so a body never holds 0xFF and cannot fake a following header.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 31 + seed) % 251);
    return b;
}

constexpr FlacBlocking fixed_256{true, 256};

TEST(FlacFrameEnd, FindsTheEnd) {
    using Kind = FlacFrameEnd::Kind;
    const Bytes f3 = frame(3, body(100, 1));
    const Bytes f4 = frame(4, body(120, 2));
    // Parsed with fixed_256, frame 3 starts at sample 768 and has a 6-byte header. Flipping a bit
    // at offset 20, inside the body, removes the CRC match at the frame's end.
    const FlacFrameHeader h3 = *flac::parse_frame_header(f3, fixed_256);
    Bytes damaged = f3;
    damaged[20] ^= 1;
    // A CRC match inside the frame followed by a header with an earlier sample
    // number: the frame goes on.
    Bytes inner = test::cat({Bytes(f3.begin(), f3.end() - 2)});
    // After f3's body, the CRC is re-added so it matches at inner_match. Frame 1, at sample 256,
    // is then appended without its CRC. That header is earlier than 768, so the match must be
    // passed over, and a new CRC over everything makes the true end inner.size().
    const uint16_t c1 = flac::crc16(inner);
    inner.push_back(static_cast<uint8_t>(c1 >> 8));
    inner.push_back(static_cast<uint8_t>(c1));
    const size_t inner_match = inner.size();
    const Bytes earlier = frame(1, body(30, 3));
    inner.insert(inner.end(), earlier.begin(), earlier.end() - 2);
    const uint16_t c2 = flac::crc16(inner);
    inner.push_back(static_cast<uint8_t>(c2 >> 8));
    inner.push_back(static_cast<uint8_t>(c2));

    const struct {
        const char* name;
        Bytes bytes;
        bool at_end;
        // With 8 bytes of f4 behind f3, a CRC match followed by a 0xFF that has fewer than 16
        // bytes behind it asks for more. At the end of the source, the 6-byte header of f4 is
        // complete and parses. With "junk behind a match", no header follows, so the first match
        // is used.
        FlacFrameEnd want;
    } cases[] = {
        {"next header follows", test::cat({f3, f4}), false, {Kind::Found, f3.size()}},
        {"the source ends after it", f3, true, {Kind::Found, f3.size()}},
        {"more may follow", f3, false, {Kind::NeedMore, 0}},
        {"too few bytes after a 0xFF", test::cat({f3, Bytes(f4.begin(), f4.begin() + 8)}), false, {Kind::NeedMore, 0}},
        {"a few bytes at the end", test::cat({f3, Bytes(f4.begin(), f4.begin() + 8)}), true, {Kind::Found, f3.size()}},
        {"header only", Bytes(f3.begin(), f3.begin() + 7), false, {Kind::NeedMore, 0}},
        {"header only at the end", Bytes(f3.begin(), f3.begin() + 7), true, {Kind::NotFound, 0}},
        {"damaged, at the end", damaged, true, {Kind::NotFound, 0}},
        {"damaged, then a frame", test::cat({damaged, f4}), true, {Kind::NotFound, 0}},
        {"junk behind a match: the first match", test::cat({f3, Bytes{1, 2, 3}}), true, {Kind::Found, f3.size()}},
        {"match before an earlier header", test::cat({inner, f4}), false, {Kind::Found, inner.size()}},
    };
    // Confirms the earlier frame was appended, so the inner match and the real end are different
    // positions.
    ASSERT_NE(inner_match, inner.size());
    // Every case uses frame 3's header and fixed blocking of 256.
    for (const auto& c : cases) EXPECT_EQ(flac::find_frame_end(c.bytes, h3, fixed_256, c.at_end), c.want) << c.name;
}

// The search as first written: the CRC-16 kept byte by byte at every
// position. The one-pass search must agree with it on every input.
FlacFrameEnd byte_by_byte_end(std::span<const uint8_t> d, const FlacFrameHeader& header, FlacBlocking blocking,
                              bool at_end) {
    using Kind = FlacFrameEnd::Kind;
    const size_t a = d.size(), h = header.header_len;
    // Mirrors find_frame_end's early return: the header plus a 2-byte CRC must fit.
    if (h > a || a - h < 2) return {at_end ? Kind::NotFound : Kind::NeedMore, 0};
    std::optional<size_t> first_match;
    for (size_t k = h + 2; k <= a; ++k) {
        // Compares the CRC of d[0, k - 2) with the two bytes before k read big-endian. This is the
        // same condition as the CRC of d[0, k) being 0.
        if (flac::crc16(d.first(k - 2)) != ((uint16_t{d[k - 2]} << 8) | d[k - 1])) continue;
        // A match at the last byte ends the frame only when no more bytes can come.
        if (k == a) return at_end ? FlacFrameEnd{Kind::Found, k} : FlacFrameEnd{Kind::NeedMore, 0};
        if (d[k] == 0xFF) {
            // 16 matches header_lookahead in find_frame_end.
            if (!at_end && a - k < 16) return {Kind::NeedMore, 0};
            const auto next = flac::parse_frame_header(d.subspan(k), blocking);
            if (next && next->sample_number >= header.sample_number) return {Kind::Found, k};
        }
        // Only the first match is kept. At the end of the source it is the fallback when no match
        // was followed by an acceptable header.
        if (!first_match) first_match = k;
    }
    if (!at_end) return {Kind::NeedMore, 0};
    return first_match ? FlacFrameEnd{Kind::Found, *first_match} : FlacFrameEnd{Kind::NotFound, 0};
}

TEST(FlacFrameEnd, OnePassAgreesWithByteByByte) {
    // Frames whose bodies are full of 0xFF bytes, false CRC matches and
    // headers of earlier and later frames, cut at every length.
    std::mt19937 rng(7);
    const FlacFrameHeader h3 = *flac::parse_frame_header(frame(3, {}), fixed_256);
    for (int round = 0; round < 200; ++round) {
        // Bodies are 1 to 300 bytes long, and about one byte in four is 0xFF. This makes false
        // header starts common.
        Bytes body_bytes(1 + rng() % 300);
        for (auto& b : body_bytes) b = (rng() % 4 == 0) ? 0xFF : static_cast<uint8_t>(rng());
        Bytes f = frame(3, body_bytes);
        for (int i = 0; i < 3; ++i) {
            // Frame numbers 0 to 5 give headers both before and after frame 3's sample number.
            const Bytes other = frame(rng() % 6, body(rng() % 20, static_cast<uint8_t>(rng())));
            const uint16_t crc = flac::crc16(f);
            // Half the time, the CRC of everything so far is inserted first, so a real CRC match
            // sits right before a header.
            if (rng() % 2) f.insert(f.end(), {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
            f.insert(f.end(), other.begin(), other.end());
        }
        // Lengths advance by 1 to 3 bytes, and each cut is tried both with and without more data
        // to come.
        for (size_t len = 0; len <= f.size(); len += 1 + rng() % 3)
            for (const bool at_end : {false, true}) {
                const std::span<const uint8_t> d(f.data(), len);
                ASSERT_EQ(flac::find_frame_end(d, h3, fixed_256, at_end), byte_by_byte_end(d, h3, fixed_256, at_end))
                    << "round " << round << " length " << len << " at end " << at_end;
            }
    }
}

TEST(FlacCrc, EightAtATimeEqualsOneAtATime) {
    std::mt19937 rng(3);
    Bytes data(1000);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    for (size_t len = 0; len < 40; ++len) {
        uint16_t one = 0;
        for (size_t i = 0; i < len; ++i) one = flac::crc16_update(one, std::span(data).subspan(i, 1));
        EXPECT_EQ(flac::crc16(std::span(data).first(len)), one) << len;
        // Continuing a CRC from any prefix over 17 more bytes must equal the CRC of the joined
        // bytes.
        EXPECT_EQ(flac::crc16_update(flac::crc16(std::span(data).first(len)), std::span(data).subspan(len, 17)),
                  flac::crc16(std::span(data).first(len + 17)));
    }
}

}  // namespace
}  // namespace slx
