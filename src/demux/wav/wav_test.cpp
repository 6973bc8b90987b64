/*
 * Tests the WAV demuxer on RIFF, RF64 and BW64 files built byte by byte in memory, opened either
 * through the generic Demuxer or straight through WavDemuxer::open. The small builders nest: chunk
 * makes one chunk, fmt makes a 16-byte "fmt " chunk through chunk, and wav wraps a list of chunks
 * in the file header. Each case then opens the bytes and checks the codec, duration, tags, errors
 * or the exact packet bytes. Custom sources cover a length that grows, a missing length and
 * failing reads. The last tests compare ffmpeg-made fixtures with the frame counts and tags
 * ffprobe reported for them.
 */
#include "demux/wav/wav.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "demux/demuxer.hpp"
#include "testing/ffprobe_tags.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

using Bytes = std::vector<uint8_t>;
using test::cat;
using test::le;
using namespace std::string_view_literals;

// A chunk with its pad byte; `size` overrides the declared size.
Bytes chunk(std::string_view id, const Bytes& data, std::optional<uint32_t> size = std::nullopt) {
    // The declared size counts only the data, never the pad byte, so a 13-byte body gives size 13
    // and 4 + 4 + 13 + 1 = 22 bytes in all.
    Bytes out = cat({test::bytes(id), le(size.value_or(static_cast<uint32_t>(data.size())), 4), data});
    if (data.size() & 1) out.push_back(0);
    return out;
}

Bytes fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    // The byte rate and block align fields are written as zero, so the frame sizes these tests
    // expect can't come from them.
    return chunk("fmt ", cat({le(tag, 2), le(channels, 2), le(rate, 4), le(0, 4), le(0, 2), le(bits, 2)}));
}

Bytes wav(std::initializer_list<Bytes> chunks, std::string_view magic = "RIFF") {
    Bytes body;
    for (const auto& c : chunks) body = cat({body, c});
    // The RIFF size covers "WAVE" plus the body, which is why it is body + 4; an empty body still
    // declares 4.
    return cat({test::bytes(magic), le(body.size() + 4, 4), test::bytes("WAVE"), body});
}

Bytes samples(size_t n) {
    Bytes out(n);
    // i * 7 wraps modulo 256, so neighbouring bytes differ and a dropped, repeated or reordered
    // frame shows up when packet bytes are compared with samples(n).
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(i * 7);
    return out;
}

MediaResult<Demuxer> open(Bytes bytes) {
    return Demuxer::open_memory(std::make_shared<const Bytes>(std::move(bytes)), false);
}

// Every packet's bytes in order.
Bytes all_packet_bytes(Demuxer& d) {
    Bytes out;
    for (;;) {
        auto p = d.read_packet();
        EXPECT_TRUE(p.has_value());
        // Stops on an error as well as at the end of the stream; the failed EXPECT reports the
        // error, and the bytes gathered so far are still returned.
        if (!p || !*p) return out;
        out.insert(out.end(), (*p)->data.begin(), (*p)->data.end());
    }
}

TEST(WavCodec, Names) {
    // A WAVE_FORMAT_EXTENSIBLE tail: 8 bytes for the extension size, valid bits and channel mask,
    // then a 16-byte sub-format GUID whose first two bytes carry the real tag (1 PCM, 3 float).
    const Bytes ext_pcm = cat({le(0, 8), le(1, 2), Bytes(14, 0)});
    const Bytes ext_float = cat({le(0, 8), le(3, 2), Bytes(14, 0)});
    const struct {
        uint16_t tag, bits;
        std::optional<Bytes> ext;
        const char* codec;
        const char* error;
    } cases[] = {
        {1, 8, {}, "pcm_u8", nullptr},
        {1, 16, {}, "pcm_s16le", nullptr},
        {1, 24, {}, "pcm_s24le", nullptr},
        {1, 32, {}, "pcm_s32le", nullptr},
        {3, 32, {}, "pcm_f32le", nullptr},
        {3, 64, {}, "pcm_f64le", nullptr},
        {0xFFFE, 24, ext_pcm, "pcm_s24le", nullptr},
        {0xFFFE, 64, ext_float, "pcm_f64le", nullptr},
        {0xFFFE, 24, {}, nullptr, "unsupported: WAV format tag 0xfffe with 24 bits"},
        {0xFFFE, 24, Bytes(9, 0), nullptr, "unsupported: WAV format tag 0xfffe with 24 bits"},
        {1, 12, {}, nullptr, "unsupported: WAV format tag 0x1 with 12 bits"},
        {2, 4, {}, nullptr, "unsupported: WAV format tag 0x2 with 4 bits"},
        {3, 16, {}, nullptr, "unsupported: WAV format tag 0x3 with 16 bits"},
    };
    for (const auto& c : cases) {
        // Cases without an extension pass nullopt. The 9-byte extension case shows that a tail too
        // short to hold the sub-format fails just like a missing one.
        const auto ext = c.ext ? std::optional<std::span<const uint8_t>>(*c.ext) : std::nullopt;
        const auto r = wav::codec_name(c.tag, c.bits, ext);
        if (c.codec) {
            ASSERT_TRUE(r.has_value()) << c.codec;
            EXPECT_EQ(r->codec, c.codec);
        } else {
            ASSERT_FALSE(r.has_value()) << c.error;
            EXPECT_EQ(r.error().to_string(), c.error);
        }
    }
}

