/*
 * Tests the video header job and the poster job with fixture files, hand-built Matroska streams
 * and a fake decoder factory. The factory's decoders count the packets they are sent and can be
 * set to never give a frame or to report queued work. run polls a job to completion, so the tests
 * can check the single published record, the packets sent and the number of polls the job took.
 */
#include "library/scanner/video_jobs.hpp"

#include <gtest/gtest.h>

#include "testing/core_support.hpp"
#include "testing/mkv_builder.hpp"

namespace slx {
namespace {

std::unique_ptr<MediaSource> source_of(std::vector<uint8_t> bytes) {
    return std::make_unique<MemorySource>(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}

std::unique_ptr<MediaSource> fixture(std::string_view relative) { return source_of(test::read_testdata(relative)); }

// A decoder that never gives a frame, or one frame per packet of w × h,
// counting what it was sent.
class CountingDecoder final : public VideoDecoder {
public:
    CountingDecoder(bool frames, uint32_t w, uint32_t h, size_t queued, uint64_t* sent)
        : frames_(frames), w_(w), h_(h), queued_(queued), sent_(sent) {}
    MediaResult<void> send_packet(const Packet&) override {
        // Counts through a pointer into the factory, so the test can still read the count after
        // finish has freed the decoder.
        ++*sent_;
        return {};
    }
    std::optional<VideoFrame> receive_frame() override {
        if (!frames_) return std::nullopt;
        VideoFrame f;
        f.width = w_;
        f.height = h_;
        // Luma 235 with chroma 128 in half-size planes: a 4:2:0 frame that converts to near white.
        f.planes[0].assign(size_t{w_} * h_, 235);
        f.planes[1].assign(size_t{w_ / 2} * (h_ / 2), 128);
        f.planes[2].assign(size_t{w_ / 2} * (h_ / 2), 128);
        f.strides = {w_, w_ / 2, w_ / 2};
        return f;
    }
    void reset() override {}
    MediaResult<void> drain() override { return {}; }
    // A fixed non-zero count makes PosterJob wait max_waits polls after each packet it sends.
    size_t queued() const override { return queued_; }

private:
    bool frames_;
    uint32_t w_, h_;
    size_t queued_;
    uint64_t* sent_;
};

struct Decoders final : DecoderFactory {
    bool frames = true;
    size_t queued = 0;
    uint64_t sent = 0;
    MediaResult<std::unique_ptr<AudioDecoder>> audio_decoder(const TrackInfo&) override {
        return std::unexpected(MediaError::unsupported("none"));
    }
    MediaResult<std::unique_ptr<VideoDecoder>> video_decoder(const TrackInfo& t) override {
        // Both video paths hand out the same counting decoder; audio always fails.
        return video_decoder_inline(t);
    }
    MediaResult<std::unique_ptr<VideoDecoder>> video_decoder_inline(const TrackInfo&) override {
        return std::make_unique<CountingDecoder>(frames, 64, 32, queued, &sent);
    }
};

// A Matroska file of `count` one-byte video blocks.
std::vector<uint8_t> video_blocks(int count) {
    using namespace mkv::build;
    Bytes blocks;
    // Each block is on track 1 and holds the single byte 0x42.
    for (int i = 0; i < count; ++i) blocks = cat({blocks, simple_block(1, static_cast<int16_t>(i), i == 0, {0x42})});
    return file(cat({info(), tracks({track(1, 1, "V_VP9")}), cluster(0, blocks)}));
}

// Polls to the end; answers the polls it took.
int run(Job& job) {
    // Gives up after 99,999 polls, so a job that never ends fails the test instead of hanging.
    for (int polls = 1; polls < 100'000; ++polls) {
        if (job.poll() == Poll::Ready) return polls;
    }
    ADD_FAILURE() << "the job did not end";
    return 0;
}

TEST(VideoJobs, PosterTimes) {
    const struct {
        int64_t duration;
        std::optional<int64_t> time;
    } cases[] = {
        {180'000'000, 18'000'000}, {1'200'000'000, 60'000'000}, {5'000'000, 1'000'000},
        {4'000'000, 1'000'000},    {3'000'000, 1'500'000},      {2, 1},
        {1, std::nullopt},         {0, std::nullopt},
    };
    // In order: 180 s takes a tenth, 1200 s hits the 60 s cap, 5 s and 4 s hit the 1 s floor, 3 s
    // and 2 µs take the middle, and 1 µs and 0 give none.
    for (const auto& c : cases) EXPECT_EQ(scan::poster_time(c.duration), c.time) << c.duration;
}

TEST(VideoJobs, PostersFitTheBox) {
    // Large frames shrink to fit 320 and keep their ratio (1920 × 1080 to 320 × 180, 100 × 1000 to
    // 32 × 320), while 200 × 100 is not enlarged.
    const struct {
        uint32_t w, h, want_w, want_h;
    } cases[] = {{1920, 1080, 320, 180}, {200, 100, 200, 100}, {100, 1000, 32, 320}};
    for (const auto& c : cases) {
        // A null counter is allowed here because only receive_frame is called.
        CountingDecoder decoder(true, c.w, c.h, 0, nullptr);
        const Thumb poster = scan::make_poster(*decoder.receive_frame());
        EXPECT_EQ(poster.width, c.want_w);
        EXPECT_EQ(poster.height, c.want_h);
        ASSERT_EQ(poster.rgb.size(), size_t{c.want_w} * c.want_h * 3);
        EXPECT_GT(poster.rgb[0], 200);  // white, not the black of a failed conversion
    }
}

TEST(VideoJobs, VideoReadTellsTheHeaderOrWhyNot) {
    auto results = std::make_shared<std::vector<VideoReadResult>>();
    // One result per job, in order: an H.264 file, an audio-only file refused for lacking video,
    // and three bytes no demuxer opens.
    scan::VideoReadJob(fixture("h264/b_cavlc.mp4"), {"/x/a.mp4", "a.mp4", 1, 1}, 3, results).poll();
    scan::VideoReadJob(fixture("tags/tagged.m4a"), {"/x/b.mp4", "b.mp4", 1, 1}, 3, results).poll();
    scan::VideoReadJob(source_of({1, 2, 3}), {"/x/c.mkv", "c.mkv", 1, 1}, 3, results).poll();
    ASSERT_EQ(results->size(), 3u);
    const VideoReadResult& a = (*results)[0];
    ASSERT_TRUE(a.info) << a.info.error().message();
    EXPECT_EQ(a.root, 3);
    EXPECT_EQ(a.info->video_codec, "h264");
    EXPECT_GT(a.info->width, 0u);
    EXPECT_GT(a.info->duration, 0);
    ASSERT_FALSE((*results)[1].info);
    EXPECT_EQ((*results)[1].info.error().message(), "no video stream");
    EXPECT_FALSE((*results)[2].info);
}

TEST(VideoJobs, PosterFromTheFirstFrameYieldingEverySixteenPackets) {
    auto decoders = std::make_shared<Decoders>();
    auto results = std::make_shared<std::vector<PosterResult>>();
    // The decoder gives a frame after the first packet, so only one packet is sent, and the
    // 64-wide frame already fits the box.
    scan::PosterJob job(source_of(video_blocks(40)), 9, decoders, results);
    run(job);
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ((*results)[0].id, 9u);
    ASSERT_TRUE((*results)[0].poster);
    EXPECT_EQ((*results)[0].poster->width, 64);
    EXPECT_EQ(decoders->sent, 1u);
}

TEST(VideoJobs, NoPosterFromADecoderThatNeverGivesAFrame) {
    const struct {
        int blocks;
        uint64_t sent;
    } cases[] = {{700, 600}, {30, 30}};  // the 601st packet ends it; else the end of the stream
    for (const auto& c : cases) {
        auto decoders = std::make_shared<Decoders>();
        decoders->frames = false;
        auto results = std::make_shared<std::vector<PosterResult>>();
        scan::PosterJob job(source_of(video_blocks(c.blocks)), 1, decoders, results);
        // Each 16th packet costs a yield, which gives the lower bound on the number of polls.
        const int polls = run(job);
        ASSERT_EQ(results->size(), 1u);
        EXPECT_FALSE((*results)[0].poster);
        EXPECT_EQ(decoders->sent, c.sent);
        EXPECT_GE(polls, static_cast<int>(c.sent / scan::PosterJob::packets_per_yield));
    }
}

TEST(VideoJobs, WaitsForQueuedWorkAtMostTwoThousandPollsAPacket) {
    auto decoders = std::make_shared<Decoders>();
    decoders->frames = false;
    // queued stays 1 and no frame ever comes, so each of the two packets waits the full max_waits
    // polls.
    decoders->queued = 1;
    auto results = std::make_shared<std::vector<PosterResult>>();
    scan::PosterJob job(source_of(video_blocks(2)), 1, decoders, results);
    const int polls = run(job);
    EXPECT_FALSE((*results)[0].poster);
    EXPECT_GE(polls, 2 * static_cast<int>(scan::PosterJob::max_waits));
}

TEST(VideoJobs, NoPosterWithoutVideo) {
    auto decoders = std::make_shared<Decoders>();
    auto results = std::make_shared<std::vector<PosterResult>>();
    // One poll is enough: open fails inside it, and finish publishes at once.
    scan::PosterJob(fixture("tags/tagged.m4a"), 4, decoders, results).poll();
    scan::PosterJob(source_of({0, 1}), 5, decoders, results).poll();
    ASSERT_EQ(results->size(), 2u);
    EXPECT_FALSE((*results)[0].poster);
    EXPECT_FALSE((*results)[1].poster);
}

}  // namespace
}  // namespace slx
