/*
 * Tests the audio and video decode jobs by calling poll by hand against a shared session state and
 * the TestDecoders factory. DecodeHarness marks the session ready and sets fake_audio_chunks to
 * one chunk of 480 frames per packet, which at the harness's 48 kHz track is 10'000 us of audio.
 * Its helpers add the tracks and queue packets 10 ms apart for audio and 40 ms apart for video.
 * Each test then sets fields such as buffered_us, position, clock_us or the generations and checks
 * the queues, the warnings and the factory's counters.
 */
#include "player/session_decode.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/session_support.hpp"

namespace slx {
namespace {

struct DecodeHarness {
    // Ready is set here so the jobs start at once; the wait for it is tested on its own.
    DecodeHarness() {
        shared->ready = true;
        factory->fake_audio_chunks = std::vector<size_t>{480};
    }
    void with_audio() {
        shared->audio_track = TrackInfo::new_audio("flac", {}, 48'000, 2, std::nullopt);
        shared->audio_track->id = 1;
    }
    void with_video() {
        TrackInfo video;
        video.kind = TrackKind::Video;
        video.codec = "vp9";
        video.id = 2;
        shared->video_track = video;
    }
    // Every packet gets the same trim_end and a one-byte payload; tests replace the payload with
    // 0xEE to make a packet fail.
    void queue_audio(size_t n, int64_t trim_end = 0) {
        for (size_t i = 0; i < n; ++i) {
            Packet p;
            p.data = {1};
            p.pts = static_cast<int64_t>(i) * 10'000;
            p.trim_end = trim_end;
            p.track_id = 1;
            shared->audio_packets.push_back(p);
        }
    }
    // keys holds the indices of the key frames, and by default only the first packet is one; tests
    // pass first_byte 0xEE for packets that fail and 0xFF for ones that are unsupported.
    void queue_video(size_t n, uint8_t first_byte = 1, std::vector<size_t> keys = {0}) {
        for (size_t i = 0; i < n; ++i) {
            Packet p;
            p.data = {first_byte};
            p.pts = static_cast<int64_t>(i) * 40'000;
            p.track_id = 2;
            p.key_frame = std::ranges::find(keys, i) != keys.end();
            shared->video_packets.push_back(p);
        }
    }
    std::shared_ptr<SessionShared> shared = std::make_shared<SessionShared>();
    std::shared_ptr<test::TestDecoders> factory = std::make_shared<test::TestDecoders>();
};

// With ready false both jobs wait; once ready, with no tracks, both finish with their done flags
// set and no warning.
TEST(DecodeJobs, WaitForReadyAndFinishQuietlyWithoutATrack) {
    DecodeHarness f;
    f.shared->ready = false;
    AudioDecodeJob audio(f.shared, f.factory);
    VideoDecodeJob video(f.shared, f.factory);
    EXPECT_EQ(audio.poll(), Poll::Pending);
    EXPECT_EQ(video.poll(), Poll::Pending);
    f.shared->ready = true;
    EXPECT_EQ(audio.poll(), Poll::Ready);
    EXPECT_EQ(video.poll(), Poll::Ready);
    EXPECT_TRUE(f.shared->audio_done);
    EXPECT_TRUE(f.shared->video_done);
    EXPECT_TRUE(f.shared->audio_job_finished);
    EXPECT_TRUE(f.shared->warnings.empty());
}

// Each case refuses one codec in the factory: only that job finishes, only its track is cleared,
// and one warning names the codec and the factory's error.
TEST(DecodeJobs, AFactoryFailureDisablesOnlyItsStream) {
    struct Case {
        bool audio_fails;
        const char* warning;
    };
    for (const Case c : {Case{true, "audio disabled (flac): unsupported: no decoder for flac"},
                         Case{false, "video disabled (vp9): unsupported: no decoder for vp9"}}) {
        DecodeHarness f;
        f.with_audio();
        f.with_video();
        (c.audio_fails ? f.factory->refused_audio : f.factory->refused_video) = {c.audio_fails ? "flac" : "vp9"};
        AudioDecodeJob audio(f.shared, f.factory);
        VideoDecodeJob video(f.shared, f.factory);
        EXPECT_EQ(audio.poll(), c.audio_fails ? Poll::Ready : Poll::Pending);
        EXPECT_EQ(video.poll(), c.audio_fails ? Poll::Pending : Poll::Ready);
        EXPECT_EQ(f.shared->warnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(f.shared->audio_track.has_value(), !c.audio_fails);
        EXPECT_EQ(f.shared->video_track.has_value(), c.audio_fails);
    }
}

// Above 799'999 no packet is taken. At exactly 799'999 one packet is decoded and adds 480 frames
// at 48 kHz, which is 10'000 us; that makes 809'999, which is above the bound, so the second
// packet stays queued.
TEST(AudioDecodeJob, StopsAboveEightHundredMillisecondsBuffered) {
    DecodeHarness f;
    f.with_audio();
    f.queue_audio(3);
    AudioDecodeJob job(f.shared, f.factory);
    f.shared->buffered_us = 800'000;
    job.poll();
    EXPECT_EQ(f.shared->audio_packets.size(), 3u);
    f.shared->buffered_us = 799'999;
    job.poll();
    EXPECT_EQ(f.shared->audio_packets.size(), 2u);
    EXPECT_EQ(f.shared->buffered_us, 809'999);
    EXPECT_EQ(f.shared->pcm.size(), 1u);
}

// With 21 packets, the first poll takes 16, the limit, and progress counts packets rather than
// chunks. The second poll takes the last 5, one of which fails without a warning, so there are 20
// chunks; it then finds the queue empty with the demuxer done and sets audio_done.
TEST(AudioDecodeJob, DecodesSixteenPacketsAPollAndEndsWithTheStream) {
    DecodeHarness f;
    f.with_audio();
    f.queue_audio(20);
    f.queue_audio(1);
    f.shared->audio_packets.back().data = {0xEE};  // fails quietly
    AudioDecodeJob job(f.shared, f.factory);
    job.poll();
    EXPECT_EQ(f.shared->pcm.size(), 16u);
    EXPECT_EQ(f.shared->progress, 16u);
    // Reset so that the buffer bound plays no part in the second poll.
    f.shared->buffered_us = 0;
    f.shared->demux_done = true;
    job.poll();
    EXPECT_EQ(f.shared->pcm.size(), 20u);
    EXPECT_TRUE(f.shared->audio_done);
    EXPECT_TRUE(f.shared->warnings.empty());
}

TEST(AudioDecodeJob, TrimsTheEndFromTheLastChunkBackwards) {
    struct Case {
        std::vector<size_t> chunks;
        int64_t trim_us;
        std::vector<size_t> expected;
    };
    // Each case gives the fake chunk sizes for one packet, its trim_end and the frame counts left.
    // 10'000 us is 480 frames, so 1'000 keeps 520 and 1'000 plus 300 keeps 820; 400 plus 80 is
    // exactly 480, so both go; INT64_MAX must not overflow.
    const Case cases[] = {
        {{1'000}, 10'000, {520}}, {{1'000, 300}, 10'000, {820}}, {{400, 80}, 10'000, {}},
        {{1'000}, 0, {1'000}},    {{1'000}, INT64_MAX, {}},      {{1'000}, 10, {1'000}},  // 0.48 frames rounds to none
        {{1'000}, 11, {999}},
    };
    for (const Case& c : cases) {
        DecodeHarness f;
        f.factory->fake_audio_chunks = c.chunks;
        f.with_audio();
        f.queue_audio(1, c.trim_us);
        AudioDecodeJob job(f.shared, f.factory);
        job.poll();
        std::vector<size_t> frames;
        for (const AudioChunk& chunk : f.shared->pcm) frames.push_back(chunk.frames());
        EXPECT_EQ(frames, c.expected) << c.trim_us;
    }
}

// The first poll builds the decoder with no packets queued. A seek followed by five packets resets
// it once, not once per packet. A new audio generation builds a second decoder without a reset,
// and a new generation with no track ends the job.
TEST(AudioDecodeJob, ResetsOncePerSeekAndRebuildsForANewTrack) {
    DecodeHarness f;
    f.with_audio();
    AudioDecodeJob job(f.shared, f.factory);
    job.poll();
    f.shared->seek_generation += 1;
    f.queue_audio(5);
    job.poll();
    EXPECT_EQ(f.factory->counts->audio_resets, 1);
    EXPECT_EQ(f.factory->counts->audio_made, 1);
    f.shared->audio_generation += 1;
    f.queue_audio(1);
    job.poll();
    EXPECT_EQ(f.factory->counts->audio_made, 2);
    EXPECT_EQ(f.factory->counts->audio_resets, 1);
    f.shared->audio_generation += 1;
    f.shared->audio_track.reset();
    EXPECT_EQ(job.poll(), Poll::Ready);
}

// With 96 packets, key frames at 0, 50 and 80, the front at pts 0 and the clock at 1.6 s, the
// backlog is late. The skip keeps the 16 packets from index 80, clears the waiting pictures and
// resets the decoder once. With 95 packets nothing changes, and the second picture's pts of 1 s
// lets that case show both pictures untouched.
TEST(VideoDecodeJob, SkipsALateBacklogToItsNewestKeyFrame) {
    for (const size_t queued : {95u, 96u}) {
        DecodeHarness f;
        f.with_video();
        f.queue_video(queued, 1, {0, 50, 80});
        f.shared->frames.resize(2);
        f.shared->frames[1].pts = 1'000'000;
        f.shared->clock_us = 1'600'000;
        VideoDecodeJob job(f.shared, f.factory);
        job.poll();
        if (queued == 95) {
            EXPECT_EQ(f.shared->video_packets.size(), 95u);
            EXPECT_EQ(f.shared->frames.size(), 2u);
        } else {
            EXPECT_EQ(f.shared->video_packets.size(), 16u);
            EXPECT_EQ(f.shared->video_packets.front().pts, 80 * 40'000);
            EXPECT_TRUE(f.shared->frames.empty());
            EXPECT_EQ(f.factory->counts->video_resets, 1);
        }
    }
}

// Packets before the start (an edit's pre-roll at negative times, the key
// frame before a seek target) are late only once the clock is 1.5 s past
// the start itself.
TEST(VideoDecodeJob, PicturesBeforeTheStartAreNotLate) {
    // The due time is the later of the first pts and position. Pre-roll from -1.92 s is due at 0,
    // so only a clock past 1.5 s skips it. A key frame at 10 s before a target at 11.9 s is due at
    // 11.9 s, where its own pts would count as late. A skip to the key frame at index 50 leaves 46
    // packets.
    const struct {
        const char* name;
        int64_t first_pts, position, clock_us;
        bool skipped;
    } cases[] = {
        {"edit pre-roll, clock at the start", -1'920'000, 0, 0, false},
        {"edit pre-roll, clock 1.4 s on", -1'920'000, 0, 1'400'000, false},
        {"edit pre-roll, clock 1.6 s on", -1'920'000, 0, 1'600'000, true},
        {"key frame 1.9 s before a seek target", 10'000'000, 11'900'000, 11'900'000, false},
        {"behind the clock after the start", 0, 0, 1'600'000, true},
    };
    for (const auto& c : cases) {
        DecodeHarness f;
        f.with_video();
        f.queue_video(96, 1, {0, 50});
        // Shifts every pts so the first packet sits at first_pts.
        for (Packet& p : f.shared->video_packets) p.pts += c.first_pts;
        f.shared->position = c.position;
        f.shared->clock_us = c.clock_us;
        VideoDecodeJob job(f.shared, f.factory);
        job.poll();
        EXPECT_EQ(f.shared->video_packets.size(), c.skipped ? 46u : 96u) << c.name;
    }
}

// Without a frame budget nothing is sent. With one, sends stop once six pictures wait, because a
// send needs at most five in flight. Position 85'000 then drops the pictures at 0 and 40'000,
// leaving 80'000 at the front.
TEST(VideoDecodeJob, DropsStaleFramesAndFeedsOnlyWithinBudget) {
    DecodeHarness f;
    f.with_video();
    f.queue_video(10);
    VideoDecodeJob job(f.shared, f.factory);
    job.poll();
    EXPECT_EQ(f.factory->counts->video_sends, 0);  // no frame budget
    f.shared->frame_budget = true;
    for (int i = 0; i < 10; ++i) job.poll();
    // Feeding stops while six frames wait.
    EXPECT_EQ(f.factory->counts->video_sends, 6);
    EXPECT_EQ(f.shared->frames.size(), 6u);
    f.shared->position = 85'000;
    job.poll();
    EXPECT_EQ(f.shared->frames.front().pts, 80'000);
}

// With video_hold at 2, three sends leave one picture and the stream is not done. The fourth poll
// finds no packets with the demuxer done, so it drains; that yields the other two and ends the
// stream, and later polls never drain again.
TEST(VideoDecodeJob, DrainsOnceAndIsDoneOnlyWhenNothingIsLeft) {
    DecodeHarness f;
    f.with_video();
    f.factory->video_hold = 2;
    f.queue_video(3);
    f.shared->frame_budget = true;
    f.shared->demux_done = true;
    VideoDecodeJob job(f.shared, f.factory);
    for (int i = 0; i < 3; ++i) {
        job.poll();
        EXPECT_FALSE(f.shared->video_done);
    }
    EXPECT_EQ(f.shared->frames.size(), 1u);
    job.poll();
    EXPECT_EQ(f.factory->counts->video_drains, 1);
    EXPECT_EQ(f.shared->frames.size(), 3u);
    EXPECT_TRUE(f.shared->video_done);
    for (int i = 0; i < 3; ++i) job.poll();
    EXPECT_EQ(f.factory->counts->video_drains, 1);
}

// The two 0xEE packets each fail with a warning naming their pts, and the job goes on. The 0xFF
// packet is unsupported, so the third poll disables video with the decoder's message, clears the
// track and sets video_done.
TEST(VideoDecodeJob, WarnsPerFailingPacketAndStopsOnUnsupported) {
    DecodeHarness f;
    f.with_video();
    f.queue_video(2, 0xEE);
    f.queue_video(1, 0xFF);
    f.shared->frame_budget = true;
    VideoDecodeJob job(f.shared, f.factory);
    EXPECT_EQ(job.poll(), Poll::Pending);
    EXPECT_EQ(job.poll(), Poll::Pending);
    EXPECT_EQ(job.poll(), Poll::Ready);
    const std::vector<std::string> expected = {"video packet at 0 us failed to decode",
                                               "video packet at 40000 us failed to decode",
                                               "video disabled (vp9): profile 9"};
    EXPECT_EQ(f.shared->warnings, expected);
    EXPECT_FALSE(f.shared->video_track);
    EXPECT_TRUE(f.shared->video_done);
}

}  // namespace
}  // namespace slx
