/*
 * Tests the Ogg demuxer on hand-built bytes, bit-built Vorbis setup tails, fixture files and
 * synthetic Opus streams. The lower-level tests read pages, split packets and recover Vorbis mode
 * flags directly. The others open, read and seek through Demuxer. page and synthetic_opus build
 * files in memory. Fixture durations and pre-skip come from expected.txt through expected_figures,
 * so expectations follow the fixtures' own figures.
 */
#include "demux/ogg/ogg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string_view>

#include "demux/demuxer.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

using namespace std::string_view_literals;
using Bytes = std::vector<uint8_t>;

// Builds one Ogg page. The last packet is left open (continued on the next
// page) when `open_end` is set.
Bytes page(uint32_t serial, uint8_t flags, int64_t granule, const std::vector<Bytes>& packets, bool open_end = false) {
    // Each packet is laced as 255s followed by its remainder. For example, 600 bytes gives 255,
    // 255, 90.
    Bytes lacing, body;
    for (size_t i = 0; i < packets.size(); ++i) {
        const auto& p = packets[i];
        lacing.insert(lacing.end(), p.size() / 255, 255);
        // Leaving out the last packet's final lacing value ends the page on a 255 when its size is
        // a multiple of 255, so the packet continues on the next page.
        if (!(open_end && i + 1 == packets.size())) lacing.push_back(static_cast<uint8_t>(p.size() % 255));
        body.insert(body.end(), p.begin(), p.end());
    }
    // Lays out the 27-byte header: the capture pattern, version 0, flags, the granule
    // little-endian from byte 6, the serial from byte 14, 8 zero bytes, then the segment count at
    // byte 26. A granule of -1 becomes all 0xFF bytes.
    Bytes out = {'O', 'g', 'g', 'S', 0, flags};
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(granule) >> (8 * i)));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(serial >> (8 * i)));
    out.insert(out.end(), 8, 0);  // sequence number and checksum are not read
    out.push_back(static_cast<uint8_t>(lacing.size()));
    out.insert(out.end(), lacing.begin(), lacing.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Builds a 19-byte OpusHead: the magic, version 1, the channel count, the pre-skip little-endian,
// an input rate of 48000, zero output gain and mapping family 0.
Bytes opus_head(uint8_t channels, uint16_t pre_skip) {
    Bytes h = test::bytes("OpusHead");
    h.insert(h.end(), {1, channels, static_cast<uint8_t>(pre_skip), static_cast<uint8_t>(pre_skip >> 8), 0x80, 0xBB, 0,
                       0, 0, 0, 0});
    return h;
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// An Opus stream of `pages` pages, each with `per_page` 20 ms CELT packets
// of `packet_size` bytes, each carrying `carried` after its first byte.
Bytes synthetic_opus(int pages, int per_page, size_t packet_size, uint16_t pre_skip = 312, const Bytes& carried = {}) {
    constexpr uint32_t serial = 0x1234;
    Bytes file = page(serial, OggPage::first_flag, 0, {opus_head(2, pre_skip)});
    append(file, page(serial, 0, 0, {test::bytes("OpusTags\x04\0\0\0test\0\0\0\0"sv)}));
    int64_t granule = 0;
    for (int p = 0; p < pages; ++p) {
        std::vector<Bytes> packets;
        for (int i = 0; i < per_page; ++i) {
            Bytes packet(packet_size, static_cast<uint8_t>(p));
            packet[0] = 0xF8;  // CELT, 20 ms, one frame
            std::copy(carried.begin(), carried.end(), packet.begin() + 1);
            packets.push_back(packet);
            granule += 960;
        }
        append(file, page(serial, p + 1 == pages ? OggPage::last_flag : 0, granule, packets));
    }
    return file;
}

std::shared_ptr<const Bytes> shared(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }

Demuxer open_bytes(Bytes b) {
    auto d = test::open_bytes(std::move(b));
    EXPECT_TRUE(d) << d.error().to_string();
    return std::move(*d);
}

Demuxer open_fixture(const char* name) { return open_bytes(test::read_testdata(std::string("ogg/") + name)); }

std::vector<Packet> read_all(Demuxer& d) {
    auto packets = test::read_all_packets(d);
    EXPECT_TRUE(packets) << packets.error().to_string();
    return packets.value_or(std::vector<Packet>{});
}

// Each line reads "file key=value" and becomes the entry "file key". Lines whose second field has
// no '=' are skipped.
std::map<std::string, int64_t> expected_figures() {
    std::map<std::string, int64_t> figures;
    for (const auto& line : test::read_testdata_lines("ogg/expected.txt")) {
        std::istringstream in(line);
        std::string file, field;
        in >> file >> field;
        const auto eq = field.find('=');
        if (eq != std::string::npos) figures[file + " " + field.substr(0, eq)] = std::stoll(field.substr(eq + 1));
    }
    return figures;
}

// A 600-byte packet spans three pages, 255 + 255 + 90 bytes, with a bad capture between them.
// "lost" is left open and is then dropped by a page that does not continue it.
TEST(OggPages, PacketsAcrossPagesAndGarbage) {
    const uint32_t s = 7;
    const Bytes big(600, 0xAB);
    Bytes file = test::bytes("garbage before the first page");
    append(file, page(s, 0, -1, {Bytes(big.begin(), big.begin() + 255)}, true));
    append(file, test::bytes("OggS-not-a-page"));  // capture pattern with a bad version byte
    append(file, page(s, OggPage::continued_flag, -1, {Bytes(big.begin() + 255, big.begin() + 510)}, true));
    append(file, page(s, OggPage::continued_flag, 100, {Bytes(big.begin() + 510, big.end()), test::bytes("x")}));
    append(file, page(s, 0, 200, {test::bytes("lost")}, true));
    append(file, page(s, 0, 300, {test::bytes("fresh")}));

    OggPageSource source{SourceReader(std::make_unique<MemorySource>(shared(file))), {}};
    std::vector<uint8_t> partial;
    std::vector<Bytes> packets;
    std::vector<std::optional<int64_t>> granules;
    for (uint64_t pos = 0;;) {
        auto p = ogg::read_page(source, pos);
        ASSERT_TRUE(p);
        if (!*p) break;
        granules.push_back((*p)->granule);
        for (auto& packet : ogg::split_packets(partial, **p)) packets.push_back(std::move(packet));
        pos = (*p)->end;
    }
    // The leading text and the bad capture give no pages, leaving the five real ones.
    ASSERT_EQ(granules.size(), 5u);
    EXPECT_FALSE(granules[0]);  // -1 reads as absent
    EXPECT_EQ(granules[2], 100);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0], big);  // continued over three pages, delivered once
    EXPECT_EQ(packets[1], test::bytes("x"));
    EXPECT_EQ(packets[2], test::bytes("fresh"));  // "lost" was dropped by a page that does not continue it
}

