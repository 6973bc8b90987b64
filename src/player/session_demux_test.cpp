/*
 * Tests the demux job by running it in a JobList over Matroska files built in memory, fixture
 * files or a source that grows, then checking what it published and queued in the shared state.
 * DemuxHarness wraps a job around given bytes or a fixture, and settle polls until a round moves
 * no progress. Tests set frame_start_us, seek_request, seek_pending and audio_hungry by hand to
 * drive the retry timing, seeks and read-ahead bounds. One test runs a whole Session to check that
 * a seek rereads Matroska subtitles.
 */
#include "player/session_demux.hpp"

#include <gtest/gtest.h>

#include "player/session.hpp"
#include "player/session_test_impl.hpp"
#include "testing/mkv_builder.hpp"
#include "testing/session_support.hpp"

namespace slx {
namespace {

using namespace mkv::build;

struct DemuxHarness {
    explicit DemuxHarness(std::vector<uint8_t> bytes) {
        jobs.push(std::make_unique<DemuxJob>(test::memory_source(std::move(bytes)), shared));
    }
    explicit DemuxHarness(const char* fixture) : DemuxHarness(test::read_file(test::testdata(fixture))) {}
    // Polls until nothing moves any more.
    void settle() {
        for (int i = 0; i < 2'000; ++i) {
            const uint64_t before = shared->progress;
            jobs::poll_all(jobs);
            // The first round never ends the loop, so at least two rounds run, and the 2'000 cap
            // keeps a job that never settles from hanging the test.
            if (shared->progress == before && i > 0) return;
        }
    }
    std::shared_ptr<SessionShared> shared = std::make_shared<SessionShared>();
    JobList jobs;
};

// Makes count simple blocks for one track, each a key frame holding four copies of byte, with
// timecodes 10 apart.
Bytes blocks(uint64_t track, int count, uint8_t byte = 1) {
    Bytes out;
    for (int i = 0; i < count; ++i)
        out = cat({out, simple_block(track, static_cast<int16_t>(i * 10), true, filled(4, byte))});
    return out;
}

// Bytes that form no container make the open fail. The job finishes with error and demux_done set
// and ready never set, and it has given up its reference to shared.
TEST(DemuxJob, AFailedOpenEndsTheJob) {
    DemuxHarness f(Bytes{'n', 'o', 'p', 'e', ' ', 'a', ' ', 'f', 'i', 'l', 'e', '!', '!'});
    EXPECT_EQ(jobs::poll_all(f.jobs), 0u);
    EXPECT_TRUE(f.shared->error.has_value());
    EXPECT_TRUE(f.shared->demux_done);
    EXPECT_FALSE(f.shared->ready);
    EXPECT_EQ(f.shared.use_count(), 1);
}

// Of two audio tracks, the first (Opus) is chosen, and only its three packets are queued while the
// other track's are dropped. The file then ends, and a Matroska file without chapters publishes
// none.
TEST(DemuxJob, PublishesTheFirstAudioTrackAndDropsTheOthersPackets) {
    DemuxHarness f(file(cat({info(), tracks({track(1, 2, "A_OPUS"), track(2, 2, "A_FLAC")}),
                             cluster(0, cat({blocks(1, 3), blocks(2, 3)}))})));
    f.settle();
    ASSERT_TRUE(f.shared->ready);
    EXPECT_EQ(f.shared->tracks.size(), 2u);
    ASSERT_TRUE(f.shared->audio_track);
    EXPECT_EQ(f.shared->audio_track->codec, "opus");
    EXPECT_FALSE(f.shared->video_track);
    EXPECT_EQ(f.shared->audio_packets.size(), 3u);
    EXPECT_TRUE(f.shared->demux_done);
    EXPECT_TRUE(f.shared->chapters.empty());
}

// A track of type 17 with an optional language element.
Bytes subtitle_track(uint64_t number, const char* codec, std::optional<std::string_view> language) {
    return track(number, 17, codec, language ? str_el(mkv::id::language, *language) : Bytes{});
}

// Each case gives all three tracks the same language. The VobSub track is warned about and left
// out, yet it still takes number 2 in the fallback labels, and the ASS track gets an AssScript
// decoder state.
TEST(DemuxJob, LabelsSubtitleTracksAndWarnsAboutUnsupportedOnes) {
    struct Case {
        std::optional<std::string_view> language;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {std::nullopt, {"Subtitles 1", "Subtitles 3"}},
        {"und", {"Subtitles 1", "Subtitles 3"}},
        {"", {"Subtitles 1", "Subtitles 3"}},
        {"fre", {"French", "French"}},
    };
    for (const Case& c : cases) {
        DemuxHarness f(file(cat(
            {info(), tracks({subtitle_track(1, "S_TEXT/UTF8", c.language), subtitle_track(2, "S_VOBSUB", c.language),
                             subtitle_track(3, "S_TEXT/ASS", c.language)})})));
        f.settle();
        ASSERT_TRUE(f.shared->ready);
        std::vector<std::string> labels;
        for (const SubtitleTrack& t : f.shared->subtitle_tracks) labels.push_back(t.label);
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(f.shared->warnings, std::vector<std::string>{"subtitle track 2 (s_vobsub) is not supported"});
        ASSERT_EQ(f.shared->subtitle_tracks.size(), 2u);
        EXPECT_EQ(f.shared->subtitle_tracks[1].codec, SubtitleCodec::Ass);
        EXPECT_TRUE(std::holds_alternative<AssScript>(f.shared->subtitle_tracks[1].decoder_state));
    }
}

// 200 audio blocks stop at 128, and taking one out lets exactly one more in. 500 video blocks stop
// at 128; audio_hungry raises the bound to 384, so the file is not yet finished.
TEST(DemuxJob, StopsReadingAtTheReadAheadLimits) {
    DemuxHarness audio(file(cat({info(), tracks({track(1, 2, "A_FLAC")}), cluster(0, blocks(1, 200))})));
    audio.settle();
    EXPECT_EQ(audio.shared->audio_packets.size(), 128u);
    audio.shared->audio_packets.pop_front();
    audio.settle();
    EXPECT_EQ(audio.shared->audio_packets.size(), 128u);

    DemuxHarness video(file(cat({info(), tracks({track(1, 1, "V_VP9")}), cluster(0, blocks(1, 500))})));
    video.settle();
    EXPECT_EQ(video.shared->video_packets.size(), 128u);
    video.shared->audio_hungry = true;
    video.settle();
    EXPECT_EQ(video.shared->video_packets.size(), 384u);
    EXPECT_FALSE(video.shared->demux_done);
}

// Cutting three bytes makes the last block end early. The first failure is at frame time 0 and
// sets the retry for 250'000. Stepping 100 ms, reads happen at 300'000, 600'000, 900'000 and
// 1'200'000, each moving the retry 250 ms on; there is no warning until 1.5 s, when the job gives
// up.
TEST(DemuxJob, RetriesATruncatedFileAndGivesUpAfterOneAndAHalfSeconds) {
    Bytes whole = file(cat({info(), tracks({track(1, 2, "A_FLAC")}), cluster(0, blocks(1, 1))}));
    whole.erase(whole.end() - 3, whole.end());  // a resize here made GCC warn of a fill past the end
    DemuxHarness f(whole);
    f.settle();
    ASSERT_TRUE(f.shared->ready);
    EXPECT_EQ(f.shared->read_error_since, 0);
    EXPECT_EQ(f.shared->read_retry_at, 250'000);
    const char* const warning = "The file ends early: playing what is there.";
    int64_t retry_at = 250'000;
    for (int64_t now = 100'000; now < 1'500'000; now += 100'000) {
        f.shared->frame_start_us = now;
        f.settle();
        // A read happens only at or after each retry time.
        if (now >= retry_at) retry_at = now + 250'000;
        EXPECT_EQ(f.shared->read_retry_at, retry_at) << now;
        EXPECT_TRUE(f.shared->warnings.empty());
    }
    f.shared->frame_start_us = 1'500'000;
    f.settle();
    EXPECT_EQ(f.shared->warnings, std::vector<std::string>{warning});
    EXPECT_EQ(f.shared->error, MediaError::eof());
    EXPECT_TRUE(f.shared->demux_done);

    // The run of errors goes on across a seek: the first failing read gives up at once.
    f.shared->frame_start_us = 2'000'000;
    f.shared->seek_request = 0;
    f.shared->seek_pending = true;
    f.settle();
    EXPECT_EQ(f.shared->warnings, (std::vector<std::string>{warning, warning}));
}

// A file that is still being written: only the first `visible` bytes can be read.
class GrowingSource final : public MediaSource {
public:
    // visible is shared so that the test can grow the file after the source has moved into the
    // job.
    GrowingSource(Bytes bytes, size_t visible)
        : bytes_(std::move(bytes)), visible_(std::make_shared<size_t>(visible)) {}
    std::expected<size_t, std::string> read_at(uint64_t offset, std::span<uint8_t> dst) override {
        // At or past the visible end a read returns zero bytes; otherwise it copies no further
        // than the visible end.
        if (offset >= *visible_) return 0;
        const size_t n = std::min<size_t>(dst.size(), *visible_ - offset);
        std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), n, dst.begin());
        return n;
    }
    // Only the visible part is reported as the length.
    std::optional<uint64_t> length() override { return *visible_; }
    std::shared_ptr<size_t> visible() { return visible_; }

private:
    Bytes bytes_;
    std::shared_ptr<size_t> visible_;
};

// Two blocks with the last two bytes hidden: the first packet is queued, and the cut second block
// starts a run of failures at 0. At 1.4 s, past the 250'000 retry but within 1.5 s, the file is
// whole again, so the second packet is read and the run ends without a warning.
TEST(DemuxJob, APacketBetweenFailedReadsRestartsTheWait) {
    const Bytes whole = file(cat({info(), tracks({track(1, 2, "A_FLAC")}), cluster(0, blocks(1, 2))}));
    // The second block is cut short until the file grows.
    auto source = std::make_unique<GrowingSource>(whole, whole.size() - 2);
    const std::shared_ptr<size_t> visible = source->visible();
    auto shared = std::make_shared<SessionShared>();
    JobList jobs;
    jobs.push(std::make_unique<DemuxJob>(std::move(source), shared));
    for (int i = 0; i < 4; ++i) jobs::poll_all(jobs);
    ASSERT_TRUE(shared->ready);
    ASSERT_EQ(shared->audio_packets.size(), 1u);
    ASSERT_EQ(shared->read_error_since, 0);
    shared->frame_start_us = 1'400'000;
    *visible = whole.size();
    for (int i = 0; i < 4; ++i) jobs::poll_all(jobs);
    EXPECT_EQ(shared->audio_packets.size(), 2u);
    EXPECT_FALSE(shared->read_error_since.has_value());
    EXPECT_TRUE(shared->warnings.empty());
}

// After the end, a seek to 0 clears the stale PCM and buffered_us and lands at 0. It rereads all
// five packets and reaches the end again.
TEST(DemuxJob, ASeekAfterTheEndReadsAgain) {
    DemuxHarness f(file(cat({info(), tracks({track(1, 2, "A_FLAC")}), cluster(0, blocks(1, 5))})));
    f.settle();
    ASSERT_TRUE(f.shared->demux_done);
    f.shared->seek_request = 0;
    f.shared->seek_pending = true;
    f.shared->pcm.push_back(AudioChunk{});
    f.shared->buffered_us = 5;
    f.settle();
    EXPECT_EQ(f.shared->seek_landed, 0);
    EXPECT_FALSE(f.shared->seek_pending);
    EXPECT_TRUE(f.shared->pcm.empty());
    EXPECT_EQ(f.shared->buffered_us, 0);
    EXPECT_EQ(f.shared->audio_packets.size(), 5u);
    EXPECT_TRUE(f.shared->demux_done);
}

// The first round only opens the file; with seek_pending set, the packet read in the next round is
// dropped.
TEST(DemuxJob, AResultThatArrivesWhileASeekIsPendingIsDropped) {
    DemuxHarness f(file(cat({info(), tracks({track(1, 2, "A_FLAC")}), cluster(0, blocks(1, 5))})));
    jobs::poll_all(f.jobs);
    ASSERT_TRUE(f.shared->ready);
    f.shared->seek_pending = true;
    jobs::poll_all(f.jobs);
    EXPECT_TRUE(f.shared->audio_packets.empty());
}

// The two subtitle tracks have no cues after opening. A seek to 900'000 lands before it and
// decodes cues from the window into both tracks.
TEST(DemuxJob, ASeekRereadsMatroskaSubtitlesAroundTheLandingPoint) {
    Session s(test::memory_source(test::read_file(test::testdata("mkv/subtitles.mkv"))),
              std::make_shared<test::TestDecoders>());
    ASSERT_TRUE(test::poll_until(s.jobs, [&] { return s.shared->ready; }));
    ASSERT_EQ(s.shared->subtitle_tracks.size(), 2u);
    for (const SubtitleTrack& t : s.shared->subtitle_tracks) EXPECT_TRUE(t.cues.empty());
    s.seek(900'000);
    jobs::poll_all(s.jobs);
    ASSERT_TRUE(s.shared->seek_landed);
    EXPECT_LT(*s.shared->seek_landed, 900'000);
    EXPECT_EQ(s.shared->subtitle_tracks[0].label, "German");
    EXPECT_EQ(s.shared->subtitle_tracks[0].cues.size(), 3u);
    EXPECT_EQ(s.shared->subtitle_tracks[1].cues.size(), 2u);
}

// The MP4 and Matroska fixtures publish chapters and the FLAC one does not; each of them publishes
// a duration.
TEST(DemuxJob, PublishesChaptersOfMp4AndMatroskaOnly) {
    struct Case {
        const char* fixture;
        bool chapters;
    };
    for (const Case c :
         {Case{"mp4/chapters.m4b", true}, Case{"mkv/chapters-cover.mka", true}, Case{"flac/seektable.flac", false}}) {
        DemuxHarness f(c.fixture);
        jobs::poll_all(f.jobs);
        ASSERT_TRUE(f.shared->ready) << c.fixture;
        EXPECT_EQ(!f.shared->chapters.empty(), c.chapters) << c.fixture;
        EXPECT_TRUE(f.shared->duration.has_value()) << c.fixture;
    }
}

}  // namespace
}  // namespace slx
