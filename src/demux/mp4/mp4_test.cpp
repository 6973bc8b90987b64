/*
 * Runs Mp4Demuxer end to end over an in-memory source whose visible end can be moved and whose
 * length can be hidden. The tests cover open errors, file endings that are tolerated, the order in
 * which packets are delivered, edit shifts, durations, seeking, media cut short, and fragmented
 * files read while they grow. Packets are mostly compared as (track, pts) pairs collected by
 * read_all.
 */
#include "demux/mp4/mp4.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "testing/mp4_boxes.hpp"

namespace slx {
namespace {

using namespace mp4test;

// A source whose visible end can move, like a file still being written, and
// whose length may be unknown.
class GrowingSource final : public MediaSource {
public:
    // `visible` is how many leading bytes reads may see. With length_known false, length() reports
    // nothing, as with a pipe.
    GrowingSource(Bytes bytes, size_t visible, bool length_known = true)
        : bytes_(std::move(bytes)), visible_(visible), length_known_(length_known) {}

    // Reads at or past the visible end return 0 bytes. A read that crosses the end is cut short at
    // it, so bytes held but not yet visible look like the end of the file.
    std::expected<size_t, std::string> read_at(uint64_t offset, std::span<uint8_t> dst) override {
        if (offset >= visible_) return 0;
        const size_t n = std::min<size_t>(dst.size(), visible_ - offset);
        std::memcpy(dst.data(), bytes_.data() + offset, n);
        return n;
    }
    // Reports the visible size rather than the bytes held, so the reported length grows with
    // grow_to.
    std::optional<uint64_t> length() override {
        return length_known_ ? std::optional<uint64_t>(visible_) : std::nullopt;
    }
    // Clamped to the bytes held, so growing cannot reveal bytes that do not exist.
    void grow_to(size_t visible) { visible_ = std::min(visible, bytes_.size()); }

private:
    Bytes bytes_;
    size_t visible_;
    bool length_known_;
};

// Makes the whole file visible at once.
ReaderResult open_reader(Bytes file, bool length_known = true) {
    const size_t size = file.size();
    return Mp4Demuxer::open(SourceReader(std::make_unique<GrowingSource>(std::move(file), size, length_known)));
}

// ftyp, then 1000 bytes of media at offsets 24..1023, then `moov`.
Bytes file_with(const Bytes& moov_children) {
    // moov comes after the media, so opening must step over the mdat to find the track tables. The
    // test sample offsets point into the zero-filled mdat, so reading them succeeds.
    return cat({ftyp(), box("mdat", zeros(1000 - 24)), box("moov", moov_children)});
}

// Only the track and pts are compared, not the payload.
struct Delivered {
    uint32_t track;
    int64_t pts;
    bool operator==(const Delivered&) const = default;
};

// Stops at the first error or at nullopt (no packet for now). `max` caps the loop if a reader
// never stops.
std::vector<Delivered> read_all(ContainerReader& reader, size_t max = 100) {
    std::vector<Delivered> out;
    while (out.size() < max) {
        auto packet = reader.read_packet();
        if (!packet || !*packet) break;
        out.push_back({(*packet)->track_id, (*packet)->pts});
    }
    return out;
}

// In "end beyond 64 bits", the 64-bit size nearly fills uint64, so the box's end cannot be
// computed and open reports overflow. The trex payload holds 20 bytes (4 of version and flags,
// then 16 zeros), which runs short of its fields and gives eof.
TEST(Mp4Open, FileLevelFaults) {
    const Bytes moov = box("moov", trak({.stbl_tables = simple_tables({100}, 10, 1)}));
    const struct {
        const char* name;
        Bytes file;
        MediaError error;
    } cases[] = {
        {"ftyp without moov", cat({ftyp(), box("free", zeros(4))}), MediaError::invalid("no moov box")},
        {"neither ftyp nor moov", box("free", zeros(4)), MediaError::unsupported("not an MP4 file")},
        {"moof before moov", cat({ftyp(), box("moof", {}), moov}), MediaError::invalid("moof before moov")},
        {"size below the header", cat({ftyp(), u32(4), chars("free")}),
         MediaError::invalid("box size smaller than its header")},
        {"end beyond 64 bits", cat({ftyp(), u32(1), chars("free"), u64(~0ull - 4)}),
         MediaError::invalid("box size overflow")},
        {"64-bit size cut short", cat({ftyp(), moov, u32(1), chars("free"), u32(0)}), MediaError::eof()},
        {"moov cut short", cat({ftyp(), Bytes(moov.begin(), moov.end() - 1)}), MediaError::eof()},
        {"trex of 20 bytes", cat({ftyp(), box("moov", box("mvex", full_box("trex", 0, 0, zeros(16))))}),
         MediaError::eof()},
    };
    for (const auto& c : cases) {
        auto reader = open_reader(c.file);
        ASSERT_FALSE(reader) << c.name;
        EXPECT_EQ(reader.error(), c.error) << c.name;
    }
}

// Two full tracks reach exactly 2 * max_track_samples, which is max_file_samples. The third
// track's one sample goes over it. The size check shows that constant-size tables claim millions
// of samples in under 1000 bytes.
TEST(Mp4Open, TotalSamplesAreBoundedPerFile) {
    // Each track claims the most samples a track may hold in a few bytes;
    // the file stops adding them at twice that.
    const Bytes full_tables =
        cat({stsz_constant(1, mp4::max_track_samples), pair_table("stsc", {{1, mp4::max_track_samples}}), stco({0})});
    const Bytes file =
        cat({ftyp(),
             box("moov", cat({trak({.id = 1, .stbl_tables = full_tables}), trak({.id = 2, .stbl_tables = full_tables}),
                              trak({.id = 3, .stbl_tables = simple_tables({0}, 1, 1)})}))});
    EXPECT_LT(file.size(), 1000u);
    auto reader = open_reader(file);
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error(), MediaError::invalid("too many samples in the file"));
}

// Seven bytes are too few for a box header and are ignored. A box of size 0 runs to the known end.
// An unknown length is fine as long as no box needs it.
TEST(Mp4Open, ToleratedEndings) {
    const Bytes moov = box("moov", trak({.stbl_tables = simple_tables({0}, 10, 1)}));
    const struct {
        const char* name;
        Bytes file;
        bool length_known;
    } cases[] = {
        {"seven trailing bytes", cat({ftyp(), moov, zeros(7)}), true},
        {"last box runs to the end", cat({ftyp(), moov, u32(0), chars("mdat"), zeros(50)}), true},
        {"unknown length", cat({ftyp(), moov}), false},
    };
    for (const auto& c : cases) {
        auto reader = open_reader(c.file, c.length_known);
        ASSERT_TRUE(reader) << c.name << ": " << reader.error().to_string();
        EXPECT_EQ((*reader)->info().tracks.size(), 1u) << c.name;
    }
    // A box of size 0 needs the file length, so it is rejected when the length is unknown.
    auto unknown = open_reader(cat({ftyp(), moov, u32(0), chars("mdat")}), false);
    EXPECT_EQ(unknown.error(), MediaError::invalid("box to end of file on a source of unknown length"));
}

// Samples are merged by offset: 100 (1), 200 (2), 300 (1), 400 (2), 400 (3). At the tie at 400,
// track 2 is delivered before track 3.
TEST(Mp4Read, PacketsComeInFileOrder) {
    const Bytes moov =
        cat({trak({.id = 1, .handler = "vide", .entry = "avc1", .stbl_tables = simple_tables({100, 300}, 10, 1)}),
             trak({.id = 2, .stbl_tables = simple_tables({200, 400}, 10, 1)}),
             trak({.id = 3, .stbl_tables = simple_tables({400}, 10, 1)})});
    auto reader = open_reader(file_with(moov));
    ASSERT_TRUE(reader);
    std::vector<uint32_t> order;
    for (const auto& p : read_all(**reader)) order.push_back(p.track);
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 1, 2, 3}));  // equal offsets: the earlier track first
}

