// The committed Matroska fixtures against ffprobe's packet lists made with
// them (testdata/mkv/make.sh).

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "testing/ffprobe.hpp"
#include "testing/mkv_builder.hpp"
#include "testing/support.hpp"

namespace slx::mkv {
namespace {

using namespace build;

// Returns null when opening fails, after recording a test failure that names the file.
std::unique_ptr<MkvDemuxer> open_fixture(const std::string& name) {
    auto d = open(test::read_testdata("mkv/" + name));
    EXPECT_TRUE(d) << name << ": " << d.error().to_string();
    return d ? std::move(*d) : nullptr;
}

// One line of ffprobe's list: stream,pts_time,size,flags[,discard_padding].
struct RefPacket {
    size_t stream = 0;
    // Empty when the reference row gives no time, and then pts is not compared.
    std::optional<int64_t> pts;  // microseconds
    size_t size = 0;
    bool key = false;
    int64_t discard_padding = 0;  // samples
};

// Rows with fewer than 4 fields are skipped; a fifth field, when present, is the discard padding
// in samples.
std::vector<RefPacket> reference(const std::string& name) {
    std::vector<RefPacket> out;
    for (const auto& f : test::read_ffprobe_rows("mkv/" + name + ".packets.csv")) {
        if (f.size() < 4) continue;
        RefPacket p;
        p.stream = std::stoul(f[0]);
        p.pts = test::ffprobe_micros(f[1]);
        p.size = std::stoul(f[2]);
        p.key = test::ffprobe_key(f[3]);
        if (f.size() > 4) p.discard_padding = std::stoll(f[4]);
        out.push_back(p);
    }
    return out;
}

struct MkvFixture {
    const char* name;
    std::vector<std::string> codecs;
};

// Codecs listed in the demuxer's track order, which must match the reference stream order.
const MkvFixture mkv_fixtures[] = {
    {"opus.mka", {"opus"}},           {"vorbis.mka", {"vorbis"}},
    {"h264.mkv", {"h264"}},           {"vp9.webm", {"vp9"}},
    {"laced.mka", {"mp2", "mp3"}},    {"subtitles.mkv", {"h264", "subrip", "ass"}},
    {"chapters-cover.mka", {"opus"}}, {"live.webm", {"vp9", "opus"}},
};

TEST(MkvFixtures, PacketsMatchFfprobePerTrack) {
    for (const auto& f : mkv_fixtures) {
        SCOPED_TRACE(f.name);
        auto d = open_fixture(f.name);
        ASSERT_TRUE(d);
        const auto& tracks = d->info().tracks;
        ASSERT_EQ(tracks.size(), f.codecs.size());
        // read_all stops at the end or at an error. The read_packet that follows must still
        // succeed, so a read that ended in an error fails the test.
        const auto packets = read_all(*d);
        ASSERT_TRUE(d->read_packet()) << "read ended in an error";
        const auto ref = reference(f.name);
        for (size_t s = 0; s < tracks.size(); ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(tracks[s].codec, f.codecs[s]);
            std::vector<const Packet*> ours;
            for (const auto& p : packets)
                if (p.track_id == tracks[s].id) ours.push_back(&p);
            std::vector<const RefPacket*> theirs;
            for (const auto& r : ref)
                if (r.stream == s) theirs.push_back(&r);
            // Compared per track, in each track's own order, so the interleaving between tracks
            // does not matter.
            ASSERT_EQ(ours.size(), theirs.size());
            for (size_t i = 0; i < ours.size(); ++i) {
                const Packet& p = *ours[i];
                const RefPacket& r = *theirs[i];
                EXPECT_EQ(p.data.size(), r.size) << i;
                EXPECT_EQ(p.key_frame, r.key) << i;
                // ffprobe counts whole ticks (milliseconds here) and rounds the
                // codec delay and laced frame steps to them.
                if (r.pts) {
                    EXPECT_NEAR(static_cast<double>(p.pts), static_cast<double>(*r.pts), 1000.0) << i;
                }
                if (r.discard_padding == 0) {
                    EXPECT_EQ(p.trim_end, 0) << i;
                } else {
                    // Padding in samples becomes µs as samples * 1e6 / rate, with one sample of
                    // tolerance.
                    const double rate = tracks[s].audio->sample_rate;
                    EXPECT_NEAR(static_cast<double>(p.trim_end), r.discard_padding * 1e6 / rate, 1e6 / rate) << i;
                }
            }
        }
    }
}

TEST(MkvFixtures, EndPaddingOfOpus) {
    auto d = open_fixture("opus.mka");
    ASSERT_TRUE(d);
    const auto packets = read_all(*d);
    ASSERT_FALSE(packets.empty());
    // 648 / 48000 s = 13500 µs, and 312 / 48000 s = 6500 µs, which is why the first pts is
    // negative.
    EXPECT_EQ(packets.back().trim_end, 13500);  // 648 samples at 48 kHz
    EXPECT_EQ(packets.front().pts, -6500);      // codec delay of 312 samples
}

TEST(MkvFixtures, TracksTagsChaptersAndCover) {
    auto subs = open_fixture("subtitles.mkv");
    ASSERT_TRUE(subs);
    const auto& t = subs->info().tracks;
    EXPECT_EQ(t[0].video, (VideoSize{64, 48}));
    EXPECT_EQ(t[0].kind, TrackKind::Video);
    EXPECT_FALSE(t[0].extradata.empty());  // avcC
    EXPECT_EQ(t[1].kind, TrackKind::Subtitle);
    EXPECT_EQ(t[1].language, "ger");
    EXPECT_EQ(t[2].language, std::nullopt);
    EXPECT_EQ(subs->info().duration, 1000000);

    auto vorbis = open_fixture("vorbis.mka");
    ASSERT_TRUE(vorbis);
    EXPECT_EQ(vorbis->info().tracks[0].audio, (AudioParams{22050, 1}));
    // The first extradata byte is a lace count: 2 means three headers follow.
    EXPECT_EQ(vorbis->info().tracks[0].extradata.at(0), 2);  // three Xiph-laced headers

    auto tagged = open_fixture("chapters-cover.mka");
    ASSERT_TRUE(tagged);
    const MediaTags& tags = tagged->info().tags;
    EXPECT_EQ(tags.title, "Opus Tone");
    EXPECT_EQ(tags.artist, "Solvane");
    ASSERT_TRUE(tags.track_lufs);
    EXPECT_FLOAT_EQ(*tags.track_lufs, -14.5f);
    EXPECT_EQ(tagged->info().chapters, (std::vector<Chapter>{{"Opening", 0}, {"Middle", 200000}, {"Ending", 400000}}));
    ASSERT_TRUE(tags.cover);
    EXPECT_EQ(tags.cover->mime, "image/jpeg");
    EXPECT_EQ(tags.cover->data, test::read_testdata("mkv/cover.jpg"));
    // mkvmerge chose a sample-exact TimestampScale for the audio-only file.
    EXPECT_NE(tagged->info().tracks[0].time_base.num, 1000000u);
}

// The reference track is the first video track, or the first track when there is none. The
// expected landing point is the latest key frame at or before the target; when every key frame is
// later, it is the first one, which is why -1000000 still lands on keys.front().
TEST(MkvFixtures, SeeksLandOnKeyFrames) {
    for (const char* name : {"h264.mkv", "vp9.webm", "live.webm", "subtitles.mkv", "opus.mka"}) {
        SCOPED_TRACE(name);
        auto d = open_fixture(name);
        ASSERT_TRUE(d);
        const auto& tracks = d->info().tracks;
        const auto video = std::ranges::find(tracks, TrackKind::Video, &TrackInfo::kind);
        const uint32_t reference = (video == tracks.end() ? tracks.front() : *video).id;
        std::vector<int64_t> keys;
        for (const auto& p : read_all(*d))
            if (p.track_id == reference && p.key_frame) keys.push_back(p.pts);
        ASSERT_FALSE(keys.empty());
        // The targets cover before the start, exactly 0, just either side of 500000, and past the
        // end.
        for (const int64_t target : {-1000000, 0, 150000, 499999, 500000, 730000, 5000000}) {
            int64_t expected = keys.front();
            for (const int64_t k : keys)
                if (k <= target) expected = std::max(k, expected);
            const auto reached = d->seek(target);
            ASSERT_TRUE(reached) << target;
            EXPECT_EQ(*reached, expected) << target;
            // The first packet after a seek must be the key frame the seek reported, on the
            // reference track.
            const auto next = d->read_packet();
            ASSERT_TRUE(next && *next) << target;
            EXPECT_EQ((*next)->pts, expected) << target;
            EXPECT_EQ((*next)->track_id, reference) << target;
            EXPECT_TRUE((*next)->key_frame) << target;
        }
    }
}

// After open only one cluster is indexed; reading the whole file indexes the rest, in strictly
// increasing file order.
TEST(MkvFixtures, LiveFileIsIndexedAndReadOnce) {
    auto d = open_fixture("live.webm");
    ASSERT_TRUE(d);
    ASSERT_EQ(d->clusters().size(), 1u);
    const auto first = read_all(*d);
    const auto index = d->clusters();
    EXPECT_GT(index.size(), 3u);
    for (size_t i = 1; i < index.size(); ++i) EXPECT_LT(index[i - 1].data_start, index[i].data_start);
    // Back to the first video key frame, behind one audio packet: from there
    // on the same packets again, none twice.
    ASSERT_TRUE(d->seek(0));
    const auto second = read_all(*d);
    // The second read starts one packet later than the first. The index is unchanged afterwards,
    // so reading again added no clusters twice.
    ASSERT_EQ(second.size() + 1, first.size());
    for (size_t i = 0; i < second.size(); ++i) EXPECT_EQ(second[i].data, first[i + 1].data) << i;
    EXPECT_EQ(d->clusters(), index);
}

TEST(MkvFixtures, SubtitleWindowReturnsCuesAroundATime) {
    auto d = open_fixture("subtitles.mkv");
    ASSERT_TRUE(d);
    const std::vector<uint32_t> ids{2, 3};
    // Cues of tracks 2 and 3 between 450000 and 800000 µs, returned in pts order across both
    // tracks; the cue at exactly 800000 is included.
    const auto cues = d->subtitle_window(ids, 450000, 800000);
    ASSERT_TRUE(cues);
    std::vector<std::pair<uint32_t, int64_t>> got;
    for (const auto& p : *cues) got.emplace_back(p.track_id, p.pts);
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, int64_t>>{{2, 500000}, {3, 650000}, {2, 800000}}));
    EXPECT_EQ(std::string((*cues)[0].data.begin(), (*cues)[0].data.end()), "Second line");
    // The first cue's 200000 µs duration comes from the file.
    EXPECT_EQ((*cues)[0].duration, 200000);
}

TEST(MkvFixtures, DamagedFilesSurviveTheSubtitleWindow) {
    // The shared robustness test reads and seeks; this one asks for cues.
    const std::vector<uint32_t> ids{1, 2, 3};
    for (const char* name : {"subtitles.mkv", "live.webm"}) {
        const Bytes original = test::read_testdata(std::string("mkv/") + name);
        // The fixed seed makes the 500 damaged variants the same on every run. Each variant has
        // three random bits flipped, and every odd-numbered one is also cut at a random length,
        // possibly to nothing.
        std::mt19937 rng(7);
        for (int i = 0; i < 500; ++i) {
            Bytes damaged = original;
            for (int f = 0; f < 3; ++f) damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            if (i % 2) damaged.resize(rng() % damaged.size());
            auto d = open(std::move(damaged));
            // Files that fail to open are skipped; for the rest the calls only need to return
            // without crashing, whatever their results.
            if (!d) continue;
            (void)(*d)->subtitle_window(ids, 0, 2000000);
            (void)(*d)->seek(700000);
            (void)(*d)->subtitle_window(ids, 300000, 900000);
        }
    }
}

}  // namespace
}  // namespace slx::mkv
