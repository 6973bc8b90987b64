// The MPEG audio and ADTS reader on files made by lame and ffmpeg, checked
// against what ffprobe reports for the same files (see testdata/mpeg/make.sh).

#include <gtest/gtest.h>

#include <sstream>

#include "demux/demuxer.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

struct FramedFixture {
    std::string name;
    std::string codec;
    uint32_t rate;
    uint16_t channels;
    uint32_t samples_per_frame;
    size_t header_strip;                   // ffprobe's ADTS packets keep their header
    std::optional<int64_t> real_duration;  // of the encoded audio, for LAME-tagged files
};

const FramedFixture framed_fixtures[] = {
    {"vbr-tagged.mp3", "mp3", 32000, 1, 1152, 0, 1'000'000}, {"cbr-info.mp3", "mp3", 16000, 1, 576, 0, 1'000'000},
    {"cbr-notag.mp3", "mp3", 8000, 1, 576, 0, std::nullopt}, {"crc-stereo.mp3", "mp3", 22050, 2, 576, 0, 500'000},
    {"layer2.mp2", "mp2", 24000, 1, 1152, 0, std::nullopt},  {"adts.aac", "aac", 16000, 1, 1024, 7, std::nullopt},
};

MediaResult<Demuxer> open_fixture(const FramedFixture& f, bool fast_open = false) {
    return test::open_bytes(test::read_testdata("mpeg/" + f.name), fast_open);
}

TEST(FramedFixtures, TrackAndPacketSizesMatchFfprobe) {
    for (const auto& f : framed_fixtures) {
        SCOPED_TRACE(f.name);
        auto d = open_fixture(f);
        ASSERT_TRUE(d) << d.error().to_string();
        const auto& t = d->tracks().at(0);
        EXPECT_EQ(t.codec, f.codec);
        EXPECT_EQ(t.audio, (AudioParams{f.rate, f.channels}));
        const auto reference = test::read_testdata_lines("mpeg/" + f.name + ".sizes.txt");
        const auto packets = test::read_all_packets(*d).value();
        ASSERT_EQ(packets.size(), reference.size());
        for (size_t i = 0; i < packets.size(); ++i)
            EXPECT_EQ(packets[i].data.size() + f.header_strip, std::stoul(reference[i])) << "packet " << i;
        auto again = d->read_packet();  // end of stream stays
        EXPECT_TRUE(again && !*again);
    }
}

// ffprobe reports the LAME header's values as the samples to skip at the
// start (delay + 529, the decoder's own delay) and the samples to discard at
// the end (padding - 529).
TEST(FramedFixtures, GaplessTimingFollowsTheLameHeader) {
    for (const auto& f : framed_fixtures) {
        if (!f.real_duration) continue;
        SCOPED_TRACE(f.name);
        std::istringstream ref(test::read_testdata_lines("mpeg/" + f.name + ".gapless.txt").at(0));
        int64_t skip = 0, discard = 0;
        ASSERT_TRUE(ref >> skip >> discard);
        auto d = open_fixture(f);
        ASSERT_TRUE(d);
        const auto packets = test::read_all_packets(*d).value();
        ASSERT_FALSE(packets.empty());

        const int64_t real_samples = static_cast<int64_t>(packets.size() * f.samples_per_frame) - skip - discard;
        const int64_t real_end = real_samples * 1'000'000 / f.rate;
        EXPECT_EQ(real_end, *f.real_duration);  // the length of the encoded tone
        EXPECT_EQ(d->duration(), real_end);
        EXPECT_EQ(packets.front().pts, -(skip * 1'000'000 / f.rate));
        for (size_t i = 0; i < packets.size(); ++i) {
            const Packet& p = packets[i];
            const int64_t over = p.pts + p.duration - real_end;
            EXPECT_EQ(p.trim_end, std::clamp<int64_t>(over, 0, p.duration)) << "packet " << i;
        }
        EXPECT_GT(packets.back().trim_end, 0);
    }
}

TEST(FramedFixtures, TagsAroundTheAudio) {
    auto d = open_fixture(framed_fixtures[0]);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->tags().title, "Tone");
    EXPECT_EQ(d->tags().artist, "Solvane");
    EXPECT_EQ(d->tags().album, "Fixtures");
}

TEST(FramedFixtures, FastOpenReadsTheSamePackets) {
    for (const auto& f : framed_fixtures) {
        SCOPED_TRACE(f.name);
        auto full = open_fixture(f);
        auto fast = open_fixture(f, true);
        ASSERT_TRUE(full && fast);
        const auto a = test::read_all_packets(*full).value();
        const auto b = test::read_all_packets(*fast).value();
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].data, b[i].data);
            EXPECT_EQ(a[i].pts, b[i].pts);
        }
        // Without a frame count from a tag the duration is estimated from the
        // first frame's bitrate, which only constant-bitrate streams keep.
        ASSERT_TRUE(fast->duration() && full->duration());
        if (f.codec == "aac") continue;
        EXPECT_NEAR(static_cast<double>(*fast->duration()), static_cast<double>(*full->duration()),
                    0.05 * static_cast<double>(*full->duration()));
    }
}

// Reading resumes one frame before the frame that holds the target, so the
// time reached lies less than two frames before it.
TEST(FramedFixtures, SeeksLandWithinAFrameOfTheTarget) {
    for (const bool fast : {false, true}) {
        for (const auto& f : framed_fixtures) {
            SCOPED_TRACE(f.name + (fast ? " fast" : ""));
            auto d = open_fixture(f, fast);
            ASSERT_TRUE(d);
            const int64_t frame = int64_t{f.samples_per_frame} * 1'000'000 / f.rate;
            const int64_t length = d->duration().value();
            for (const int64_t target : {length / 2, length / 4, length * 9 / 10, int64_t{60'000}, length / 3}) {
                auto reached = d->seek(target);
                ASSERT_TRUE(reached);
                EXPECT_LE(*reached, target);
                EXPECT_LT(target - *reached, 2 * frame + 1);
                auto p = d->read_packet();
                ASSERT_TRUE(p && *p);
                EXPECT_EQ((*p)->pts, *reached);
            }
            ASSERT_TRUE(d->seek(length + 10'000'000));
            EXPECT_LE(test::read_all_packets(*d).value().size(), 1u);
        }
    }
}

}  // namespace
}  // namespace slx
