/*
 * Drives play_tracker::step over a one-track library. Listening advances the frame clock and the
 * position in fixed steps and calls step on each step. The memory store's log shows each write the
 * tracker causes. The cases cover the 30 s and half-length thresholds, pauses, the 2 s stall cap
 * and repeat-one passes. They also cover paused history, seeking near the end, items outside the
 * library and a failed write.
 */
#include "app/play_tracker.hpp"

#include <gtest/gtest.h>

#include "testing/library_tracks.hpp"
#include "testing/memory_item_store.hpp"

namespace slx {
namespace {

constexpr int64_t us_per_second = 1'000'000;

// A library track of `secs` seconds playing in a queue entry, one frame a
// fixed step apart.
struct Listening {
    // Library item 5 with the given duration, played from queue entry 1, so the tracked item is
    // {1, 5}.
    explicit Listening(int64_t secs)
        : library(test::library_with({{.id = 5, .path = "a/b.mp3", .duration = secs * us_per_second}})) {
        frame.current = TrackedItem{1, 5};
        frame.state = PlaybackState::Playing;
        frame.duration = secs * us_per_second;
        // A fixed wall clock, which the tests read back as played_at.
        frame.wall_secs = 1'700'000'000;
    }

    // Frames of `step_us` for `total_us`, the position moving with them.
    void play(int64_t total_us, int64_t step_us = 100'000) {
        for (int64_t t = 0; t < total_us; t += step_us) {
            frame.now_us += step_us;
            // The position moves only while playing, as a paused player's would.
            if (frame.state == PlaybackState::Playing) frame.position += step_us;
            play_tracker::step(tracker, frame, library, store);
        }
    }