// A page header whose lacing table or body would run past the end of the
// file is not a page (a packet may carry such bytes): the search passes it.
TEST(OggPages, PageThatDoesNotFitIsGarbage) {
    // The whole page is 128 bytes: a 27-byte header, 1 lacing byte and 100 body bytes. Cutting 10
    // shortens the body; cutting 101 leaves only the header, so the lacing table is missing.
    const Bytes whole = page(1, 0, 0, {Bytes(100, 1)});
    const struct {
        const char* name;
        size_t cut;
    } cases[] = {{"body cut", 10}, {"lacing table cut", 101}};
    for (const auto& c : cases) {
        Bytes cut(whole.begin(), whole.end() - static_cast<ptrdiff_t>(c.cut));
        OggPageSource alone{SourceReader(std::make_unique<MemorySource>(shared(cut))), {}};
        auto none = ogg::read_page(alone, 0);
        ASSERT_TRUE(none) << c.name;
        EXPECT_FALSE(*none) << c.name;

        // The same bytes inside a real page's packet, near the end of the file.
        Bytes file = page(2, 0, 0, {cut});
        append(file, page(2, 0, 7, {Bytes(3, 2)}));
        OggPageSource source{SourceReader(std::make_unique<MemorySource>(shared(file))), {}};
        // Reading starts at 40, inside the first page's body, and must land on the following page
        // with granule 7.
        auto found = ogg::read_page(source, 40);
        ASSERT_TRUE(found) << c.name;
        ASSERT_TRUE(*found) << c.name;
        EXPECT_EQ((*found)->granule, 7) << c.name;
    }
}

