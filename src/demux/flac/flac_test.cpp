/*
 * Tests FlacDemuxer end to end. Fixture files are opened, and their packets, extradata, durations
 * and tags are compared with ffprobe and metaflac output stored beside them. Seeks are checked to
 * land on the frame holding each target. Small hand-built files check each way open can fail.
 * streaminfo_block and with_marker assemble files from the marker and block bytes, and open_flac
 * opens them from memory.
 */
#include "demux/flac/flac.hpp"

#include <gtest/gtest.h>

#include "demux/demuxer.hpp"
#include "demux/flac/flac_frame.hpp"
#include "testing/ffprobe.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t rate = 8000;
// The offset is the 4-byte marker plus the 4-byte block header.
constexpr size_t streaminfo_at = 8;  // the first block's body

// ffprobe's packets: pts, duration and size, times in 1/rate ticks.
struct RefPacket {
    int64_t pts, duration;
    size_t size;
};

std::vector<RefPacket> reference(const std::string& stem) {
    std::vector<RefPacket> out;
    for (const auto& f : test::read_ffprobe_rows("flac/" + stem + ".flac.packets.csv"))
        out.push_back({std::stoll(f.at(0)), std::stoll(f.at(1)), std::stoul(f.at(2))});
    return out;
}

TEST(FlacFixtures, PacketsMatchFfprobeAndMetaflac) {
    for (const std::string stem : {"seektable", "noseek", "picture"}) {
        SCOPED_TRACE(stem);
        const Bytes file = test::read_testdata("flac/" + stem + ".flac");
        auto d = test::open_bytes(file);
        ASSERT_TRUE(d) << d.error().to_string();
        ASSERT_EQ(d->kind(), ContainerKind::Flac);
        const auto& t = d->tracks().at(0);
        EXPECT_EQ(t.codec, "flac");
        EXPECT_EQ(t.audio->sample_rate, rate);
        Bytes extradata{'f', 'L', 'a', 'C', 0x80, 0, 0, 0x22};
        extradata.insert(extradata.end(), file.begin() + streaminfo_at, file.begin() + streaminfo_at + 34);
        EXPECT_EQ(t.extradata, extradata);

        const auto ref = reference(stem);
        const auto packets = test::read_all_packets(*d).value();
        ASSERT_EQ(packets.size(), ref.size());
        for (size_t i = 0; i < packets.size(); ++i) {
            // Converts ticks to microseconds. For example, 4096 ticks at 8000 Hz is 512,000 µs.
            const int64_t pts = ref[i].pts * 1'000'000 / rate;
            EXPECT_EQ(packets[i].pts, pts) << i;
            EXPECT_EQ(packets[i].dts, pts) << i;
            // The expected duration uses the same difference of rounded times that read_packet
            // uses.
            EXPECT_EQ(packets[i].duration, (ref[i].pts + ref[i].duration) * 1'000'000 / rate - pts) << i;
            EXPECT_EQ(packets[i].data.size(), ref[i].size) << i;
            EXPECT_TRUE(packets[i].key_frame);
            EXPECT_EQ(packets[i].track_id, 1u);
        }

        // The last frame ends where metaflac says the samples end.
        const uint64_t total = std::stoull(test::read_testdata_lines("flac/" + stem + ".flac.total.txt").at(0));
        // The minimum block size is the first two STREAMINFO bytes, big-endian, and the fixtures
        // are read as fixed blocking.
        const uint32_t block_size = (uint32_t{file[streaminfo_at]} << 8) | file[streaminfo_at + 1];
        const auto last = flac::parse_frame_header(packets.back().data, {true, block_size});
        ASSERT_TRUE(last);
        EXPECT_EQ(last->sample_number + last->block_size, total);
        EXPECT_EQ(d->duration(), static_cast<int64_t>(total * 1'000'000 / rate));
    }
}

TEST(FlacFixtures, CommentsAndTheFrontCover) {
    auto d = test::open_bytes(test::read_testdata("flac/picture.flac"));
    ASSERT_TRUE(d);
    const MediaTags& tags = d->tags();
    EXPECT_EQ(tags.title, "Chirp");
    EXPECT_EQ(tags.artist, "Solvane");
    EXPECT_EQ(tags.track, (NumberPair{3, 12}));
    ASSERT_TRUE(tags.cover);
    EXPECT_EQ(tags.cover->mime, "image/png");
    EXPECT_EQ(tags.cover->data, test::read_testdata("flac/picture-front.png"));  // not the back cover before it
}

