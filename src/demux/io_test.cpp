/*
 * Tests the reading helpers against a RecordingSource that logs each read's offset and size, so a
 * test can check both the bytes served and how many source reads were made. Byte i of the source
 * is i*7 truncated to 8 bits, which lets a single byte confirm the offset it came from.
 */
#include "demux/io.hpp"

#include <gtest/gtest.h>

#include "testing/support.hpp"

namespace slx {
namespace {

std::vector<uint8_t> counting_bytes(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7);
    return v;
}

// Keeps a raw pointer to the RecordingSource, so tests can inspect its log and switch on failures
// after the SourceReader has taken ownership.
struct RecordingReader {
    explicit RecordingReader(size_t size) {
        auto owned = std::make_unique<test::RecordingSource>(counting_bytes(size));
        source = owned.get();
        reader.emplace(std::move(owned));
    }
    test::RecordingSource* source;
    std::optional<SourceReader> reader;
};

TEST(FillBuffer, HitsMissesAndRefillSizes) {
    RecordingReader f(400'000);
    ReadBuffer buf;
    auto first = io::fill_buffer(buf, *f.reader, 1000, 10);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 10u);
    EXPECT_EQ((*first)[0], static_cast<uint8_t>(1000 * 7));
    ASSERT_EQ(f.source->reads.size(), 1u);
    // The 10-byte request is widened to min_refill because the 400000-byte source holds more than
    // that past 1000.
    EXPECT_EQ(f.source->reads[0].size, io::min_refill);

    // Inside the window: no read. An empty request at its end is a hit too.
    EXPECT_EQ(io::fill_buffer(buf, *f.reader, 1000 + 131'000, 72)->size(), 72u);
    // 1000 + min_refill is exactly the window's end, so d equals the window size and a length of 0
    // still fits.
    EXPECT_EQ(io::fill_buffer(buf, *f.reader, 1000 + io::min_refill, 0)->size(), 0u);
    EXPECT_EQ(f.source->reads.size(), 1u);

    // Straddling the window's end is a miss that refills from the offset.
    auto straddle = io::fill_buffer(buf, *f.reader, 1000 + 131'068, 10);
    ASSERT_TRUE(straddle);
    // 131068 + 10 passes 131072, the window's length, so this is a miss and the new window starts
    // at the requested offset.
    EXPECT_EQ(buf.start, 1000u + 131'068);
    EXPECT_EQ(f.source->reads.back().offset, 1000u + 131'068);

    // A large request reads exactly its size.
    f.source->reads.clear();
    EXPECT_EQ(io::fill_buffer(buf, *f.reader, 0, 200'000)->size(), 200'000u);
    // 200000 exceeds min_refill and the source holds 400000 bytes past 0, so the read size is
    // exactly the request.
    EXPECT_EQ(f.source->reads[0].size, 200'000u);
}

TEST(FillBuffer, EndOfSourceAndCaps) {
    RecordingReader f(1000);
    ReadBuffer buf;
    auto tail = io::fill_buffer(buf, *f.reader, 990, 100);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->size(), 10u);
    // Past the end, remaining is 0, so the read size shrinks to len 4; the read returns 0 bytes
    // and leaves an empty window starting at 5000.
    auto past = io::fill_buffer(buf, *f.reader, 5000, 4);
    ASSERT_TRUE(past);
    EXPECT_TRUE(past->empty());
    EXPECT_TRUE(buf.bytes.empty());
    EXPECT_EQ(buf.start, 5000u);

    f.source->reads.clear();
    auto huge = io::fill_buffer(buf, *f.reader, 0, 300'000'000);
    ASSERT_TRUE(huge);
    // len exceeds what remains, so the known length does not shrink this read; it stays at
    // max_read and only 1000 bytes come back.
    EXPECT_EQ(f.source->reads[0].size, io::max_read);
    EXPECT_EQ(huge->size(), 1000u);
}

TEST(FillBuffer, FailedRefillEmptiesBuffer) {
    RecordingReader f(1000);
    ReadBuffer buf;
    ASSERT_TRUE(io::fill_buffer(buf, *f.reader, 0, 10));
    f.source->fail_reads = true;
    auto failed = io::fill_buffer(buf, *f.reader, 2000, 10);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), MediaError::host("Input/output error (os error 5)"));
    // start has already moved to 2000, so the earlier bytes are dropped rather than kept under the
    // new start.
    EXPECT_TRUE(buf.bytes.empty());
}

TEST(ReadExactAt, LimitsAndKnownLength) {
    RecordingReader f(1000);
    // Each of these is rejected before any read: a length above max_read, an end past the known
    // length, an end that saturates at UINT64_MAX, and an empty read starting after the end.
    EXPECT_EQ(io::read_exact_at(*f.reader, 0, io::max_read + 1).error(), MediaError::eof());
    EXPECT_EQ(io::read_exact_at(*f.reader, 1000 - 8, 16).error(), MediaError::eof());
    EXPECT_EQ(io::read_exact_at(*f.reader, UINT64_MAX - 2, 16).error(), MediaError::eof());
    EXPECT_EQ(io::read_exact_at(*f.reader, 1001, 0).error(), MediaError::eof());
    EXPECT_TRUE(f.source->reads.empty());

    // Offset 1000 with length 0 ends exactly at the length, so it succeeds without reading.
    auto empty = io::read_exact_at(*f.reader, 1000, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_TRUE(f.source->reads.empty());

    auto tail = io::read_exact_at(*f.reader, 1000 - 16, 16);
    ASSERT_TRUE(tail);
    EXPECT_EQ((*tail)[0], static_cast<uint8_t>(984 * 7));
}

TEST(ReadExactAt, SourceEndingEarlyIsEof) {
    // A source that claims more than it holds.
    class Liar final : public MediaSource {
    public:
        std::expected<size_t, std::string> read_at(uint64_t offset, std::span<uint8_t> dst) override {
            return offset < 10 ? std::min<size_t>(dst.size(), 10 - offset) : 0;
        }
        std::optional<uint64_t> length() override { return 100; }
    };
    SourceReader reader(std::make_unique<Liar>());
    // The claimed length of 100 passes the known-end check, but the source runs out at 10 bytes,
    // and read_into turns that short count into eof.
    EXPECT_EQ(io::read_exact_at(reader, 0, 50).error(), MediaError::eof());
    std::array<uint8_t, 20> dst{};
    EXPECT_EQ(*io::read_full(reader.source(), dst, 0), 10u);
    EXPECT_EQ(io::read_into(reader, dst, 0).error(), MediaError::eof());
}

TEST(MemorySource, CopiesWhatIsThere) {
    MemorySource m(std::make_shared<const std::vector<uint8_t>>(counting_bytes(100)));
    std::vector<uint8_t> dst(100);
    EXPECT_EQ(*m.read_at(90, dst), 10u);
    EXPECT_EQ(dst[0], static_cast<uint8_t>(90 * 7));
    EXPECT_EQ(*m.read_at(100, dst), 0u);
    // Even UINT64_MAX is clamped to the end, giving 0 instead of an error.
    EXPECT_EQ(*m.read_at(UINT64_MAX, dst), 0u);
    EXPECT_EQ(m.length(), 100u);
}

TEST(VecOrEmpty, DropsTheError) {
    EXPECT_EQ(io::vec_or_empty<int>(std::vector<int>{1, 2}), (std::vector<int>{1, 2}));
    // fail_eof converts to an error result, which vec_or_empty turns into an empty vector.
    EXPECT_TRUE(io::vec_or_empty<int>(fail_eof()).empty());
}

}  // namespace
}  // namespace slx
