// The frame step over in-memory WAV files, a stepped clock and a memory output.

#include <gtest/gtest.h>

#include <cmath>

#include "player/session.hpp"
#include "player/session_test_impl.hpp"
#include "testing/frame_stepper.hpp"
#include "testing/mkv_builder.hpp"

namespace slx {
namespace {

using test::Stepper;

std::vector<uint8_t> stereo_wav(size_t frames, uint32_t rate = 48'000) {
    return test::pcm16_wav(rate, 2, test::ramp(frames));
}

std::vector<SessionStatus> statuses_until_done(Stepper& st, Session& s) {
    std::vector<SessionStatus> seen;
    st.step_until(s, [&] {
        if (seen.empty() || seen.back() != s.status()) seen.push_back(s.status());
        return s.status() == SessionStatus::Ended || s.status() == SessionStatus::Failed;
    });
    return seen;
}

TEST(FrameStep, PlaysAFileThroughToItsEndWithTheClockAtTheEnd) {
    Stepper st;
    auto s = test::wav_session(stereo_wav(24'000));
    const auto seen = statuses_until_done(st, *s);
    // Ready and buffered within the first frame; it starts in the next.
    EXPECT_EQ(seen, (std::vector{SessionStatus::Loading, SessionStatus::Starting, SessionStatus::Playing,
                                 SessionStatus::Ended}));
    EXPECT_EQ(st.output.played, test::as_float(test::ramp(24'000)));
    EXPECT_GE(s->clock_position(st.now), 500'000);
    EXPECT_LE(s->clock_position(st.now), 510'000);
    EXPECT_FALSE(s->play_wanted);
    st.step(*s);
    EXPECT_TRUE(st.output.ring()->paused.load());
    EXPECT_EQ(st.wake, 10'000);
}

TEST(FrameStep, ALastItemAtAnotherRateComesOutWhole) {
    // 0.5 s at 44.1 kHz is 24,000 frames at 48 kHz; the resampler's last
    // input frames reach the output when nothing follows the item.
    Stepper st;
    auto s = test::wav_session(stereo_wav(22'050, 44'100));
    ASSERT_TRUE(st.step_until(*s, [&] { return s->status() == SessionStatus::Ended; }));
    EXPECT_EQ(st.output.played.size(), 2u * 24'000);
    EXPECT_EQ(st.output.frames_written(), 24'000u);
}

TEST(FrameStep, SoundStartsWithEnoughQueuedToRideOutALongFrame) {
    // A frame that takes 0.4 s right after the start (a stored item written
    // to a slow disk) must not let the output run dry.
    Stepper st;
    auto s = test::wav_session(stereo_wav(3 * 48'000));
    ASSERT_TRUE(st.step_until(
        *s, [&] { return s->clock_running; }, 1'000));
    st.now += 400'000;
    st.output.set_now(st.now);
    EXPECT_GE(st.output.ring()->queued_samples() / 2, st.output.frames_due());
    st.output.tick();
    ASSERT_TRUE(st.step_until(*s, [&] { return s->status() == SessionStatus::Ended; }));
    EXPECT_EQ(st.output.played, test::as_float(test::ramp(3 * 48'000)));
}

TEST(FrameStep, NeverStartsInTheFrameThatOpensTheOutput) {
    // The item shows as starting for a frame at least, so a paused start
    // pauses it before the device hears anything.
    Stepper st;
    auto s = test::wav_session(stereo_wav(3 * 48'000));
    ASSERT_TRUE(st.step_until(
        *s, [&] { return st.output.opens > 0; }, 1'000));
    EXPECT_EQ(s->status(), SessionStatus::Starting);
    s->pause(st.now);
    for (int i = 0; i < 20; ++i) st.step(*s);
    EXPECT_EQ(s->status(), SessionStatus::Paused);
    EXPECT_TRUE(st.output.played.empty());
    EXPECT_EQ(st.output.ring()->frames_played.load(), 0u);
}

TEST(FrameStep, ATextFileFails) {
    Stepper st;
    const std::string text = "just some words\n";
    auto s = test::wav_session(std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(statuses_until_done(st, *s).back(), SessionStatus::Failed);
    ASSERT_TRUE(s->error());
    EXPECT_EQ(s->error()->to_string(), "unsupported: unrecognised container");
}

// Steps until the session plays and then some more frames.
void play_for(Stepper& st, Session& s, int frames) {
    ASSERT_TRUE(st.step_until(s, [&] { return s.status() == SessionStatus::Playing; }));
    for (int i = 0; i < frames; ++i) st.step(s);
}

TEST(FrameStep, PauseHoldsTheClockAndHaltsTheRing) {
    Stepper st;
    auto s = test::wav_session(stereo_wav(96'000));
    play_for(st, *s, 20);
    s->pause(st.now);
    const int64_t held = s->clock_position(st.now);
    st.step(*s);
    EXPECT_TRUE(st.output.ring()->paused.load());
    const size_t played = st.output.played.size();
    for (int i = 0; i < 10; ++i) st.step(*s);
    EXPECT_EQ(st.output.played.size(), played);
    EXPECT_EQ(s->clock_position(st.now), held);
    EXPECT_EQ(s->status(), SessionStatus::Paused);
}

TEST(FrameStep, SeekingWhilePlayingStartsAgainAndWhilePausedStaysPaused) {
    for (const bool playing : {true, false}) {
        Stepper st;
        auto s = test::wav_session(stereo_wav(96'000));
        play_for(st, *s, 5);
        if (!playing) s->pause(st.now);
        s->seek(1'000'000);
        EXPECT_EQ(s->status(), playing ? SessionStatus::Starting : SessionStatus::Paused);
        for (int i = 0; i < 20; ++i) st.step(*s);
        EXPECT_EQ(s->status(), playing ? SessionStatus::Playing : SessionStatus::Paused) << playing;
        if (playing) {
            EXPECT_GE(s->clock_position(st.now), 1'000'000);
        } else {
            EXPECT_EQ(s->clock_position(st.now), 1'000'000);
        }
    }
}

TEST(FrameStep, PlayAfterTheEndStartsAgainFromTheBeginning) {
    Stepper st;
    auto s = test::wav_session(stereo_wav(4'800));
    statuses_until_done(st, *s);
    st.output.played.clear();
    s->play();
    EXPECT_EQ(s->clock_position(st.now), 0);
    EXPECT_EQ(statuses_until_done(st, *s).back(), SessionStatus::Ended);
    EXPECT_EQ(st.output.played, test::as_float(test::ramp(4'800)));
}

TEST(FrameStep, AShortFileStartsOnceDecodingHasEnded) {
    Stepper st;
    auto s = test::wav_session(stereo_wav(1'000));
    const auto seen = statuses_until_done(st, *s);
    EXPECT_EQ(seen.back(), SessionStatus::Ended);
    EXPECT_EQ(st.output.played, test::as_float(test::ramp(1'000)));
}

// A job that always makes progress and counts its polls.
struct BusyJob final : Job {
    std::shared_ptr<SessionShared> shared;
    int* polls;
    Poll poll() override {
        ++*polls;
        ++shared->progress;
        return Poll::Pending;
    }
};

TEST(FrameStep, JobPassesKeepToTheirBudget) {
    struct Case {
        int64_t us_per_read;  // how far host time moves at each read
        bool audio_short;
        int passes;
    };
    const Case cases[] = {
        {0, false, 256},    // time stands still: the pass cap
        {1'000, false, 5},  // 8 ms in reads of 1 ms, two reads a pass
        {1'000, true, 18},  // then 25 ms more from the first pass past it while audio runs short
        {10'000, true, 3},
    };
    for (const Case& c : cases) {
        Session s(test::memory_source({}), std::make_shared<test::TestDecoders>());
        int polls = 0;
        s.jobs = JobList();
        auto job = std::make_unique<BusyJob>();
        job->shared = s.shared;
        job->polls = &polls;
        s.jobs.push(std::move(job));
        if (c.audio_short) s.shared->audio_track = TrackInfo::new_audio("pcm_s16le", {}, 48'000, 2, std::nullopt);
        test::MemoryOutput output;
        Picture picture;
        int64_t wake = 0;
        int64_t t = 0;
        FrameHost host{output, picture, wake, [&] { return t += c.us_per_read; }};
        s.frame_step(host, 0);
        EXPECT_EQ(polls, c.passes) << c.us_per_read << " " << c.audio_short;
        EXPECT_TRUE(s.shared->frame_budget);
    }
}

TEST(FrameStep, TheLimiterHoldsBackOnlyWithEnoughInTheRing) {
    Stepper st;
    auto s = test::wav_session(stereo_wav(96'000));
    s->audio_settings.auto_level = true;
    ASSERT_TRUE(st.step_until(*s, [&] { return s->audio.has_value() && !s->audio->marks.empty(); }));
    ASSERT_TRUE(s->audio->limiter);
    // The first frame found the ring empty: everything went out.
    EXPECT_EQ(s->audio->frames_waiting(), 0u);
    st.step(*s);
    EXPECT_EQ(s->audio->frames_waiting(), s->audio->limiter->lookahead() + 8);
}

TEST(FrameStep, TheClockFollowsWhatIsHeard) {
    struct Case {
        int64_t offset;
        int64_t after;  // the clock less the heard time after one step
    };
    const Case cases[] = {{150'000, 135'000}, {-150'000, -135'000}, {250'000, 0}, {-250'000, 0}};
    for (const Case& c : cases) {
        Stepper st;
        auto s = test::wav_session(stereo_wav(96'000));
        play_for(st, *s, 10);
        const int64_t heard = *s->audio->output_position(st.output);
        s->clock_base = s->clock_position(st.now) + c.offset;
        s->clock_start = st.now;
        const int64_t at = st.now;
        st.step(*s);
        EXPECT_EQ(s->clock_position(at) - heard, c.after) << c.offset;
    }
}

TEST(FrameStep, MediaWithoutAudioStartsOnItsFirstFrameAndRunsOnHostTime) {
    using namespace mkv::build;
    Bytes blocks;
    for (int16_t t = 0; t < 500; t += 100) blocks = cat({blocks, simple_block(1, t, true, filled(8, 1))});
    const Bytes mkv = file(cat({info(), tracks({track(1, 1, "V_VP9")}), cluster(0, blocks)}));
    Stepper st;
    auto s = test::wav_session(mkv);
    ASSERT_TRUE(st.step_until(*s, [&] { return s->status() == SessionStatus::Playing; }));
    EXPECT_FALSE(s->audio.has_value());
    EXPECT_EQ(st.picture.pts_us, 0);
    const int64_t start = st.now;
    for (int i = 0; i < 25; ++i) st.step(*s);
    EXPECT_EQ(s->clock_position(st.now), st.now - start + s->clock_position(start));
    EXPECT_EQ(st.picture.pts_us, 200'000);
    s->ab_loop = {{100'000, 300'000}};
    ASSERT_TRUE(st.step_until(
        *s, [&] { return s->start_position.has_value(); }, 100));
    EXPECT_EQ(s->clock_position(st.now), 100'000);
    s->ab_loop.reset();
    EXPECT_EQ(statuses_until_done(st, *s).back(), SessionStatus::Ended);
}

TEST(FrameStep, FrameStepsWhilePaused) {
    using namespace mkv::build;
    Bytes blocks;
    for (int16_t t = 0; t < 500; t += 100) blocks = cat({blocks, simple_block(1, t, true, filled(8, 1))});
    const Bytes mkv = file(cat({info(), tracks({track(1, 1, "V_VP9")}), cluster(0, blocks)}));
    Stepper st;
    Session s(test::memory_source(mkv), std::make_shared<test::TestDecoders>());
    // A backward step before anything was shown waits, then is dropped without a seek.
    s.push_step_request(false);
    ASSERT_TRUE(st.step_until(
        s, [&] { return s.step_requests.empty(); }, 1'000));
    EXPECT_EQ(st.picture.pts_us, 0);
    EXPECT_FALSE(s.shared->seek_pending);
    for (int64_t want : {100'000, 200'000, 300'000, 400'000, 400'000}) {
        s.push_step_request(true);
        ASSERT_TRUE(st.step_until(
            s, [&] { return s.step_requests.empty(); }, 1'000));
        EXPECT_EQ(st.picture.pts_us, want);
        EXPECT_EQ(s.clock_position(st.now), want);
    }
    EXPECT_TRUE(s.reseek_on_play);
    s.push_step_request(false);
    st.step(s);
    EXPECT_TRUE(s.shared->seek_pending);
    EXPECT_EQ(s.start_position, 399'999);
}

TEST(FrameStep, APausedItemShowsAPictureWhenItsClockIsBeforeTheFirstFrame) {
    // The picture starts 0.1 s after the clock, as after a clock started a
    // device latency early or a video track that starts late.
    using namespace mkv::build;
    Bytes blocks;
    for (int16_t t = 100; t < 500; t += 100) blocks = cat({blocks, simple_block(1, t, true, filled(8, 1))});
    const Bytes mkv = file(cat({info(), tracks({track(1, 1, "V_VP9")}), cluster(0, blocks)}));
    for (const bool step : {false, true}) {
        Stepper st;
        Session s(test::memory_source(mkv), std::make_shared<test::TestDecoders>());
        if (step) s.push_step_request(true);
        ASSERT_TRUE(st.step_until(
            s, [&] { return st.picture.serial > 0; }, 1'000))
            << step;
        EXPECT_EQ(st.picture.pts_us, 100'000) << step;
        EXPECT_EQ(s.status(), SessionStatus::Paused);
        // A step goes on from the frame shown.
        if (!step) s.push_step_request(true);
        ASSERT_TRUE(st.step_until(
            s, [&] { return s.step_requests.empty(); }, 1'000));
        EXPECT_EQ(st.picture.pts_us, 200'000) << step;
    }
}

// A video cut without re-encoding: 1.92 s of pictures before its start (the
// pre-roll an edit list shifts to negative times), a key frame every 2 s.
// They are decoded only to reach the start, and are neither shown nor late.
mkv::build::Bytes trimmed_video() {
    using namespace mkv::build;
    Bytes blocks;
    for (int t = -1'920; t < 6'080; t += 40)
        blocks = cat({blocks, simple_block(1, static_cast<int16_t>(t), (t + 1'920) % 2'000 == 0, filled(8, 1))});
    return file(cat({info(), tracks({track(1, 1, "V_VP9")}), cluster(0, blocks)}));
}

TEST(FrameStep, PicturesBeforeTheStartAreDecodedButNeitherShownNorLate) {
    // Playing from the start: every picture from 0 on shows in its time.
    {
        Stepper st;
        auto s = test::wav_session(trimmed_video());
        ASSERT_TRUE(st.step_until(*s, [&] { return s->status() == SessionStatus::Playing; }));
        st.step(*s);
        EXPECT_EQ(st.picture.pts_us, 0);
        const uint64_t first = st.picture.serial;
        for (int i = 0; i < 300; ++i) st.step(*s);
        EXPECT_GE(st.picture.serial - first, 72u);
    }
    // After a seek 1.82 s past the key frame before it.
    {
        Stepper st;
        auto s = test::wav_session(trimmed_video());
        ASSERT_TRUE(st.step_until(*s, [&] { return s->status() == SessionStatus::Playing; }));
        s->seek(3'900'000);
        ASSERT_TRUE(st.step_until(*s, [&] { return s->status() == SessionStatus::Playing; }));
        st.step(*s);
        EXPECT_LT(st.picture.pts_us, 3'920'001);
        const uint64_t first = st.picture.serial;
        for (int i = 0; i < 100; ++i) st.step(*s);
        EXPECT_GE(st.picture.serial - first, 24u);
    }
    // Opened paused: the picture at the start shows.
    {
        Stepper st;
        Session s(test::memory_source(trimmed_video()), std::make_shared<test::TestDecoders>());
        ASSERT_TRUE(st.step_until(
            s, [&] { return st.picture.serial > 0; }, 1'000));
        EXPECT_EQ(st.picture.pts_us, 0);
        EXPECT_EQ(s.status(), SessionStatus::Paused);
    }
}

TEST(FrameStep, TheLoopJumpsBackOnlyWhilePlaying) {
    for (const bool playing : {true, false}) {
        Stepper st;
        auto s = test::wav_session(stereo_wav(96'000));
        play_for(st, *s, 1);
        if (!playing) s->pause(st.now);
        s->ab_loop = {{100'000, s->clock_position(st.now)}};
        st.step(*s);
        EXPECT_EQ(s->start_position == std::optional<int64_t>(100'000), playing);
    }
}

TEST(FrameStep, TheVisualizerSeesOnlyWhatIsHeard) {
    Stepper st;
    auto s = test::wav_session(test::pcm16_wav(48'000, 2, std::vector<int16_t>(96'000 * 2, 16'384)));
    play_for(st, *s, 2);
    s->viz_wanted = true;
    st.step(*s);
    EXPECT_TRUE(s->audio->tap_on);
    // Nothing sent since it was switched on is heard before the second of
    // audio the ring held then has played.
    for (int i = 0; i < 90; ++i) st.step(*s);
    EXPECT_TRUE(s->viz_samples.empty());
    for (int i = 0; i < 30; ++i) st.step(*s);
    ASSERT_EQ(s->viz_samples.size(), 2'048u);
    EXPECT_EQ(s->viz_samples.back(), 0.5f);
    s->viz_wanted = false;
    st.step(*s);
    EXPECT_FALSE(s->audio->tap_on);
    EXPECT_TRUE(s->audio->tap.empty());
}

// A steady tone whose analysis frames can be told from silence.
std::vector<int16_t> tone(size_t frames) {
    std::vector<int16_t> out(frames * 2);
    for (size_t i = 0; i < frames; ++i)
        out[2 * i] = out[2 * i + 1] = static_cast<int16_t>(12'000.0 * std::sin(static_cast<double>(i) * 0.13));
    return out;
}

TEST(FrameStep, TheVisualizerAnalysesWhatIsHeard) {
    constexpr int64_t hop_us = 512 * 1'000'000 / 48'000;
    Stepper st;
    auto s = test::wav_session(test::pcm16_wav(48'000, 2, tone(48'000 * 10)));
    play_for(st, *s, 2);
    s->viz_wanted = true;
    for (int i = 0; i < 200; ++i) st.step(*s);
    ASSERT_TRUE(s->analyzer);
    EXPECT_EQ(s->analyzer->rate(), 48'000u);
    ASSERT_GT(s->viz_blocks.size(), 20u);
    for (size_t k = 1; k < s->viz_blocks.size(); ++k)
        EXPECT_EQ(s->viz_blocks[k].time_us - s->viz_blocks[0].time_us,
                  static_cast<int64_t>(k * 512 * 1'000'000 / 48'000))
            << k;
    // What was fed last is what was heard at the last step; the newest frame
    // ends by then, and the hop after it has not yet been completed.
    const int64_t fed = s->audio->time_at_position(s->audio->tap_pos);
    EXPECT_EQ(fed, s->clock_position(st.now - 10'000));
    const int64_t newest_to_fed = fed - s->viz_blocks.back().time_us;
    EXPECT_GE(newest_to_fed, hop_us - 1);
    EXPECT_LE(newest_to_fed, 2 * hop_us + 1);
    EXPECT_GT(s->viz_blocks.back().bands[17], 0.5f);  // the tone is near 1 kHz

    // After a seek the frames start again from the new position.
    s->seek(4'000'000);
    s->viz_blocks.clear();
    ASSERT_TRUE(st.step_until(
        *s, [&] { return !s->viz_blocks.empty(); }, 300));
    EXPECT_GE(s->viz_blocks.front().time_us, 4'000'000);
    EXPECT_LT(s->viz_blocks.front().time_us, 4'100'000);

    // 512 frames are 5.46 s of sound.
    for (int i = 0; i < 560; ++i) st.step(*s);
    EXPECT_EQ(s->viz_blocks.size(), 512u);
    EXPECT_EQ(s->viz_samples.size(), 2'048u);

    s->viz_wanted = false;
    st.step(*s);
    EXPECT_FALSE(s->analyzer);
    EXPECT_TRUE(s->viz_blocks.empty());
}

TEST(FrameStep, ANewOutputRateMakesANewAnalyser) {
    Stepper st;
    auto s = test::wav_session(test::pcm16_wav(48'000, 2, tone(48'000 * 3)));
    play_for(st, *s, 2);
    s->viz_wanted = true;
    for (int i = 0; i < 20; ++i) st.step(*s);
    ASSERT_TRUE(s->analyzer);
    EXPECT_EQ(s->analyzer->rate(), 48'000u);
    st.output.answer = OutputFormat{44'100, 2};
    s->reopen_output(st.now);
    ASSERT_TRUE(st.step_until(
        *s, [&] { return s->analyzer && s->analyzer->rate() == 44'100u; }, 300));
}

TEST(FrameStep, OneSubtitleEventPerChangeOfTheShownCues) {
    Stepper st;
    auto s = test::wav_session(stereo_wav(48'000));
    const std::string srt = "1\n00:00:00,100 --> 00:00:00,300\nHello\n\n2\n00:00:00,200 --> 00:00:00,300\nthere\n";
    s->add_subtitle_file(test::memory_source(std::vector<uint8_t>(srt.begin(), srt.end())), "side.srt");
    std::vector<std::optional<std::string>> texts;
    statuses_until_done(st, *s);
    for (const SessionEvent& e : s->events)
        if (const auto* t = std::get_if<SessionEvent::SubtitleText>(&e.kind)) texts.push_back(t->text);
    EXPECT_EQ(texts, (std::vector<std::optional<std::string>>{"Hello", "Hello\nthere", std::nullopt}));
}

}  // namespace
}  // namespace slx