// An ID3v2.3 tag with one TIT2 frame in ISO-8859-1.
Bytes id3_title(std::string_view title) {
    const auto frame_size = static_cast<uint8_t>(title.size() + 1);
    // The size, 1 + title, counts the leading text-encoding byte 0. Each size sits in the low byte
    // of its field, so only short titles work.
    Bytes frame{'T', 'I', 'T', '2', 0, 0, 0, frame_size, 0, 0, 0};
    frame.insert(frame.end(), title.begin(), title.end());
    Bytes tag{'I', 'D', '3', 3, 0, 0, 0, 0, 0, static_cast<uint8_t>(frame.size())};
    tag.insert(tag.end(), frame.begin(), frame.end());
    return tag;
}

TEST(FlacFixtures, BehindAnId3v2Tag) {
    const Bytes flac = test::read_testdata("flac/picture.flac");
    Bytes file = id3_title("From ID3");
    file.insert(file.end(), flac.begin(), flac.end());
    auto d = test::open_bytes(file);
    ASSERT_TRUE(d) << d.error().to_string();
    EXPECT_EQ(d->kind(), ContainerKind::Flac);
    // The title read from the ID3v2 tag is the one kept, while the artist still comes from the
    // FLAC comments.
    EXPECT_EQ(d->tags().title, "From ID3");
    EXPECT_EQ(d->tags().artist, "Solvane");
    EXPECT_EQ(test::read_all_packets(*d).value().size(), reference("picture").size());
}

TEST(FlacFixtures, DurationFromTheLastFrameWithoutATotal) {
    Bytes file = test::read_testdata("flac/noseek.flac");
    // Total samples are the low 36 bits of the STREAMINFO word at 10.
    file[streaminfo_at + 13] &= 0xF0;
    // Byte 13's high nibble holds sample-size bits and is kept. Its low nibble and bytes 14 to 17
    // hold the 36-bit total, now 0.
    std::fill(file.begin() + streaminfo_at + 14, file.begin() + streaminfo_at + 18, 0);
    const struct {
        const char* name;
        size_t zeros_after;  // beyond the first window, the search moves back
    } cases[] = {{"last frame in the last MiB", 0}, {"1.5 MiB of zeros after it", 1'572'864}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes padded = file;
        padded.resize(file.size() + c.zeros_after, 0);
        auto d = test::open_bytes(padded);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->duration(), 2'000'000);
    }
}

MediaResult<std::unique_ptr<ContainerReader>> open_flac(Bytes bytes) {
    return FlacDemuxer::open(SourceReader(std::make_unique<MemorySource>(std::make_shared<const Bytes>(bytes))));
}