// The edit maps media time 1024 to the start, so the shift is -1024 ticks. At 48000 ticks per
// second that is -21333 µs for both pts and dts. The 1024-tick sample lasts 21333 µs.
TEST(Mp4Read, EditShiftMovesEveryTime) {
    const Bytes moov = trak(
        {.timescale = 48000, .stbl_tables = simple_tables({100, 200}, 10, 1024), .before_mdia = edts({{1000, 1024}})});
    auto reader = open_reader(file_with(cat({mvhd(1000, 0), moov})));
    ASSERT_TRUE(reader);
    auto packet = (*reader)->read_packet();
    ASSERT_TRUE(packet && *packet);
    EXPECT_EQ((*packet)->pts, -21333);
    EXPECT_EQ((*packet)->dts, -21333);
    EXPECT_EQ((*packet)->duration, 21333);
    EXPECT_EQ((*packet)->data.size(), 10u);
}

// Track a: 2 * 50 ticks at 100 per second is 1 s. Track b: 1500 ticks at 1000 per second is 1.5 s.
// With an mvhd, the file duration becomes 1200 / 600 = 2 s. A track without samples leaves the
// duration absent.
TEST(Mp4Read, Durations) {
    const Bytes a = trak({.id = 1, .timescale = 100, .stbl_tables = simple_tables({100, 200}, 10, 50)});
    const Bytes b = trak({.id = 2, .timescale = 1000, .stbl_tables = simple_tables({300}, 10, 1500)});
    auto from_samples = open_reader(file_with(cat({a, b})));
    ASSERT_TRUE(from_samples);
    EXPECT_EQ((*from_samples)->info().duration, 1'500'000);  // the latest end of any track
    EXPECT_EQ((*from_samples)->info().tracks[0].duration, 1'000'000);
    auto from_movie = open_reader(file_with(cat({mvhd(600, 1200), a, b})));
    EXPECT_EQ((*from_movie)->info().duration, 2'000'000);
    auto none = open_reader(file_with(trak({})));
    EXPECT_FALSE((*none)->info().duration);
}