TEST(WavOpen, ExtensibleFormatNeedsTheFullFmtChunk) {
    const Bytes base = cat({le(0xFFFE, 2), le(1, 2), le(8000, 4), le(0, 4), le(0, 2), le(24, 2)});
    // 16 base bytes + 2 (size 22) + 2 (24 valid bits) + 4 (mask) + 2 (sub-format 1) + 14 = a
    // 40-byte fmt chunk, the least that carries the extension.
    const Bytes fmt40 = chunk("fmt ", cat({base, le(22, 2), le(24, 2), le(4, 4), le(1, 2), Bytes(14, 0)}));
    auto d = open(wav({fmt40, chunk("data", samples(30))}));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->tracks()[0].codec, "pcm_s24le");
    // 30 bytes / 3 bytes per mono 24-bit frame = 10 frames, and 10 / 8000 s = 1250 µs.
    EXPECT_EQ(d->duration(), 1250);  // 10 frames at 8 kHz

    // An 18-byte fmt chunk is below 40 bytes, so no extension is passed and tag 0xFFFE cannot be
    // resolved.
    const auto short_fmt = open(wav({chunk("fmt ", cat({base, le(0, 2)})), chunk("data", samples(30))}));
    EXPECT_EQ(short_fmt.error().to_string(), "unsupported: WAV format tag 0xfffe with 24 bits");
}

TEST(WavOpen, Errors) {
    const Bytes data = chunk("data", samples(8));
    const struct {
        const char* name;
        Bytes file;
        const char* error;
    } cases[] = {
        {"short fmt", wav({chunk("fmt ", Bytes(14, 0)), data}), "invalid data: short WAV fmt chunk"},
        {"no channels", wav({fmt(1, 0, 8000, 16), data}), "invalid data: WAV with no channels or no sample rate"},
        {"no rate", wav({fmt(1, 1, 0, 16), data}), "invalid data: WAV with no channels or no sample rate"},
        {"no fmt", wav({data}), "invalid data: WAV without a fmt chunk"},
        {"no data", wav({fmt(1, 1, 8000, 16)}), "invalid data: WAV without a data chunk"},
        {"neither", wav({}), "invalid data: WAV without a fmt chunk"},
        {"fmt past the end", wav({chunk("fmt ", Bytes(16, 0), 100)}), "unexpected end of data"},
        {"fmt behind an overlong data chunk", wav({chunk("data", samples(8), 1000), fmt(1, 1, 8000, 16)}),
         "invalid data: WAV without a fmt chunk"},
    };
    for (const auto& c : cases) {
        // "fmt past the end" declares 100 bytes but holds 16. The overlong data chunk makes the
        // walk skip beyond the file, so the fmt behind it is never seen.
        const auto d = open(c.file);
        ASSERT_FALSE(d.has_value()) << c.name;
        EXPECT_EQ(d.error().to_string(), c.error) << c.name;
    }

    // The reader's own check of the header, for a source that reaches it directly.
    for (const Bytes& head :
         {test::bytes("RIFF\0\0\0\0WAV"sv), test::bytes("RIFX\0\0\0\0WAVE"sv), test::bytes("RIFF\0\0\0\0AVI "sv)}) {
        // Each header is rejected by WavDemuxer::open itself: one is 11 bytes long, one has a
        // "RIFX" magic and one names "AVI " as the form type.
        auto source = std::make_unique<MemorySource>(std::make_shared<const Bytes>(head));
        const auto r = WavDemuxer::open(SourceReader(std::move(source)));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().to_string(), "invalid data: not a WAV file");
    }
}