// Bytes 0 and 2 set both block sizes to 0x1000 = 4096. The rate's 20 bits fill bytes 10 and 11 and
// the high nibble of 12. Everything else is 0, which means one channel and no total.
Bytes streaminfo_block(bool last, uint32_t sample_rate, size_t body_size = 34) {
    Bytes b{static_cast<uint8_t>(last ? 0x80 : 0x00), 0, 0, static_cast<uint8_t>(body_size)};
    Bytes body(body_size, 0);
    body[0] = 0x10, body[2] = 0x10;  // blocks of 4096
    if (body_size >= 13) {
        body[10] = static_cast<uint8_t>(sample_rate >> 12);
        body[11] = static_cast<uint8_t>(sample_rate >> 4);
        body[12] = static_cast<uint8_t>((sample_rate & 0xF) << 4);
    }
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes with_marker(std::initializer_list<Bytes> blocks) {
    Bytes out{'f', 'L', 'a', 'C'};
    for (const auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
    return out;
}

TEST(FlacState, OpenFailures) {
    // 0x81 is a last block of type 1 with a 4-byte body, so STREAMINFO is never seen.
    const Bytes padding_last{0x81, 0, 0, 4, 0, 0, 0, 0};
    const struct {
        const char* name;
        Bytes file;
        // "block header cut" leaves 2 of 4 header bytes. "skipped body past the end" declares 256
        // bytes that are not there. "STREAMINFO body cut" declares 34 bytes but supplies 2.
        MediaError error;
    } cases[] = {
        {"no marker", {'f', 'L', 'a', 'X', 0, 0, 0, 0}, MediaError::invalid("not a FLAC file")},
        {"marker cut", {'f', 'L', 'a'}, MediaError::invalid("not a FLAC file")},
        {"no STREAMINFO", with_marker({padding_last}), MediaError::invalid("FLAC without STREAMINFO")},
        {"short STREAMINFO", with_marker({streaminfo_block(true, 8000, 33)}),
         MediaError::invalid("FLAC without STREAMINFO")},
        {"rate 0", with_marker({streaminfo_block(true, 0)}), MediaError::invalid("FLAC with no sample rate")},
        {"block header cut", with_marker({streaminfo_block(false, 8000), {0x01, 0}}), MediaError::eof()},
        {"skipped body past the end", with_marker({streaminfo_block(false, 8000), {0x81, 0, 1, 0, 0}}),
         MediaError::eof()},
        {"STREAMINFO body cut", with_marker({Bytes{0x80, 0, 0, 34, 0x10, 0}}), MediaError::eof()},
    };
    for (const auto& c : cases) {
        auto r = open_flac(c.file);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
    }
}

TEST(FlacState, MetadataOnlyFileEndsAtOnce) {
    auto r = open_flac(with_marker({streaminfo_block(true, 44100)}));
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)->info().tracks.at(0).audio, (AudioParams{44100, 1}));
    // The total is 0 and no frame exists, so neither source gives a duration.
    EXPECT_FALSE((*r)->info().duration);
    auto p = (*r)->read_packet();
    ASSERT_TRUE(p);
    EXPECT_FALSE(*p);
    // With no seek points, the bisection range is empty and the walk finds no header, so seek
    // lands on sample 0.
    EXPECT_EQ((*r)->seek(5'000'000), 0);
}

TEST(FlacFixtures, SeeksLandOnTheFrameHoldingTheTarget) {
    for (const std::string stem : {"seektable", "noseek"}) {
        SCOPED_TRACE(stem);
        auto d = test::open_bytes(test::read_testdata("flac/" + stem + ".flac"));
        ASSERT_TRUE(d);
        const auto ref = reference(stem);
        for (const int64_t target : {1'000'000, 1'999'000, 0, 640'000, 1'280'000, 64'000, 1'500'001}) {
            auto reached = d->seek(target);
            ASSERT_TRUE(reached);
            auto p = d->read_packet();
            ASSERT_TRUE(p && *p);
            EXPECT_EQ((*p)->pts, *reached);
            EXPECT_LE(*reached, target);
            // The landing frame starts at or before the target and ends after it.
            EXPECT_LT(target, (*p)->pts + (*p)->duration) << target;
        }
        // Past the end: the last frame, then the end of the stream.
        const int64_t last = ref.back().pts * 1'000'000 / rate;
        // No frame starts after 60 s, so the walk keeps the last frame, and reading from it yields
        // that one packet.
        EXPECT_EQ(d->seek(60'000'000), last);
        EXPECT_EQ(test::read_all_packets(*d).value().size(), 1u);
    }
}

TEST(FlacFixtures, SeekPointPastACutIsIgnored) {
    const Bytes file = test::read_testdata("flac/seektable.flac");
    const Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(file.size() / 2));
    auto d = test::open_bytes(cut);
    ASSERT_TRUE(d);
    // Seek points lie at 3584, 7680 and 11776 samples (0.448, 0.96 and 1.472
    // s); the last two lie past the cut, so the walk starts at the first frame
    // and stops at the last one whose header is still there.
    std::vector<Packet> whole;
    for (;;) {
        auto p = d->read_packet();
        if (!p || !*p) break;
        whole.push_back(std::move(**p));
    }
    ASSERT_FALSE(whole.empty());
    // Reading stops at the frame whose header survives the cut but whose body does not, so this is
    // that frame's start.
    const int64_t cut_frame = whole.back().pts + whole.back().duration;
    EXPECT_EQ(d->seek(1'600'000), cut_frame);
    EXPECT_EQ(d->seek(1'000'000), cut_frame);
    // 300,000 µs is sample 2400, before the first seek point. The walk from the first frame lands
    // on the frame starting at 2048 samples, 256,000 µs.
    EXPECT_EQ(d->seek(300'000), 256'000);
}

}  // namespace
}  // namespace slx