// Checks one, two and three modes, a long 2400-bit prefix, an all-zero header that has no framing
// bit, and a lone framing bit at bit 0, which leaves too few bits for any mode.
TEST(VorbisModes, LocatedFromTheFramingBit) {
    // Setup tails built bit by bit: [6-bit count - 1][modes of 41 bits][framing bit].
    auto setup = [](std::vector<bool> flags, size_t leading_bits) {
        std::vector<bool> bits(leading_bits, true);  // stands for the codebooks etc.
        for (int k = 0; k < 6; ++k) bits.push_back(((flags.size() - 1) >> k) & 1);
        for (bool f : flags) {
            bits.push_back(f);
            bits.insert(bits.end(), 32, false);                 // window and transform types
            for (int k = 0; k < 8; ++k) bits.push_back(false);  // mapping
        }
        bits.push_back(true);
        Bytes out((bits.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i]) out[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        return out;
    };
    // 70 leading bits put the mode count at 70 and the modes at 76, past the 62-bit floor.
    EXPECT_EQ(*ogg::vorbis_mode_flags(setup({false}, 70)), (Bytes{0}));
    EXPECT_EQ(*ogg::vorbis_mode_flags(setup({false, true}, 2400)), (Bytes{0, 1}));
    EXPECT_EQ(*ogg::vorbis_mode_flags(setup({true, false, true}, 100)), (Bytes{1, 0, 1}));
    EXPECT_EQ(ogg::vorbis_mode_flags(Bytes(40, 0)).error().to_string(),
              "invalid data: Vorbis setup header without modes");
    EXPECT_FALSE(ogg::vorbis_mode_flags(Bytes{0x01}));
}

// The fixtures are mono. Durations are samples × 1,000,000 / rate, and for Opus the pre-skip is
// taken off the final granule.
TEST(OggOpen, FixturesMatchTheirEncoders) {
    const auto figures = expected_figures();
    const struct {
        const char* file;
        const char* codec;
        uint32_t rate;
        int64_t total_samples;
        const char* title;
    } cases[] = {
        {"vorbis.ogg", "vorbis", 8000, figures.at("vorbis.ogg duration_ts"), "Vorbis Song"},
        {"opus.opus", "opus", 48000, figures.at("opus.opus duration_ts") - figures.at("opus.opus pre_skip"),
         "Opus Song"},
        {"flac.oga", "flac", 8000, figures.at("flac.oga duration_ts"), "Flac Song"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Demuxer d = open_fixture(c.file);
        EXPECT_EQ(d.kind(), ContainerKind::Ogg);
        ASSERT_EQ(d.tracks().size(), 1u);
        const TrackInfo& t = d.tracks()[0];
        EXPECT_EQ(t.codec, c.codec);
        EXPECT_EQ(t.audio, (AudioParams{c.rate, 1}));
        EXPECT_EQ(d.duration(), c.total_samples * 1'000'000 / c.rate);
        EXPECT_EQ(d.tags().title, c.title);
        EXPECT_TRUE(d.chapters().empty());
        const auto packets = read_all(d);
        ASSERT_FALSE(packets.empty());
        for (const auto& p : packets) EXPECT_FALSE(p.data.empty());
    }
}

TEST(OggOpen, CodecDataForTheDecoders) {
    Demuxer vorbis = open_fixture("vorbis.ogg");
    const Bytes& x = vorbis.tracks()[0].extradata;
    ASSERT_GT(x.size(), 3u);
    EXPECT_EQ(x[0], 2);
    // The identification header is 30 bytes, below 255, so one lacing byte holds it. Byte 2 laces
    // the comment header, and the identification header begins at byte 3.
    EXPECT_EQ(x[1], 30);  // identification header length
    EXPECT_EQ(Bytes(x.begin() + 3, x.begin() + 10), test::bytes("\x01vorbis"));

    Demuxer flac = open_fixture("flac.oga");
    const Bytes& f = flac.tracks()[0].extradata;
    // The 42 bytes are "fLaC", the 4-byte block header and the 34-byte STREAMINFO.
    ASSERT_EQ(f.size(), 42u);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), test::bytes("fLaC"));
    ASSERT_TRUE(flac.tags().cover);
    EXPECT_EQ(flac.tags().cover->mime, "image/png");

    Demuxer opus = open_fixture("opus.opus");
    EXPECT_EQ(Bytes(opus.tracks()[0].extradata.begin(), opus.tracks()[0].extradata.begin() + 8),
              test::bytes("OpusHead"));
}