TEST(WavOpen, HostErrorsWhileWalking) {
    auto source = std::make_unique<test::RecordingSource>(wav({fmt(1, 1, 8000, 16), chunk("data", samples(8))}));
    // Every read fails, so the error must be classed as Host, not as invalid data.
    source->fail_reads = true;
    const auto r = WavDemuxer::open(SourceReader(std::move(source)));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), MediaError::Kind::Host);
}

TEST(WavOpen, ChunkWalk) {
    // A 13-byte LIST chunk is followed by its pad byte; a later fmt chunk replaces the first.
    auto d = open(wav({fmt(1, 1, 8000, 8), chunk("LIST", test::bytes("INFOjunk\0\0\0\0x")), fmt(1, 2, 8000, 16),
                       chunk("data", samples(41)), chunk("id3 ", Bytes(3, 0))}));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->tracks()[0].codec, "pcm_s16le");
    EXPECT_EQ(d->tracks()[0].audio->channels, 2);
    // 41 bytes of stereo 16-bit are 10 whole 4-byte frames, so 40 bytes come out and the last byte
    // is left unread.
    EXPECT_EQ(all_packet_bytes(*d).size(), 40u);  // a trailing partial frame is never read

    // At most 4096 chunk headers are read.
    Bytes junk;
    // Each empty junk chunk is an 8-byte header, so 4096 of them use up every chunk header the
    // walk will read before fmt appears.
    for (int i = 0; i < 4096; ++i) junk = cat({junk, chunk("junk", {})});
    EXPECT_EQ(open(wav({junk, fmt(1, 1, 8000, 16), chunk("data", samples(8))})).error().to_string(),
              "invalid data: WAV without a fmt chunk");
    // Dropping 16 bytes removes two junk chunks: 4094 junk headers plus fmt and data make exactly
    // 4096.
    Bytes fewer(junk.begin() + 16, junk.end());  // room for fmt and data
    EXPECT_TRUE(open(wav({fewer, fmt(1, 1, 8000, 16), chunk("data", samples(8))})).has_value());
}

TEST(WavOpen, Rf64DataSizes) {
    // The ds64 body holds the RIFF size, a data size of 6, a sample count and a table length (8 +
    // 8 + 8 + 4 bytes). Only the data size matters to these cases.
    const Bytes ds64 = chunk("ds64", cat({le(0, 8), le(6, 8), le(0, 8), le(0, 4)}));
    const struct {
        const char* name;
        Bytes file;
        size_t bytes;
    } cases[] = {
        {"ds64 size", wav({ds64, fmt(1, 1, 8000, 16), chunk("data", samples(10), 0xFFFFFFFF)}, "RF64"), 6},
        {"ds64 and size 0", wav({ds64, fmt(1, 1, 8000, 16), chunk("data", samples(10), 0)}, "BW64"), 6},
        {"no ds64: to the end", wav({fmt(1, 1, 8000, 16), chunk("data", samples(10), 0xFFFFFFFF)}, "RF64"), 10},
        {"short ds64 ignored",
         wav({chunk("ds64", Bytes(15, 0)), fmt(1, 1, 8000, 16), chunk("data", samples(10), 0xFFFFFFFF)}, "RF64"), 10},
        {"larger than the file", wav({fmt(1, 1, 8000, 16), chunk("data", samples(10), 1000)}), 10},
    };
    // A data size of 0xFFFFFFFF, or 0 in BW64, takes the ds64 size of 6. With no ds64, or one of
    // 15 bytes that is too short, the data runs to the end of the file (10 bytes). A declared 1000
    // is clamped to the 10 bytes that exist.
    for (const auto& c : cases) {
        auto d = open(c.file);
        ASSERT_TRUE(d.has_value()) << c.name;
        EXPECT_EQ(all_packet_bytes(*d).size(), c.bytes) << c.name;
    }
}

