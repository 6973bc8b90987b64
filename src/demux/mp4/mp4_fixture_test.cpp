// The MP4 reader on files made by ffmpeg, against ffprobe's view of the same
// files (the packet lists beside the fixtures, made by testdata/mp4/make.sh).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "demux/demuxer.hpp"
#include "testing/ffprobe.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

struct PacketLine {
    int64_t pts = 0;
    int64_t duration = 0;
    size_t size = 0;
    bool key = false;
    bool operator==(const PacketLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PacketLine& p) {
    return out << "{pts " << p.pts << ", duration " << p.duration << ", size " << p.size << ", key " << p.key << "}";
}

Demuxer open_mp4_fixture(const std::string& name) {
    auto demuxer =
        Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(test::read_testdata("mp4/" + name)), false);
    EXPECT_TRUE(demuxer) << name << ": " << demuxer.error().to_string();
    return std::move(*demuxer);
}

// Lines "stream,pts_time,duration_time,size,flags[,...]", grouped by stream.
std::map<int, std::vector<PacketLine>> ffprobe_packets(const std::string& name) {
    std::map<int, std::vector<PacketLine>> streams;
    for (const auto& f : test::read_ffprobe_rows("mp4/" + name + ".packets.csv")) {
        EXPECT_GE(f.size(), 5u);
        streams[std::stoi(f[0])].push_back({test::ffprobe_micros(f[1]).value(), test::ffprobe_micros(f[2]).value(),
                                            std::stoul(f[3]), test::ffprobe_key(f[4])});
    }
    return streams;
}

// Our packets grouped by track, in the order of the track list.
std::vector<std::vector<PacketLine>> our_packets(Demuxer& demuxer) {
    std::map<uint32_t, size_t> slot;
    for (size_t i = 0; i < demuxer.tracks().size(); ++i) slot[demuxer.tracks()[i].id] = i;
    std::vector<std::vector<PacketLine>> tracks(demuxer.tracks().size());
    for (;;) {
        auto packet = demuxer.read_packet();
        EXPECT_TRUE(packet) << packet.error().to_string();
        if (!packet || !*packet) break;
        const Packet& p = **packet;
        tracks[slot.at(p.track_id)].push_back({p.pts, p.duration, p.data.size(), p.key_frame});
    }
    return tracks;
}