TEST(OggRead, OpusStartsAtMinusPreSkip) {
    const auto figures = expected_figures();
    Demuxer d = open_fixture("opus.opus");
    const auto packets = read_all(d);
    ASSERT_FALSE(packets.empty());
    // With a pre-skip of 312, this is −312 × 1,000,000 / 48000 = −6500 µs.
    EXPECT_EQ(packets[0].pts, -figures.at("opus.opus pre_skip") * 1'000'000 / 48000);
    EXPECT_EQ(packets[0].duration, 20000);
    // Packets are contiguous, and the last one is cut at the stream's end.
    for (size_t i = 1; i < packets.size(); ++i) EXPECT_EQ(packets[i].pts, packets[i - 1].pts + packets[i - 1].duration);
    const Packet& last = packets.back();
    EXPECT_EQ(last.pts + last.duration - last.trim_end, *d.duration());
}

TEST(OggRead, FlacFramesAreTimedByTheirOwnHeaders) {
    Demuxer d = open_fixture("flac.oga");
    const auto packets = read_all(d);
    // Each 4096-sample block at 8 kHz lasts 512000 µs. The second block is trimmed so playback
    // ends at 8000 samples, which is 1 s.
    ASSERT_EQ(packets.size(), 2u);  // 4096-sample blocks at 8 kHz
    EXPECT_EQ(packets[0].pts, 0);
    EXPECT_EQ(packets[0].duration, 512000);
    EXPECT_EQ(packets[1].pts, 512000);
    EXPECT_EQ(packets[1].pts + packets[1].duration - packets[1].trim_end, 1'000'000);
}

// The first link lasts 1 s and the whole chain 1.6 s. Vorbis header packets begin with an odd type
// byte (1, 3, 5), so the first odd packet with pts above 0 marks the second link's headers.
TEST(OggRead, ChainedLinksPlayAsOneTrack) {
    Demuxer d = open_fixture("chained.ogg");
    EXPECT_EQ(d.duration(), 1'600'000);
    const auto packets = read_all(d);
    // The second link's three headers come out just before its audio, at the first link's end.
    size_t headers_at = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        if (!packets[i].data.empty() && (packets[i].data[0] & 1) && packets[i].pts > 0) {
            headers_at = i;
            break;
        }
    }
    ASSERT_GT(headers_at, 0u);
    for (size_t i = headers_at; i < headers_at + 3; ++i) {
        EXPECT_EQ(packets[i].pts, 1'000'000);
        EXPECT_EQ(packets[i].duration, 0);
    }
    EXPECT_EQ(packets[headers_at].data[0], 1);
    // Type 1 is the identification header and type 5 the setup header.
    EXPECT_EQ(packets[headers_at + 2].data[0], 5);
    EXPECT_GE(packets[headers_at + 3].pts, 1'000'000);
    EXPECT_LE(packets.back().pts, 1'600'000);
}

// Serial 99 is not a codec stream, so its pages are skipped. The only audio page, with granule 960
// and pre-skip 0, gives 20000 µs.
TEST(OggRead, VideoStreamBesideTheAudioIsSkipped) {
    Bytes file = page(99, OggPage::first_flag, 0, {test::bytes("\x80theora-ish header")});
    append(file, page(5, OggPage::first_flag, 0, {opus_head(1, 0)}));
    append(file, page(99, 0, 0, {test::bytes("\x81more video")}));
    append(file, page(5, 0, 0, {test::bytes("OpusTags\0\0\0\0\0\0\0\0"sv)}));
    append(file, page(99, 0, 5, {Bytes(300, 0x55)}));
    append(file, page(5, OggPage::last_flag, 960, {Bytes{0xF8, 1, 2}}));
    Demuxer d = open_bytes(file);
    EXPECT_EQ(d.duration(), 20000);
    const auto packets = read_all(d);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].data, (Bytes{0xF8, 1, 2}));
    EXPECT_EQ(packets[0].pts, 0);
}