    Library library;
    test::MemoryItemStore store;
    PlayTracker tracker;
    PlayFrame frame;
};

TEST(PlayTracker, ThirtySecondsCount) {
    Listening twenty_nine(240);
    // That is 290 frames of 0.1 s. The first frame only starts the clock, so 28.9 s are listened,
    // short of 30 s. Clearing the current item then finishes the play without an entry or a write.
    twenty_nine.play(29 * us_per_second);
    twenty_nine.frame.current.reset();
    play_tracker::step(twenty_nine.tracker, twenty_nine.frame, twenty_nine.library, twenty_nine.store);
    EXPECT_TRUE(twenty_nine.library.history.empty());
    EXPECT_TRUE(twenty_nine.store.log.empty());

    Listening thirty_one(240);
    // Listened time reaches 30.0 s on the 301st frame, which records one entry and makes one
    // write.
    thirty_one.play(31 * us_per_second);
    ASSERT_EQ(thirty_one.library.history.size(), 1u);
    EXPECT_EQ(thirty_one.library.history[0].played_at, 1'700'000'000);
    EXPECT_EQ(thirty_one.store.log, std::vector<std::string>{"write library/history"});
    // Skipping to another entry finishes the play with its listened time.
    thirty_one.frame.current = TrackedItem{2, 5};
    play_tracker::step(thirty_one.tracker, thirty_one.frame, thirty_one.library, thirty_one.store);
    // 310 frames give 30.9 s, since the first frame adds nothing. The switching frame has no clock
    // advance, so finish flushes exactly 30.9 s.
    EXPECT_EQ(thirty_one.library.history[0].listened_ms, 30'900u);
    EXPECT_FALSE(thirty_one.library.history[0].completed);
}

TEST(PlayTracker, HalfOfAShortTrack) {
    Listening l(40);
    l.play(20 * us_per_second);  // 19.9 s: the first frame only starts the count
    EXPECT_TRUE(l.library.history.empty());
    // One more frame brings listened time to 20.0 s, half of 40 s, so the play counts.
    l.play(100'000);
    EXPECT_EQ(l.library.history.size(), 1u);
}

TEST(PlayTracker, PausesAndStallsDoNotCount) {
    Listening l(240);
    l.play(20 * us_per_second);
    l.frame.state = PlaybackState::Paused;
    l.play(60 * us_per_second);
    l.frame.state = PlaybackState::Playing;
    l.play(us_per_second);
    // A stalled frame adds at most 2 s.
    l.frame.now_us += 60 * us_per_second;
    play_tracker::step(l.tracker, l.frame, l.library, l.store);
    // The first 20 s give 19.9 s. The pause adds nothing and drops the clock. The 1 s of resumed
    // play adds 0.9 s, because its first frame restarts the clock. The stalled frame is capped at
    // 2 s, giving 22.8 s in total.
    EXPECT_EQ(l.tracker.listened, 22'800'000);
    EXPECT_TRUE(l.library.history.empty());
}

TEST(PlayTracker, RepeatOneGivesAnEntryAPass) {
    Listening l(40);
    // The position reaches 40 s, within the end margin, so the first pass is finished.
    l.play(40 * us_per_second);
    ASSERT_EQ(l.library.history.size(), 1u);
    EXPECT_TRUE(l.tracker.finished);
    // On the next frame the position is 0.1 s after a last position of 40 s, which is a restart.
    // The new pass then counts at 20.0 s of its 20.9 s.
    l.frame.position = 0;
    l.play(21 * us_per_second);
    ASSERT_EQ(l.library.history.size(), 2u);
    EXPECT_TRUE(l.library.history[0].completed);
    EXPECT_FALSE(l.library.history[1].completed);
}

TEST(PlayTracker, HistoryPausedStopsNewEntriesOnly) {
    Listening paused(240);
    paused.frame.history_paused = true;
    // With history paused, no entry is created, even after 60 s.
    paused.play(60 * us_per_second);
    EXPECT_TRUE(paused.library.history.empty());

    Listening counted(240);
    counted.play(31 * us_per_second);
    counted.frame.history_paused = true;
    counted.play(15 * us_per_second);
    // The entry was made at 30.0 s. Updates come when 15 s more have been listened, so the last
    // one is at 45.0 s. The final 0.9 s waits for the next update.
    EXPECT_EQ(counted.library.history[0].listened_ms, 45'000u);  // updated every 15 s
}

TEST(PlayTracker, SeekingNearTheEndFinishes) {
    Listening l(240);
    l.play(31 * us_per_second);
    // 239 s of 240 s is inside the 1.5 s margin. A finished play updates its entry at once, even
    // while paused.
    l.frame.position = 239 * us_per_second;
    l.frame.state = PlaybackState::Paused;
    play_tracker::step(l.tracker, l.frame, l.library, l.store);
    EXPECT_TRUE(l.library.history[0].completed);
}

TEST(PlayTracker, OutsideTheLibraryNothing) {
    Listening l(240);
    // Library id 99 is not in the library, so no history entry appears.
    l.frame.current = TrackedItem{1, 99};
    l.play(60 * us_per_second);
    EXPECT_TRUE(l.library.history.empty());
    // With no current item nothing is tracked.
    l.frame.current.reset();
    l.play(60 * us_per_second);
    EXPECT_TRUE(l.library.history.empty());
}

TEST(PlayTracker, AFailedWriteIsRetriedLater) {
    Listening l(240);
    // The history write is made to fail; its first attempt still appears in the log.
    l.store.failing_keys.insert("library/history");
    l.play(31 * us_per_second);
    EXPECT_EQ(l.store.log.size(), 1u);
    // Over the next 4 s of frames the log gains nothing, so the write is not retried on every
    // frame.
    l.play(4 * us_per_second);
    EXPECT_EQ(l.store.log.size(), 1u);  // not a write a frame
    l.store.failing_keys.clear();
    // Once the store accepts writes again, the history is written within 2 s and is no longer
    // dirty.
    l.play(2 * us_per_second);
    EXPECT_EQ(l.store.log.size(), 2u);
    EXPECT_FALSE(l.library.history_dirty);
    EXPECT_TRUE(l.store.items.contains("library/history"));
}

}  // namespace
}  // namespace slx
