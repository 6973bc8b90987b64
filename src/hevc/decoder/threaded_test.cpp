// The decoder on its own worker thread, as the decoder factory runs it: the
// same pictures as inline, resets in the middle of work, and teardown with
// packets in flight. Small enough to run under ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <random>

#include "hevc/decoder/decoder.hpp"
#include "par/decoder_proxy.hpp"
#include "testing/support.hpp"
#include "testing/threads.hpp"
#include "testing/video_fixture.hpp"

namespace slx::hevc {
namespace {

std::unique_ptr<VideoDecoder> on_worker(const TrackInfo& track) {
    return par::spawn_decoder_thread([track] { return HevcDecoder::create(track); });
}

TEST(HevcWorkerThread, MatchesTheReferences) {
    for (const char* name : {"hevc/b_pyramid.mp4", "hevc/slices_wpp.mp4"}) {
        const auto video = test::read_video_packets(test::testdata(name));
        const auto reference = test::read_frame_hashes(test::testdata(std::string(name) + ".frames.csv"));
        auto decoder = on_worker(video.track);
        const auto got = test::decode_all(*decoder, video.packets);
        EXPECT_TRUE(got.errors.empty()) << name;
        EXPECT_EQ(test::frame_md5s(got.frames), reference) << name;
        EXPECT_EQ(decoder->queued(), 0u) << name;
    }
}

// After each reset the decoder starts again from the next key frame; what
// comes out after the last reset is the whole reference.
TEST(HevcWorkerThread, ResetsMidStream) {
    const auto video = test::read_video_packets(test::testdata("hevc/b_pyramid.mp4"));
    auto decoder = on_worker(video.track);
    std::mt19937 random(62);
    for (int round = 0; round < 40; ++round) {
        const size_t cut = random() % video.packets.size();
        for (size_t i = 0; i < cut; ++i) (void)decoder->send_packet(video.packets[i]);
        decoder->reset();  // queued behind the packets, which it cancels
    }
    const auto got = test::decode_all(*decoder, video.packets);
    EXPECT_EQ(test::frame_md5s(got.frames), test::read_frame_hashes(test::testdata("hevc/b_pyramid.mp4.frames.csv")));
    EXPECT_EQ(decoder->queued(), 0u);
}

TEST(HevcWorkerThread, DestroyedWithPacketsInFlightLetsItsThreadEnd) {
    const auto video = test::read_video_packets(test::testdata("hevc/slices_wpp.mp4"));
    const size_t before = test::thread_count();
    for (size_t sent : {size_t{1}, size_t{3}, video.packets.size()}) {
        auto decoder = on_worker(video.track);
        for (size_t i = 0; i < sent; ++i) (void)decoder->send_packet(video.packets[i]);
        decoder.reset();
    }
    // Threads of earlier tests may still be ending, so fewer is fine too.
    EXPECT_LE(test::thread_count_settled(before), before);
}

}  // namespace
}  // namespace slx::hevc