// Where the reader rightly differs from ffprobe: ffprobe gives AAC packets
// the codec's frame length (64 ms here), the reader the duration the file's
// tables state for the sample.
struct DurationDifference {
    const char* file;
    size_t track;
    size_t packet;
    int64_t duration;
};
constexpr DurationDifference duration_differences[] = {
    {"edit-list.mp4", 1, 8, 52'000},    // the last "stts" entry is 832 ticks at 16 kHz
    {"fragmented.mp4", 1, 0, 200'000},  // the first "trun" entry lasts 3200 ticks
    {"fragmented.mp4", 1, 16, 40'000},  // the last one 640 ticks
};

TEST(Mp4Fixtures, PacketsMatchFfprobe) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::testdata("mp4"))) {
        const std::string path = entry.path().string();
        if (!path.ends_with(".packets.csv")) continue;
        const std::string name = entry.path().filename().string();
        const std::string media = name.substr(0, name.size() - std::string(".packets.csv").size());
        SCOPED_TRACE(media);
        ++files;
        Demuxer demuxer = open_mp4_fixture(media);
        auto ours = our_packets(demuxer);
        auto theirs = ffprobe_packets(media);
        if (media == "chapters.m4b") {
            // ffmpeg turns the chapter text track into chapters and lists no
            // packets for it; the reader keeps it as a subtitle track.
            ASSERT_EQ(ours.size(), 2u);
            EXPECT_EQ(ours[1], (std::vector<PacketLine>{{0, 500'000, 21, true}, {500'000, 500'000, 21, true}}));
            ours.pop_back();
        }
        ASSERT_EQ(ours.size(), theirs.size());
        for (const auto& d : duration_differences) {
            if (d.file != media) continue;
            ASSERT_LT(d.packet, ours[d.track].size());
            EXPECT_EQ(ours[d.track][d.packet].duration, d.duration) << "track " << d.track << " packet " << d.packet;
            ours[d.track][d.packet].duration = theirs[static_cast<int>(d.track)][d.packet].duration;
        }
        for (size_t t = 0; t < ours.size(); ++t) EXPECT_EQ(ours[t], theirs[static_cast<int>(t)]) << "track " << t;
    }
    EXPECT_EQ(files, 9u);
}

TEST(Mp4Fixtures, Tracks) {
    using V = VideoSize;
    using A = AudioParams;
    const struct {
        const char* file;
        std::optional<int64_t> duration;
        std::vector<std::tuple<std::string, TrackKind, TimeBase, std::optional<V>, std::optional<A>>> tracks;
    } cases[] = {
        {"aac-faststart.m4a", 500'000, {{"aac", TrackKind::Audio, {1, 16000}, {}, A{16000, 2}}}},
        {"aac-moov-end.m4a", 500'000, {{"aac", TrackKind::Audio, {1, 16000}, {}, A{16000, 2}}}},
        {"h264-aac.mp4",
         1'000'000,
         {{"h264", TrackKind::Video, {1, 10240}, V{64, 64}, {}},
          {"aac", TrackKind::Audio, {1, 16000}, {}, A{16000, 2}}}},
        {"hevc.mp4", 600'000, {{"hevc", TrackKind::Video, {1, 10240}, V{64, 64}, {}}}},
        {"fragmented.mp4",
         1'200'000,
         {{"h264", TrackKind::Video, {1, 10240}, V{64, 64}, {}},
          {"aac", TrackKind::Audio, {1, 16000}, {}, A{16000, 2}}}},
        {"chapters.m4b",
         1'000'000,
         {{"aac", TrackKind::Audio, {1, 16000}, {}, A{16000, 2}}, {"text", TrackKind::Subtitle, {1, 1000}, {}, {}}}},
        {"vp9-opus-flac.mp4",
         300'000,
         {{"vp9", TrackKind::Video, {1, 10240}, V{64, 64}, {}},
          {"opus", TrackKind::Audio, {1, 48000}, {}, A{48000, 1}},
          {"flac", TrackKind::Audio, {1, 8000}, {}, A{8000, 1}}}},
        {"av1.mp4", 300'000, {{"av1", TrackKind::Video, {1, 10240}, V{64, 64}, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Demuxer demuxer = open_mp4_fixture(c.file);
        EXPECT_EQ(demuxer.kind(), ContainerKind::Mp4);
        EXPECT_EQ(demuxer.duration(), c.duration);
        ASSERT_EQ(demuxer.tracks().size(), c.tracks.size());
        for (size_t i = 0; i < c.tracks.size(); ++i) {
            const TrackInfo& t = demuxer.tracks()[i];
            const auto& [codec, kind, time_base, video, audio] = c.tracks[i];
            EXPECT_EQ(t.id, i + 1);
            EXPECT_EQ(t.codec, codec);
            EXPECT_EQ(t.kind, kind);
            EXPECT_EQ(t.time_base, time_base);
            EXPECT_EQ(t.video, video);
            EXPECT_EQ(t.audio, audio);
            EXPECT_TRUE(t.duration) << i;
            EXPECT_EQ(t.extradata.empty(), kind == TrackKind::Subtitle) << i;
        }
    }
}

TEST(Mp4Fixtures, CodecData) {
    Demuxer aac = open_mp4_fixture("aac-faststart.m4a");
    // AAC LC, 16 kHz, mono, with the SBR sync extension ffmpeg writes.
    EXPECT_EQ(aac.tracks()[0].extradata, (std::vector<uint8_t>{0x14, 0x08, 0x56, 0xE5, 0x00}));
    Demuxer h264 = open_mp4_fixture("h264-aac.mp4");
    EXPECT_EQ(h264.tracks()[0].extradata.at(0), 1);  // avcC version
    Demuxer hevc = open_mp4_fixture("hevc.mp4");
    EXPECT_EQ(hevc.tracks()[0].extradata.at(0), 1);  // hvcC version
    Demuxer av1 = open_mp4_fixture("av1.mp4");
    EXPECT_EQ(av1.tracks()[0].extradata.at(0), 0x81);  // av1C marker and version
    // Track durations of a fragmented file come from its fragments.
    Demuxer fragmented = open_mp4_fixture("fragmented.mp4");
    EXPECT_EQ(fragmented.tracks()[0].duration, 1'000'000);
}

TEST(Mp4Fixtures, ChapteredBook) {
    Demuxer book = open_mp4_fixture("chapters.m4b");
    EXPECT_EQ(book.chapters(), (std::vector<Chapter>{{"Opening", 0}, {"Closing", 500'000}}));
    EXPECT_EQ(book.tags().title, "Chaptered");
}

TEST(Mp4Fixtures, SeekLandsOnKeyFramesForVideoAndSamplesForAudio) {
    const struct {
        const char* file;
        int64_t target;
        int64_t reached;
        std::vector<std::optional<int64_t>> first_pts;  // per track, after the seek
    } cases[] = {
        {"h264-aac.mp4", 550'000, 400'000, {400'000, 384'000}},
        {"h264-aac.mp4", -1, 0, {0, 0}},  // the audio's last sample at or before 0 is the one at 0
        {"h264-aac.mp4", 99'000'000, 800'000, {800'000, 768'000}},
        {"fragmented.mp4", 700'000, 600'000, {600'000, 584'000}},
        {"hevc.mp4", 250'000, 0, {0}},
        {"aac-faststart.m4a", 200'000, 192'000, {192'000}},
        {"vp9-opus-flac.mp4", 150'000, 0, {0, -6'500, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " to " + std::to_string(c.target));
        Demuxer demuxer = open_mp4_fixture(c.file);
        while (demuxer.read_packet().value_or(std::nullopt)) {
        }
        EXPECT_EQ(demuxer.seek(c.target), c.reached);
        std::vector<std::optional<int64_t>> first(demuxer.tracks().size());
        std::vector<std::optional<bool>> key(demuxer.tracks().size());
        for (;;) {
            auto packet = demuxer.read_packet();
            if (!packet || !*packet) break;
            const size_t t = (*packet)->track_id - 1;
            if (!first[t]) {
                first[t] = (*packet)->pts;
                key[t] = (*packet)->key_frame;
            }
        }
        EXPECT_EQ(first, c.first_pts);
        for (const auto& k : key) EXPECT_EQ(k, true);
    }
}

// Audio packets are a few hundred bytes: reading each on its own made a
// system call per packet. The packets are the same bytes either way.
TEST(Mp4Fixtures, PacketsComeFromFewReads) {
    for (const std::string name : {"h264-aac.mp4", "aac-moov-end.m4a", "fragmented.mp4"}) {
        SCOPED_TRACE(name);
        const auto bytes = test::read_testdata("mp4/" + name);
        Demuxer plain = open_mp4_fixture(name);
        const auto want = test::read_all_packets(plain);
        ASSERT_TRUE(want);
        ASSERT_GE(want->size(), 4u);

        auto source = std::make_unique<test::RecordingSource>(bytes);
        const auto& reads = source->reads;
        auto demuxer = Demuxer::open(std::move(source), false);
        ASSERT_TRUE(demuxer);
        const size_t opening = reads.size();
        const auto got = test::read_all_packets(*demuxer);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->size(), want->size());
        for (size_t n = 0; n < got->size(); ++n) EXPECT_EQ((*got)[n].data, (*want)[n].data) << "packet " << n;
        EXPECT_LE(reads.size() - opening, 2u);
    }
}

}  // namespace
}  // namespace slx
