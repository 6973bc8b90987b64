/*
 * Tests the desktop app's frame pacing. frame_period chooses a period from the app's state, and
 * frame_demand works out whether a library scan is under way. The Cadence fixture drives the idle
 * handler with a manual clock shared with the app. It counts a frame whenever last_frame_at moves,
 * and reads the sleep target as an offset from the clock. Cases cover the first frame, deadline
 * sleeps, wakes throttled to 2 ms, period changes when playback starts or stops, the 10 ms
 * paused-session deadline, past sleep targets, closing and the event loop's exit.
 */
#include <gtest/gtest.h>

#include "desktop/desktop_app.hpp"
#include "testing/core_support.hpp"
#include "testing/desktop_parts.hpp"
#include "testing/fake_window.hpp"
#include "testing/manual_clock.hpp"
#include "testing/memory_output.hpp"
#include "testing/temp_folder.hpp"

namespace slx::desktop {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(FramePeriod, ByState) {
    EXPECT_EQ(frame_period({}), milliseconds(16));
    EXPECT_EQ(frame_period({.media_busy = true}), milliseconds(4));
    EXPECT_EQ(frame_period({.scanning = true}), milliseconds(8));
    // Busy media takes the shortest period even while scanning.
    EXPECT_EQ(frame_period({.media_busy = true, .scanning = true}), milliseconds(4));
}

TEST(FrameDemand, ScanningWhileAFolderWaitsOrIsScanned) {
    App app(nullptr, false);
    EXPECT_FALSE(frame_demand(app).scanning);
    // A walked folder that is still waiting counts as scanning, and so does a scan in its Pictures
    // phase.
    app.library_work.walked.emplace_back();
    EXPECT_TRUE(frame_demand(app).scanning);
    app.library_work.walked.clear();
    app.library_work.scan.phase = ScanPhase::Pictures;
    EXPECT_TRUE(frame_demand(app).scanning);
}

class Cadence : public ::testing::Test {
protected:
    // The manual clock goes into the app's parts, so advance() moves the time the app sees.
    Cadence() : app(CommandLine{}, data.path(), shell, test::parts_with_clock(clock)) {
        app.command_line.no_media_keys = true;
        app.resumed();
    }

    // One idle-handler call; counts the frames it runs (a frame moves last_frame_at).
    void turn() {
        const Instant before = app.pacing().last_frame_at;
        app.about_to_wait();
        if (app.pacing().last_frame_at != before) ++frames_run;
    }
    uint64_t frames() const { return frames_run; }
    void advance(microseconds by) { clock->advance(by); }
    // The sleep target as an offset from now.
    microseconds sleep_ahead() const {
        return std::chrono::duration_cast<microseconds>(app.pacing().sleep_until - clock->now());
    }