TEST(WavOpen, TagChunksAfterTheData) {
    // A minimal ID3v2.3 tag: a 10-byte header with a 15-byte body holding one TIT2 frame, text
    // "Late" with encoding byte 3.
    const Bytes id3 = cat({test::bytes("ID3\x03\0\0\0\0\0\x0f"sv), test::bytes("TIT2\0\0\0\x05\0\0\x03Late"sv)});
    const Bytes info =
        cat({test::bytes("INFO"), chunk("IART", test::bytes("Info\0"sv)), chunk("ITRK", test::bytes("4"))});
    auto d = open(wav({fmt(1, 1, 8000, 16), chunk("data", samples(8)), chunk("LIST", info), chunk("id3 ", id3)}));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->tags().title, "Late");
    EXPECT_EQ(d->tags().artist, "Info");
    EXPECT_EQ(d->tags().track.number, 4u);
    // The declared data size is not read past: the tag chunks are not samples.
    EXPECT_EQ(all_packet_bytes(*d), samples(8));
    EXPECT_EQ(d->read_packet().value(), std::nullopt);
}

// A source whose visible length can grow, like a file being written.
class GrowingWavSource final : public MediaSource {
public:
    explicit GrowingWavSource(Bytes all, size_t visible) : all_(std::move(all)), visible_(visible) {}
    std::expected<size_t, std::string> read_at(uint64_t offset, std::span<uint8_t> dst) override {
        // Offsets at or past the visible length read 0 bytes, the same as the end of the source;
        // length() reports only the visible part until grow().
        if (offset >= visible_) return 0;
        const size_t n = std::min<size_t>(dst.size(), visible_ - offset);
        std::copy_n(all_.begin() + static_cast<ptrdiff_t>(offset), n, dst.begin());
        return n;
    }
    std::optional<uint64_t> length() override { return visible_; }
    void grow() { visible_ = all_.size(); }

private:
    Bytes all_;
    size_t visible_;
};

TEST(WavRead, OnlyUndeclaredSizesGrowWithTheSource) {
    for (const uint32_t size : {0u, 0xFFFFFFFFu, 8u}) {
        SCOPED_TRACE(size);
        const Bytes file = wav({fmt(1, 1, 8000, 16), chunk("data", samples(20), size)});
        // The file is 12 + 24 + 8 + 20 = 64 bytes; hiding the last 12 leaves 8 sample bytes
        // visible when the file is opened.
        auto source = std::make_unique<GrowingWavSource>(file, file.size() - 12);
        GrowingWavSource& growing = *source;
        auto d = Demuxer::open(std::move(source), false);
        ASSERT_TRUE(d.has_value());
        // Size 0 gives no duration. For 0xFFFFFFFF (to the end) and for a declared 8, the 8
        // visible bytes are 4 frames at 8 kHz, or 500 µs.
        EXPECT_EQ(d->duration(), size == 0 ? 0 : 500);
        growing.grow();
        // After growth, both undeclared sizes read all 20 bytes, while a declared size of 8 stays
        // at 8.
        const size_t expected = size == 8 ? 8 : 20;
        EXPECT_EQ(all_packet_bytes(*d).size(), expected);
    }
}

// A data chunk without a size over a source without a length: no duration,
// and every whole frame there is, the short last packet included.
TEST(WavRead, OpenEndedDataOverASourceWithoutALength) {
    // 2 * 4096 * 2 + 6 bytes are two full 4096-frame packets of mono 16-bit plus a short last
    // packet of 3 frames.
    for (const size_t bytes : {size_t{20}, size_t{2 * 4096 * 2 + 6}}) {
        SCOPED_TRACE(bytes);
        const Bytes file = wav({fmt(1, 1, 8000, 16), chunk("data", samples(bytes), 0xFFFFFFFF)}, "RF64");
        auto d = Demuxer::open(std::make_unique<test::NoLengthSource>(file), false);
        ASSERT_TRUE(d.has_value()) << d.error().to_string();
        EXPECT_EQ(d->duration(), std::nullopt);
        EXPECT_EQ(all_packet_bytes(*d), samples(bytes));
    }
}

