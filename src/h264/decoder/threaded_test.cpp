// The decoder with its frame sink and slice executor: the same pictures as
// inline, resets in the middle of work, and teardown with work in flight.
// Small enough to run under ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <random>

#include "h264/decoder/decoder.hpp"
#include "testing/fake_pool.hpp"
#include "testing/support.hpp"
#include "testing/threads.hpp"
#include "testing/video_fixture.hpp"

namespace slx::h264 {
namespace {

std::unique_ptr<VideoDecoder> threaded(const TrackInfo& track, size_t slice_threads) {
    auto made = new_decoder(track, slice_threads);
    EXPECT_TRUE(made);
    return made ? std::move(*made) : nullptr;
}

TEST(ThreadedDecoder, MatchesTheReferencesWithAnyNumberOfSliceThreads) {
    for (const char* name : {"h264/b_pyramid.mp4", "h264/high_open_gop.mp4"}) {
        const auto video = test::read_video_packets(test::testdata(name));
        const auto reference = test::read_frame_hashes(test::testdata(std::string(name) + ".frames.csv"));
        for (size_t slice_threads : {1, 2, 4}) {
            auto decoder = threaded(video.track, slice_threads);
            ASSERT_TRUE(decoder);
            const auto got = test::decode_all(*decoder, video.packets);
            EXPECT_TRUE(got.errors.empty()) << name;
            EXPECT_EQ(test::frame_md5s(got.frames), reference) << name << " with " << slice_threads << " slice threads";
            EXPECT_EQ(decoder->queued(), 0u);
        }
    }
}

// After each reset the decoder starts again from the next key frame; what
// comes out after the last reset is the reference from that key frame on.
TEST(ThreadedDecoder, HundredResetsMidStream) {
    const auto video = test::read_video_packets(test::testdata("h264/b_pyramid.mp4"));
    auto decoder = threaded(video.track, 2);
    ASSERT_TRUE(decoder);
    std::mt19937 random(39);
    for (int round = 0; round < 100; ++round) {
        const size_t cut = random() % video.packets.size();
        for (size_t i = 0; i < cut; ++i) (void)decoder->send_packet(video.packets[i]);
        decoder->reset();
        EXPECT_EQ(decoder->queued(), 0u);
        EXPECT_FALSE(decoder->receive_frame());
    }
    const auto got = test::decode_all(*decoder, video.packets);
    const auto reference = test::read_frame_hashes(test::testdata("h264/b_pyramid.mp4.frames.csv"));
    EXPECT_EQ(test::frame_md5s(got.frames), reference);
}

TEST(ThreadedDecoder, DestroyedWithWorkInFlightLetsItsThreadsEnd) {
    const auto video = test::read_video_packets(test::testdata("h264/high_open_gop.mp4"));
    const size_t before = test::thread_count();
    for (size_t sent : {size_t{1}, size_t{3}, video.packets.size()}) {
        auto decoder = threaded(video.track, 4);
        ASSERT_TRUE(decoder);
        for (size_t i = 0; i < sent; ++i) (void)decoder->send_packet(video.packets[i]);
        decoder.reset();
    }
    // Threads of earlier tests may still be ending, so fewer is fine too.
    EXPECT_LE(test::thread_count_settled(before), before);
}

// A job the executor never ran still publishes, so the engine does not wait
// for it forever and drain returns.
TEST(ThreadedDecoder, DrainOnAStreamCutInsideAPicture) {
    const auto video = test::read_video_packets(test::testdata("h264/b_pyramid.mp4"));
    auto decoder = threaded(video.track, 2);
    ASSERT_TRUE(decoder);
    for (size_t i = 0; i + 1 < video.packets.size(); ++i) (void)decoder->send_packet(video.packets[i]);
    Packet half = video.packets.back();
    half.data.resize(half.data.size() / 2);
    (void)decoder->send_packet(half);
    EXPECT_TRUE(decoder->drain());
    EXPECT_EQ(decoder->queued(), 0u);
}

// Pictures of 1,024 macroblocks are cut into bands once the pool has two
// workers or more; banded or not, the pictures are the same.
TEST(ThreadedDecoder, BandedPicturesMatchUnbanded) {
    static test::FakePool pool(1);
    par::install_pool(pool);
    const auto video = test::read_video_packets(test::testdata("h264/high_banded.mp4"));
    const auto reference = test::read_frame_hashes(test::testdata("h264/high_banded.mp4.frames.csv"));
    for (size_t workers : {1, 2, 3, 8}) {
        pool.set_workers(workers);
        const size_t jobs_before = pool.jobs;
        for (bool on_threads : {false, true}) {
            auto decoder = on_threads ? threaded(video.track, 2) : H264Decoder::create(video.track, {}, {}).value();
            const auto got = test::decode_all(*decoder, video.packets);
            EXPECT_EQ(test::frame_md5s(got.frames), reference) << workers << " workers";
        }
        if (workers >= 2) {
            EXPECT_GT(pool.jobs, jobs_before);
        }
    }
    pool.set_workers(3);
}

}  // namespace
}  // namespace slx::h264