    test::TempFolder data;
    test::FakeShell shell;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    DesktopApp app;
    uint64_t frames_run = 0;
};

TEST_F(Cadence, FirstFrameAtOnceThenByDeadline) {
    turn();
    EXPECT_EQ(frames(), 1u);
    EXPECT_FALSE(app.pacing().wake);
    EXPECT_EQ(app.pacing().next_frame_at, clock->now() + milliseconds(16));
    EXPECT_EQ(sleep_ahead(), milliseconds(16));

    advance(milliseconds(15));
    turn();
    EXPECT_EQ(frames(), 1u);
    // The sleep target tracks the remaining 1 ms to the deadline, and no frame runs early.
    EXPECT_EQ(sleep_ahead(), milliseconds(1));  // the deadline, not a whole period

    advance(milliseconds(1));
    turn();
    EXPECT_EQ(frames(), 2u);
}

TEST_F(Cadence, WakeRunsAFrameButNotWithinTwoMilliseconds) {
    turn();
    const struct {
        int64_t after_us;  // since the last frame began
        bool runs;
    } steps[] = {{1000, false}, {1999, false}, {2000, true}, {1500, false}, {2000, true}};
    auto last = clock->now();
    for (const auto& step : steps) {
        const uint64_t before = frames();
        // Moves the clock just far enough that after_us has passed since the last frame began.
        clock->advance(microseconds(step.after_us) - std::chrono::duration_cast<microseconds>(clock->now() - last));
        app.pacing().wake = true;
        turn();
        EXPECT_EQ(frames() - before, step.runs ? 1u : 0u) << step.after_us;
        // A refused wake stays pending; a frame that runs clears it.
        EXPECT_EQ(app.pacing().wake, !step.runs) << step.after_us;
        if (step.runs) last = clock->now();
        EXPECT_GE(sleep_ahead(), microseconds(0));
        EXPECT_LE(sleep_ahead(), milliseconds(16));
    }
}

TEST_F(Cadence, PeriodFollowsTheStateAfterTheFrame) {
    // An in-memory audio output lets the WAV file open and play without a device.
    app.host.audio = std::make_unique<test::MemoryOutput>();
    turn();
    EXPECT_EQ(app.pacing().next_frame_at, clock->now() + milliseconds(16));  // idle
    app.open_paths({test::testdata("wav/sine-s16.wav")}, false);
    advance(milliseconds(4));
    turn();
    EXPECT_EQ(frames(), 2u);
    // Once a file is opening or playing, the period drops to 4 ms.
    EXPECT_EQ(app.pacing().next_frame_at, clock->now() + milliseconds(4));  // opening or playing
    EXPECT_EQ(sleep_ahead(), milliseconds(4));
    // A deadline further off than the period is not waited for in full.
    app.pacing().next_frame_at = clock->now() + milliseconds(16);
    turn();
    EXPECT_EQ(sleep_ahead(), milliseconds(4));
    app.app.playback().session.reset();
    advance(milliseconds(4));
    app.pacing().wake = true;
    // With the session gone, the woken frame runs and sets the idle 16 ms deadline again.
    turn();
    EXPECT_EQ(frames(), 3u);
    EXPECT_EQ(app.pacing().next_frame_at, clock->now() + milliseconds(16));
}

TEST_F(Cadence, APausedSessionsWakeUpComesBeforeTheIdlePeriod) {
    // While a session exists its frame step asks for a frame within 10 ms
    // (a subtitle change may be due); paused, the period alone is 16 ms.
    app.host.audio = std::make_unique<test::MemoryOutput>();
    turn();
    app.open_paths({test::testdata("wav/sine-s16.wav")}, false);
    app.app.playback().session->pause(app.host.now_us());
    advance(milliseconds(16));
    turn();
    ASSERT_EQ(app.app.now_playing.state, PlaybackState::Paused);
    // The session's 10 ms request is sooner than the 16 ms period, so it sets the deadline.
    EXPECT_EQ(app.pacing().next_frame_at, clock->now() + milliseconds(10));
    EXPECT_EQ(sleep_ahead(), milliseconds(10));
    // Without a session the deadline is the period's again.
    app.app.playback().session.reset();
    advance(milliseconds(10));
    turn();
    EXPECT_EQ(app.pacing().next_frame_at, clock->now() + milliseconds(16));
}

TEST_F(Cadence, SleepTargetNeverInThePast) {
    turn();
    // A frame start that lies ahead of the clock runs no frame and never spins.
    app.pacing().last_frame_at = clock->now() + std::chrono::seconds(5);
    app.pacing().next_frame_at = clock->now() - std::chrono::seconds(5);
    turn();
    EXPECT_EQ(frames(), 1u);
    EXPECT_EQ(sleep_ahead(), microseconds(0));
}

TEST_F(Cadence, NothingAfterClosing) {
    // After on_close, neither a pending wake nor a full second passing runs a frame.
    app.on_close();
    app.pacing().wake = true;
    advance(std::chrono::seconds(1));
    turn();
    EXPECT_EQ(frames(), 0u);
}

TEST_F(Cadence, LoopEndsOnClose) {
    SDL_Event close{};
    close.type = SDL_QUIT;
    // The fake shell delivers one SDL_QUIT, so run_loop must return with the app closed and exit
    // status 0.
    shell.events.push_back(close);
    run_loop(app, shell);
    EXPECT_TRUE(app.run_state().closed);
    EXPECT_EQ(app.run_state().exit_status, 0);
}

}  // namespace
}  // namespace slx::desktop