// Video keys are at samples 1, 4 and 7 (0, 300 and 600 ms), and audio samples fall every 40 ms.
// For the 599'999 target, video lands on the 300 ms key. Audio resumes at 280 ms, the last audio
// sample not after 300, because 320 would be later.
TEST(Mp4Seek, LandsOnKeyFramesAndLinesTracksUp) {
    // Video: a sample every 100 ms, key frames at 0, 300 and 600 ms. Audio
    // without stss: a sample every 40 ms.
    std::vector<uint64_t> video_offsets, audio_offsets;
    for (int i = 0; i < 9; ++i) video_offsets.push_back(100 + 10 * i);
    for (int i = 0; i < 23; ++i) audio_offsets.push_back(200 + 10 * i);
    const Bytes audio = trak({.id = 1, .stbl_tables = simple_tables(audio_offsets, 10, 40)});
    const Bytes video = trak({.id = 2,
                              .handler = "vide",
                              .entry = "avc1",
                              .stbl_tables = cat({simple_tables(video_offsets, 10, 100), stss({1, 4, 7})})});
    auto reader = open_reader(file_with(cat({audio, video})));
    ASSERT_TRUE(reader);
    auto& r = **reader;
    const struct {
        int64_t target;
        int64_t reached;
        int64_t next_audio;
    } cases[] = {
        {-5'000'000, 0, 0},
        {250'000, 0, 0},
        {300'000, 300'000, 280'000},
        {599'999, 300'000, 280'000},
        {10'000'000, 600'000, 600'000},
    };
    // Each seek starts from where the previous read_all left off, at the end of the stream, so
    // seeking also works after every packet has been read.
    for (const auto& c : cases) {
        auto reached = r.seek(c.target);
        ASSERT_TRUE(reached);
        EXPECT_EQ(*reached, c.reached) << c.target;
        std::optional<int64_t> first_video, first_audio;
        for (const auto& p : read_all(r)) {
            auto& slot = p.track == 2 ? first_video : first_audio;
            if (!slot) slot = p.pts;
        }
        EXPECT_EQ(first_video, c.reached) << c.target;
        EXPECT_EQ(first_audio, c.next_audio) << c.target;
    }
}

// An empty stss leaves no key sample to land on. seek then returns 0 and the read position stays
// after the first packet.
TEST(Mp4Seek, WithoutKeyFramesNothingMoves) {
    const Bytes video = trak({.id = 1,
                              .handler = "vide",
                              .entry = "avc1",
                              .stbl_tables = cat({simple_tables({100, 200}, 10, 100), stss({})})});
    auto reader = open_reader(file_with(video));
    ASSERT_TRUE(reader);
    ASSERT_TRUE((*reader)->read_packet());
    EXPECT_EQ((*reader)->seek(150'000), 0);
    EXPECT_EQ(read_all(**reader), (std::vector<Delivered>{{1, 100'000}}));  // still after the first packet

    // A moov without tracks also seeks to 0.
    auto empty = open_reader(file_with({}));
    ASSERT_TRUE(empty);
    EXPECT_EQ((*empty)->seek(5), 0);
}

// The samples lie at 500, 510 and 520, 10 bytes each. With the file ending at 525, the third
// sample lacks 5 bytes.
TEST(Mp4Read, CutMediaGivesEofAndKeepsWhatIsThere) {
    const Bytes moov = box("moov", trak({.stbl_tables = simple_tables({500, 510, 520}, 10, 1)}));
    Bytes file = cat({ftyp(), moov});
    file.resize(530 - 5, 0);  // the third sample is cut short
    ASSERT_GT(file.size(), 520u);
    auto reader = open_reader(file);
    ASSERT_TRUE(reader);
    for (int i = 0; i < 2; ++i) {
        auto packet = (*reader)->read_packet();
        ASSERT_TRUE(packet && *packet);
    }
    // The cut sample is not skipped: each further read retries it and gives eof again.
    for (int i = 0; i < 2; ++i) {  // the same sample again
        auto packet = (*reader)->read_packet();
        ASSERT_FALSE(packet);
        EXPECT_EQ(packet.error(), MediaError::eof());
    }
}

// A fragmented file: moov with one track and a trex, then fragments of two
// samples each, laid out as moof + mdat.
Bytes fragment(uint32_t sequence, uint64_t decode_time, const Bytes& moof_extra = {}) {
    // tfhd with flags 0x20000 makes offsets count from the moof start, for track 1. tfdt version 1
    // carries a 64-bit decode time. trun with flags 0x1 carries 2 samples and a data offset,
    // written as 0 and patched below. Sample size and duration come from the trex defaults.
    const Bytes traf = cat({full_box("tfhd", 0, 0x20000, u32(1)), full_box("tfdt", 1, 0, u64(decode_time)),
                            full_box("trun", 0, 0x1, cat({u32(2), u32(0)}))});
    Bytes moof = box("moof", cat({full_box("mfhd", 0, 0, u32(sequence)), box("traf", traf), moof_extra}));
    // Point the data offset past the moof and the mdat header.
    const size_t offset_at = moof.size() - moof_extra.size() - 4;
    // moof size plus the 8-byte mdat header reaches the first sample byte.
    const Bytes data_offset = u32(moof.size() + 8);
    std::copy(data_offset.begin(), data_offset.end(), moof.begin() + static_cast<ptrdiff_t>(offset_at));
    // The 20-byte mdat holds the two 10-byte samples of the trex defaults.
    return cat({moof, box("mdat", zeros(20))});
}

Bytes fragmented_file(const std::vector<Bytes>& fragments) {
    // The trex fields are track 1, description 1, a default duration of 100, a default size of 10,
    // and flags 0. The moov tables are empty, so every sample comes from fragments. In the
    // expected times, decode time 400 is 400'000 µs, so one tick is 1 ms.
    const Bytes mvex = box("mvex", full_box("trex", 0, 0, cat({u32(1), u32(1), u32(100), u32(10), u32(0)})));
    Bytes file = cat(
        {ftyp(), box("moov", cat({trak({.stbl_tables = cat({stsz({}), pair_table("stsc", {}), stco({})})}), mvex}))});
    for (const auto& f : fragments) file = cat({file, f});
    return file;
}

TEST(Mp4Read, GrowingFileIsReadAsItGrows) {
    const Bytes file = fragmented_file({fragment(1, 0), fragment(2, 200), fragment(3, 400)});
    // The byte where the third fragment begins.
    const size_t third = file.size() - fragment(3, 400).size();
    // Only 20 bytes of the third moof are visible, too few to parse it.
    auto owned = std::make_unique<GrowingSource>(file, third + 20);  // the third moof is cut
    GrowingSource* source = owned.get();
    auto reader = Mp4Demuxer::open(SourceReader(std::move(owned)));
    ASSERT_TRUE(reader) << reader.error().to_string();
    auto& r = **reader;
    EXPECT_EQ(read_all(r).size(), 4u);
    // A cut fragment gives nullopt, end for now, not an error, so the reader can continue after
    // growth.
    EXPECT_EQ(r.read_packet(), std::nullopt);
    source->grow_to(file.size());
    EXPECT_EQ(read_all(r), (std::vector<Delivered>{{1, 400'000}, {1, 500'000}}));
    EXPECT_EQ(r.read_packet(), std::nullopt);
}

// When the file grows, the damaged second fragment is reported once as an error. After that, the
// samples of its good traf at 200 and 300 ms are still delivered, followed by the third fragment.
TEST(Mp4Read, DamagedFragmentInAGrowingFileIsReportedOnce) {
    // The second fragment holds a good traf and then one without tfhd.
    const Bytes bad = fragment(2, 200, box("traf", {}));
    const Bytes file = fragmented_file({fragment(1, 0), bad, fragment(3, 400)});
    // The first fragment ends here, so only its two samples are visible at open.
    const size_t first_end = file.size() - bad.size() - fragment(3, 400).size();
    auto owned = std::make_unique<GrowingSource>(file, first_end);
    GrowingSource* source = owned.get();
    auto reader = Mp4Demuxer::open(SourceReader(std::move(owned)));
    ASSERT_TRUE(reader);
    auto& r = **reader;
    EXPECT_EQ(read_all(r).size(), 2u);
    source->grow_to(file.size());
    auto fault = r.read_packet();
    ASSERT_FALSE(fault);
    EXPECT_EQ(fault.error(), MediaError::invalid("traf without tfhd"));
    // The good samples before the fault are delivered once, then the next fragment.
    EXPECT_EQ(read_all(r), (std::vector<Delivered>{{1, 200'000}, {1, 300'000}, {1, 400'000}, {1, 500'000}}));
    EXPECT_EQ(r.read_packet(), std::nullopt);
}

}  // namespace
}  // namespace slx
