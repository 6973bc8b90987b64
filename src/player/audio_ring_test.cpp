/*
 * Single-threaded tests of AudioRing through test::MemoryOutput. They cover pushing before any
 * open, one second of capacity and whole-frame acceptance, wrap-around order, discarding on
 * reopen, the clock-adjusted buffered count and volume clamping. Each test opens its own output,
 * so no test depends on another.
 */
#include "player/audio_ring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "testing/memory_output.hpp"

namespace slx {
namespace {

// Gives n consecutive values starting at `from`, so any reordering or loss shows up in a
// comparison.
std::vector<float> counting(size_t n, float from = 0.0f) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

TEST(AudioRing, BeforeAnyOpenTakesNothing) {
    test::MemoryOutput out;
    EXPECT_EQ(AudioRing::push(out, counting(10)), 0u);
    EXPECT_EQ(AudioRing::buffered(out), 0u);
    EXPECT_EQ(out.frames_written(), 0u);
}

TEST(AudioRing, HoldsOneSecondAndAcceptsWholeFrames) {
    test::MemoryOutput out;
    EXPECT_EQ(out.open(48'000, 2), (OutputFormat{48'000, 2}));
    // Stereo at 48 kHz holds 96,000 samples. Of 120,000 offered (60,000 frames), 48,000 frames
    // fit, and the full ring then rejects further frames.
    EXPECT_EQ(AudioRing::push(out, counting(120'000)), 48'000u);
    EXPECT_EQ(AudioRing::push(out, counting(2)), 0u);
    EXPECT_EQ(AudioRing::buffered(out), 48'000u);
    out.ring()->clear();
    EXPECT_EQ(AudioRing::buffered(out), 0u);
    std::vector<float> dst(8);
    EXPECT_EQ(out.ring()->pull(dst), 0u);
    // Five samples hold two whole stereo frames; the odd sample is dropped. frames_written counts
    // across clear and reaches 48,002.
    EXPECT_EQ(AudioRing::push(out, counting(5)), 2u);
    EXPECT_EQ(out.ring()->queued_samples(), 4u);
    EXPECT_EQ(out.frames_written(), 48'002u);
}

TEST(AudioRing, WrapsAroundInWriteOrder) {
    test::MemoryOutput out;
    out.open(1'000, 1);
    ASSERT_EQ(AudioRing::push(out, counting(1'000)), 1'000u);
    std::vector<float> half(500);
    ASSERT_EQ(out.ring()->pull(half), 500u);
    EXPECT_EQ(half, counting(500));
    // At 1,000 Hz mono the capacity is 1,000. This push lands in slots 0..499 after the wrap, and
    // the reader still gets 500..1,499 in write order.
    ASSERT_EQ(AudioRing::push(out, counting(500, 1'000)), 500u);
    std::vector<float> rest(1'000);
    ASSERT_EQ(out.ring()->pull(rest), 1'000u);
    EXPECT_EQ(rest, counting(1'000, 500));
}

TEST(AudioRing, OpenDiscardsQueuedSoundAndKeepsPlayedCount) {
    test::MemoryOutput out;
    out.open(1'000, 2);
    out.set_paused(false);
    AudioRing::push(out, counting(400));
    // At 1 kHz stereo, 400 samples are 200 frames. Once 100 ms has passed, 100 frames are played
    // and 100 remain. Reopening then empties the ring and zeroes frames_written but keeps
    // frames_played.
    out.set_now(100'000);  // 100 frames played
    out.tick();
    EXPECT_EQ(out.ring()->frames_played.load(), 100u);
    EXPECT_EQ(AudioRing::buffered(out), 100u);
    out.open(1'000, 2);
    EXPECT_EQ(AudioRing::buffered(out), 0u);
    EXPECT_EQ(out.ring()->frames_played.load(), 100u);
    EXPECT_EQ(out.frames_written(), 0u);
}

TEST(AudioRing, BufferedCountsWhatTheClockHasNotTakenAndStandsStillWhilePaused) {
    test::MemoryOutput out;
    out.open(1'000, 1);
    AudioRing::push(out, counting(500));
    out.set_now(200'000);
    // While paused, the 200 ms that passed counts for nothing. After the unpause, the test expects
    // 100 ms to leave 400 of the 500 frames. At 900,000 µs more is due than is held, so the count
    // stops at 0.
    EXPECT_EQ(AudioRing::buffered(out), 500u);  // paused since creation
    out.set_paused(false);
    out.set_now(300'000);
    EXPECT_EQ(AudioRing::buffered(out), 400u);
    out.set_now(900'000);
    EXPECT_EQ(AudioRing::buffered(out), 0u);
    out.tick();
    EXPECT_EQ(out.played, counting(500));
}

TEST(AudioRing, VolumeIgnoresValuesThatAreNotFiniteAndClamps) {
    AudioRing ring;
    struct Case {
        float in;
        float expected;
    };
    // NaN leaves the 0.5 from the case before it. Infinity is not finite and is ignored, so the
    // 1.0 left by the 2.0 case remains.
    const Case cases[] = {{0.5f, 0.5f}, {NAN, 0.5f}, {2.0f, 1.0f}, {INFINITY, 1.0f}, {-1.0f, 0.0f}};
    for (const Case& c : cases) {
        ring.set_volume(c.in);
        EXPECT_EQ(ring.volume(), c.expected) << c.in;
    }
}

}  // namespace
}  // namespace slx