// "headers cut short" has OpusHead but no tags page, so the search runs out of pages. Byte 15 is
// the top byte of the Vorbis rate at bytes 12 to 15, so 0x80 puts the rate at 2^31 Hz or more,
// above max_rate.
TEST(OggOpen, Refusals) {
    const struct {
        const char* name;
        Bytes file;
        std::string error;
    } cases[] = {
        {"no codec", page(1, OggPage::first_flag, 0, {test::bytes("\x80theora")}),
         "unsupported: no Vorbis, Opus or FLAC stream in the Ogg file"},
        {"headers cut short", page(1, OggPage::first_flag, 0, {opus_head(1, 0)}),
         "unsupported: no Vorbis, Opus or FLAC stream in the Ogg file"},
        {"zero channels",
         [] {
             Bytes f = page(1, OggPage::first_flag, 0, {opus_head(0, 0)});
             append(f, page(1, 0, 0, {test::bytes("OpusTags")}));
             return f;
         }(),
         "invalid data: damaged Ogg stream headers"},
        {"Vorbis rate of 2^31 Hz",
         [] {
             Bytes f = test::read_testdata("ogg/vorbis.ogg");
             const auto id = std::ranges::search(f, "\x01vorbis"sv).begin();
             id[15] = 0x80;  // the rate's top byte: 2^31 Hz and more
             return f;
         }(),
         "invalid data: damaged Ogg stream headers"},
    };
    for (const auto& c : cases) {
        auto d = Demuxer::open_memory(shared(c.file), false);
        ASSERT_FALSE(d) << c.name;
        EXPECT_EQ(d.error().to_string(), c.error) << c.name;
    }
}

// 60 pages of 50 packets of 20 ms make 60 s. At about 5 KiB per page, the file is far above the 64
// KiB bisection stop.
TEST(OggSeek, BisectsToThePageBeforeTheTarget) {
    // 60 s of 20 ms packets, 50 per page: about 300 KiB, so bisection runs.
    Demuxer d = open_bytes(synthetic_opus(60, 50, 100));
    // The pre-skip of 312 samples at 48 kHz takes 6500 µs off the 60 s.
    EXPECT_EQ(d.duration(), 60'000'000 - 6500);
    const struct {
        int64_t target, lowest, highest;
    } cases[] = {
        {30'000'000, 28'900'000, 30'000'000},  // the 80 ms pre-roll may reach one page back
        {0, -6500, -6500},
        {59'000'000, 57'900'000, 59'000'000},
        {5'000'000, 3'900'000, 5'000'000},
    };
    // Each page spans 1 s, so the page before the target, taken back a further 80 ms of pre-roll,
    // can be up to about 1.1 s early.
    for (const auto& c : cases) {
        auto reached = d.seek(c.target);
        ASSERT_TRUE(reached);
        EXPECT_GE(*reached, c.lowest) << c.target;
        EXPECT_LE(*reached, c.highest) << c.target;
        auto next = d.read_packet();
        ASSERT_TRUE(next && *next);
        EXPECT_EQ((*next)->pts, *reached);
    }
    // Past the end: the last page, then the end of the stream.
    ASSERT_TRUE(d.seek(100'000'000));
    // A target beyond the last granule resumes at the last page, which holds 50 packets.
    EXPECT_EQ(read_all(d).size(), 50u);
}

// Packets whose bytes look like a page header claiming a whole page of body:
// near the end of the file such a claim runs past it. The search takes them
// for garbage, so seeking works as on any other file.
TEST(OggSeek, PacketsThatLookLikePagesDoNotStopTheSearch) {
    // The fake header's lacing table of 255 × 255 claims a 65025-byte body. Cut to its header and
    // lacing table, it is copied into each 400-byte packet, so near the end of the file that claim
    // runs past it.
    Bytes fake = page(0xBAD, 0, 1, {Bytes(255 * 255, 0)}, true);
    fake.resize(27 + 255);  // the header and its lacing table alone
    Demuxer d = open_bytes(synthetic_opus(60, 50, 400, 312, fake));
    auto reached = d.seek(55'000'000);
    ASSERT_TRUE(reached) << reached.error().to_string();
    EXPECT_GE(*reached, 53'900'000);
    EXPECT_LE(*reached, 55'000'000);
    const auto rest = read_all(d);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.front().pts, *reached);
    // The last packet starts one 20 ms packet before the end of the stream.
    EXPECT_EQ(rest.back().pts, 60'000'000 - 6500 - 20'000);
}

TEST(OggSeek, UnknownLengthRefinesFromTheStart) {
    auto d = Demuxer::open(std::make_unique<test::NoLengthSource>(synthetic_opus(10, 50, 20)), false);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->duration());
    auto reached = d->seek(5'000'000);
    ASSERT_TRUE(reached);
    // With no length, the bound equals the audio start, so resume_from stops at the first page and
    // reading resumes from the stream's start at −6500 µs.
    EXPECT_EQ(*reached, -6500);
}

}  // namespace
}  // namespace slx