TEST(WavRead, PacketTimesAndSeeking) {
    auto d = open(wav({fmt(1, 2, 44100, 16), chunk("data", samples(4 * 68'000))}));
    ASSERT_TRUE(d.has_value());
    // pts is the frame count times 1e6 / 44100, floored: 4096 frames → 92879.8 → 92879, 8192 →
    // 185759. Durations are differences of floored end times, so 12288 → 278639 gives 92880.
    const int64_t expected_pts[] = {0, 92879, 185759};
    const int64_t expected_duration[] = {92879, 92880, 92880};
    for (int i = 0; i < 3; ++i) {
        const auto p = d->read_packet().value();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->pts, expected_pts[i]);
        EXPECT_EQ(p->dts, expected_pts[i]);
        EXPECT_EQ(p->duration, expected_duration[i]);
        EXPECT_EQ(p->data.size(), 16384u);
        EXPECT_EQ(p->track_id, 1u);
        EXPECT_TRUE(p->key_frame);
    }
    // 1.5 s is 66150 frames, but the seek lands on 65536 = 16 × 4096, the packet boundary at or
    // below it, and returns that time.
    EXPECT_EQ(d->seek(1'500'000).value(), 65536LL * 1'000'000 / 44100);
    const auto p = d->read_packet().value();
    // From frame 65536, the 2464 frames that remain come out as one last packet.
    EXPECT_EQ(p->data.size(), (68'000 - 65536) * 4u);
    EXPECT_EQ(d->read_packet().value(), std::nullopt);

    // A negative target clamps to the start; a target past the end, INT64_MAX included, clamps to
    // the end of 68000 frames (1541950 µs).
    EXPECT_EQ(d->seek(-5).value(), 0);
    EXPECT_EQ(d->read_packet().value()->pts, 0);
    EXPECT_EQ(d->seek(10'000'000).value(), 68'000LL * 1'000'000 / 44100);
    EXPECT_EQ(d->read_packet().value(), std::nullopt);
    EXPECT_EQ(d->seek(INT64_MAX).value(), 68'000LL * 1'000'000 / 44100);
}

// --- Fixtures made by ffmpeg ---------------------------------------------

uint64_t ffprobe_frames(const std::string& path) {
    std::ifstream in(path);
    // Stays 0 when the file is missing or holds no number, so a missing count only matches an
    // empty read.
    uint64_t frames = 0;
    in >> frames;
    return frames;
}

TEST(WavFixtures, FrameCountsMatchFfprobe) {
    const struct {
        const char* name;
        const char* codec;
        uint16_t channels;
        uint32_t rate;
        size_t block;
    } cases[] = {
        {"sine-s16.wav", "pcm_s16le", 1, 8000, 2},       {"stereo-s16.wav", "pcm_s16le", 2, 44100, 4},
        {"extensible-s24.wav", "pcm_s24le", 1, 8000, 3}, {"rf64-f32.wav", "pcm_f32le", 2, 8000, 8},
        {"bw64-f64.wav", "pcm_f64le", 1, 8000, 8},       {"tagged.wav", "pcm_s16le", 1, 8000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = test::testdata(std::string("wav/") + c.name);
        std::ifstream in(path, std::ios::binary);
        auto d = open(Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
        ASSERT_TRUE(d.has_value());
        const TrackInfo& t = d->tracks()[0];
        EXPECT_EQ(t.codec, c.codec);
        EXPECT_EQ(t.audio, (AudioParams{c.rate, c.channels}));
        uint64_t frames = 0;
        for (;;) {
            const auto p = d->read_packet().value();
            if (!p) break;
            // Every packet holds whole frames, and never more than 4096 of them.
            ASSERT_EQ(p->data.size() % c.block, 0u);
            EXPECT_LE(p->data.size() / c.block, 4096u);
            frames += p->data.size() / c.block;
        }
        EXPECT_EQ(frames, ffprobe_frames(path + ".frames.txt"));
        // The duration is the total frame count over the rate, floored to whole microseconds.
        EXPECT_EQ(d->duration(), static_cast<int64_t>(frames * 1'000'000 / c.rate));
    }
}

TEST(WavFixtures, TagsMatchFfprobe) {
    std::ifstream in(test::testdata("wav/tagged.wav"), std::ios::binary);
    auto d = open(Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    ASSERT_TRUE(d.has_value());
    // LIST INFO comes first in the file, so its values win; the ID3 chunk fills the rest.
    MediaTags expected;
    test::fill_from_ffprobe(expected, test::testdata("wav/tagged.wav.tags.txt"));
    test::fill_from_ffprobe(expected, test::testdata("wav/tagged.wav.id3.txt"));
    std::ifstream cover(test::testdata("tags/cover.png"), std::ios::binary);
    expected.cover = CoverPicture{"image/png", Bytes{std::istreambuf_iterator<char>(cover), {}}};
    EXPECT_EQ(d->tags(), expected);
}

}  // namespace
}  // namespace slx
