/*
 * Tests session control and its helpers: seeking, play and pause, the clock, status, step
 * requests, volume, audio track choice, subtitle cues, the PCM end cut, album continuity, cue
 * joining, frame conversion and preparing the next item. Most tests build a session over an
 * in-memory source with test decoders. They poll its jobs until a condition holds, then inspect or
 * set fields of the shared record directly. Many tests are tables of cases checked in a loop.
 */
#include "player/session.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "player/session_test_impl.hpp"
#include "player/session_text.hpp"
#include "testing/mkv_builder.hpp"
#include "testing/session_support.hpp"

namespace slx {
namespace {

std::shared_ptr<test::TestDecoders> decoders() { return std::make_shared<test::TestDecoders>(); }

// A ready session over a 1 s stereo WAV at 48 kHz.
Session ready_session(std::shared_ptr<test::TestDecoders> factory = decoders()) {
    // 48,000 frames at 48 kHz last one second. EXPECT rather than ASSERT lets the session be
    // returned even if it never became ready.
    Session s(test::memory_source(test::pcm16_wav(48'000, 2, test::ramp(48'000))), std::move(factory));
    EXPECT_TRUE(test::poll_until(s.jobs, [&] { return s.shared->ready; }));
    return s;
}

TEST(Session, StartsLoadingWithThreeJobsSharingTheRecord) {
    Session s(test::memory_source({}), decoders());
    EXPECT_EQ(s.status(), SessionStatus::Loading);
    EXPECT_EQ(s.jobs.slot_count(), 3u);
    // Four owners: the session itself and each of its three jobs hold the shared record.
    EXPECT_EQ(s.shared.use_count(), 4);
    EXPECT_TRUE(s.clock_held);
    EXPECT_TRUE(s.output_paused);
}

TEST(Session, SeekTargets) {
    struct Case {
        int64_t target;
        bool audio;
        int64_t demux_target;
        int64_t position;
    };
    // With audio, the demux target lies 100 ms before the position: 5,000,000 gives 4,900,000, and
    // 50,000 is clamped to 0. Without audio the two are equal. A negative target clamps to 0 in
    // both cases.
    const Case cases[] = {
        {-5, true, 0, 0},
        {50'000, true, 0, 50'000},
        {5'000'000, true, 4'900'000, 5'000'000},
        {5'000'000, false, 5'000'000, 5'000'000},
        {-5, false, 0, 0},
    };
    for (const Case& c : cases) {
        Session s = ready_session();
        if (!c.audio) s.shared->audio_track.reset();
        s.seek(c.target);
        EXPECT_EQ(s.shared->seek_request, c.demux_target) << c.target;
        EXPECT_EQ(s.shared->position, c.position) << c.target;
        // After a seek the clock is held, so any current time reads as the seek position.
        EXPECT_EQ(s.clock_position(123'456), c.position);
        EXPECT_EQ(s.start_position, c.position);
        EXPECT_TRUE(s.shared->seek_pending);
        EXPECT_TRUE(s.flush_output);
    }
}

TEST(Session, TwoSeeksBeforeTheDemuxJobRanKeepTheSecondTarget) {
    Session s = ready_session();
    const uint32_t generation = s.shared->seek_generation;
    s.seek(3'000'000);
    s.seek(7'000'000);
    EXPECT_EQ(s.shared->seek_generation, generation + 2);
    // The second seek replaces the first: 7,000,000 minus 100,000 is 6,900,000, and the generation
    // counts both seeks.
    EXPECT_EQ(s.shared->seek_request, 6'900'000);
}

TEST(Session, SeekWhilePausedStaysPausedAndPlayStartsThere) {
    Session s = ready_session();
    EXPECT_EQ(s.status(), SessionStatus::Paused);
    s.seek(500'000);
    EXPECT_EQ(s.status(), SessionStatus::Paused);
    s.play();
    EXPECT_EQ(s.status(), SessionStatus::Starting);
    // Play only starts the session; the clock has not begun running, so even a late time reads as
    // 500,000.
    EXPECT_EQ(s.clock_position(9'999'999), 500'000);
}

TEST(Session, PlayOnAnEndedSessionSeeksToTheStart) {
    Session s = ready_session();
    s.ended = true;
    s.clock_base = 900'000;
    s.play();
    EXPECT_FALSE(s.ended);
    EXPECT_EQ(s.shared->seek_request, 0);
    EXPECT_EQ(s.clock_base, 0);
    EXPECT_EQ(s.status(), SessionStatus::Starting);
}

TEST(Session, PausingRebasesARunningClock) {
    Session s = ready_session();
    s.play();
    s.clock_running = true;
    s.clock_held = false;
    s.clock_base = 1'000'000;
    s.clock_start = 10'000'000;
    s.clock_speed = 1.5;
    // The clock reads base plus elapsed time times speed: 1,000,000 + (12,000,000 - 10,000,000) x
    // 1.5 = 4,000,000.
    EXPECT_EQ(s.clock_position(12'000'000), 4'000'000);
    s.pause(12'000'000);
    EXPECT_TRUE(s.clock_held);
    EXPECT_FALSE(s.clock_running);
    EXPECT_FALSE(s.play_wanted);
    // After the pause the reading is frozen at 4,000,000, however much later it is asked for.
    EXPECT_EQ(s.clock_position(99'000'000), 4'000'000);
    EXPECT_EQ(s.status(), SessionStatus::Paused);
}

TEST(Session, ClockSaturates) {
    Session s = ready_session();
    s.clock_held = false;
    s.clock_base = INT64_MAX - 5;
    s.clock_start = INT64_MIN;
    // The elapsed time INT64_MAX - INT64_MIN overflows 64 bits, and the reading saturates at
    // INT64_MAX.
    EXPECT_EQ(s.clock_position(INT64_MAX), INT64_MAX);
}

TEST(Session, StatusTable) {
    struct Case {
        bool ready, error, ended, running, wanted;
        SessionStatus expected;
    };
    // Not ready gives Loading, or Failed when there is an error. Once ready the error is ignored.
    // Ended then wins, next comes running for Playing, then wanted for Starting, and otherwise
    // Paused.
    const Case cases[] = {
        {false, false, true, true, true, SessionStatus::Loading},
        {false, true, false, false, true, SessionStatus::Failed},
        {true, true, false, false, false, SessionStatus::Paused},
        {true, false, true, true, true, SessionStatus::Ended},
        {true, false, false, true, false, SessionStatus::Playing},
        {true, false, false, false, true, SessionStatus::Starting},
    };
    Session s(test::memory_source({}), decoders());
    for (const Case& c : cases) {
        s.shared->ready = c.ready;
        s.shared->error = c.error ? std::optional(MediaError::eof()) : std::nullopt;
        s.ended = c.ended;
        s.clock_running = c.running;
        s.play_wanted = c.wanted;
        EXPECT_EQ(s.status(), c.expected);
    }
}

TEST(Session, KeepsEightStepRequests) {
    Session s(test::memory_source({}), decoders());
    // Nine requests alternating true and false are pushed; only eight are kept, with 1 at the
    // front and -1 at the back.
    for (int i = 0; i < 9; ++i) s.push_step_request(i % 2 == 0);
    ASSERT_EQ(s.step_requests.size(), 8u);
    EXPECT_EQ(s.step_requests.front(), 1);
    EXPECT_EQ(s.step_requests.back(), -1);
}

TEST(Session, VolumeIgnoresValuesThatAreNotFinite) {
    Session s(test::memory_source({}), decoders());
    s.set_volume(0.5f);
    // NaN leaves the volume at 0.5, and 3.0 is clamped to 1.0.
    s.set_volume(NAN);
    EXPECT_EQ(s.volume, 0.5f);
    s.set_volume(3.0f);
    EXPECT_EQ(s.volume, 1.0f);
}

// Two audio tracks (1 Opus, 2 FLAC) with a packet of each every 10 ms.
std::vector<uint8_t> two_audio_tracks() {
    using namespace mkv::build;
    Bytes blocks;
    // Times run 0, 10, ..., 90, so each track gets ten packets.
    for (int16_t t = 0; t < 100; t += 10) {
        blocks = cat({blocks, simple_block(1, t, true, filled(8, 1)), simple_block(2, t, true, filled(8, 2))});
    }
    return file(cat({info(), tracks({track(1, 2, "A_OPUS"), track(2, 2, "A_FLAC")}), cluster(0, blocks)}));
}

TEST(Session, ChoosingAnotherTrackAfterTheFirstWasDisabledPlaysIt) {
    auto factory = decoders();
    // Refusing Opus disables the first track and leaves no audio track chosen.
    factory->refused_audio = {"opus"};
    factory->fake_audio_chunks = std::vector<size_t>{480};
    Session s(test::memory_source(two_audio_tracks()), factory);
    ASSERT_TRUE(test::poll_until(s.jobs, [&] { return s.shared->audio_job_finished; }));
    ASSERT_EQ(s.warnings(), std::vector<std::string>{"audio disabled (opus): unsupported: no decoder for opus"});
    EXPECT_FALSE(s.shared->audio_track.has_value());
    s.output_open = true;
    // Choosing the FLAC track removes the "audio disabled" warning and closes the open output.
    s.select_audio_track(2, 0);
    EXPECT_TRUE(s.warnings().empty());
    EXPECT_FALSE(s.output_open);
    ASSERT_TRUE(test::poll_until(s.jobs, [&] { return s.shared->audio_done; }));
    // The ten FLAC packets yield ten chunks, and only one audio decoder is made.
    EXPECT_EQ(s.shared->pcm.size(), 10u);
    EXPECT_EQ(factory->counts->audio_made, 1);
}

TEST(Session, ChoosingTheChosenTrackChangesNothing) {
    Session s = ready_session();
    s.shared->warnings = {"audio disabled (x): y", "other"};
    const uint32_t generation = s.shared->seek_generation;
    const uint32_t audio_generation = s.shared->audio_generation;
    // Reselecting the current id and selecting the unknown id 99 both leave the generations and
    // the warnings untouched.
    s.select_audio_track(s.shared->audio_track->id, 0);
    s.select_audio_track(99, 0);
    EXPECT_EQ(s.shared->seek_generation, generation);
    EXPECT_EQ(s.shared->audio_generation, audio_generation);
    EXPECT_EQ(s.warnings().size(), 2u);
}

TEST(Session, CopiesTracksAndTheCuesShowing) {
    Session s(test::memory_source({}), decoders());
    TrackInfo video;
    video.kind = TrackKind::Video;
    s.shared->tracks = {video, TrackInfo::new_audio("aac", {}, 48'000, 2, std::nullopt)};
    SubtitleTrack track;
    track.id = 7;
    track.label = "German";
    track.language = "ger";
    const auto cue = [](const char* text, int64_t start, int64_t end) {
        Cue c;
        c.text = text;
        c.start_us = start;
        c.end_us = end;
        return c;
    };
    track.cues = {cue("one", 0, 1'000'000), cue("two", 500'000, 2'000'000)};
    s.shared->subtitle_tracks = {track};
    // Only the audio entry among the tracks is reported as an audio track.
    EXPECT_EQ(s.audio_tracks().size(), 1u);
    EXPECT_EQ(s.subtitle_tracks(), (std::vector<SubtitleTrackInfo>{{"German", "ger", 7, false}}));
    // At 600,000 us both cues overlap. At 1,000,000 us the first has reached its end and is no
    // longer shown.
    EXPECT_TRUE(s.current_cues(600'000).empty());  // nothing chosen
    s.shared->subtitle_track = 8;
    EXPECT_TRUE(s.current_cues(600'000).empty());  // no such track
    s.shared->subtitle_track = 7;
    const auto showing = [&](int64_t t) {
        const auto cues = s.current_cues(t);
        return std::vector<Cue>(cues.begin(), cues.end());
    };
    EXPECT_EQ(showing(600'000), (std::vector<Cue>{track.cues[0], track.cues[1]}));
    EXPECT_EQ(showing(1'000'000), std::vector<Cue>{track.cues[1]});
}

AudioChunk stereo_chunk(int64_t pts, size_t frames, uint32_t rate = 48'000) {
    return AudioChunk{std::vector<float>(frames * 2, 0.1f), rate, 2, pts};
}

TEST(SessionShared, PopPcmCutsAtTheEndOfTheAudioTrack) {
    SessionShared shared;
    shared.audio_track = TrackInfo::new_audio("pcm_s16le", {}, 48'000, 2, 10'000'000);
    // The first chunk starts at the end and is dropped. The second starts 50 ms before it: 50,000
    // x 48,000 / 1,000,000 = 2,400 frames, which is 4,800 samples. The budget goes 300,000 -
    // 100,000 - 100,000 = 100,000, and popping the third chunk brings it to 0.
    shared.pcm = {stereo_chunk(10'000'000, 4'800), stereo_chunk(9'950'000, 4'800), stereo_chunk(10'000'000, 4'800)};
    shared.buffered_us = 300'000;
    auto first = shared.pop_pcm();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->samples.size(), 4'800u);
    EXPECT_EQ(first->pts, 9'950'000);
    EXPECT_EQ(shared.buffered_us, 100'000);
    EXPECT_FALSE(shared.pop_pcm());
    EXPECT_EQ(shared.buffered_us, 0);
}

TEST(SessionShared, PopPcmKeepsALastFrameThatEndsAFractionPastTheEnd) {
    // 48,001 frames last 1,000,020.83 us; the reader states 1,000,020.
    SessionShared shared;
    // keep = (1,000,020 x 48,000 + 500,000) / 1,000,000 = 48,001, so every frame survives.
    shared.audio_track = TrackInfo::new_audio("pcm_s16le", {}, 48'000, 2, 1'000'020);
    shared.pcm = {stereo_chunk(0, 48'001)};
    auto chunk = shared.pop_pcm();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->samples.size(), 96'002u);
}

TEST(SessionShared, PopPcmWithoutAnEndReturnsChunksWhole) {
    SessionShared shared;
    // With no audio track there is no end to cut at, so even a chunk at the largest pts comes back
    // whole.
    shared.pcm = {stereo_chunk(INT64_MAX, 10)};
    auto chunk = shared.pop_pcm();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->samples.size(), 20u);
}

MediaTags album(const char* name, std::optional<uint32_t> track, std::optional<uint32_t> disc, bool gapless = true) {
    MediaTags t;
    t.album = name;
    t.track.number = track;
    t.disc.number = disc;
    t.gapless = gapless;
    return t;
}

TEST(ContinuesAlbum, Table) {
    struct Case {
        MediaTags current, next;
        bool expected;
    };
    // The cases cover trimming and case folding, a missing disc counting as disc 1, and rolling
    // over to track 1 of the next disc. They also cover a skipped track, gapless off on either
    // side, a missing track number, a blank album, different albums and a disc jump of two.
    const Case cases[] = {
        {album("Blue", 3, 1), album(" blue", 4, std::nullopt), true},
        {album("Blue", 12, 1), album("Blue", 1, 2), true},
        {album("Blue", 3, 1), album("Blue", 5, 1), false},
        {album("Blue", 3, 1, false), album("Blue", 4, 1), false},
        {album("Blue", 3, 1), album("Blue", 4, 1, false), false},
        {album("Blue", std::nullopt, 1), album("Blue", 9, 1), true},
        {album("  ", 3, 1), album("  ", 4, 1), false},
        {album("Blue", 3, 1), album("Red", 4, 1), false},
        {album("Blue", 4, 2), album("Blue", 1, 4), false},
        // Letter case beyond ASCII is folded the same way.
        {album("\xc3\x84rger", 3, 1), album("\xc3\xa4rger", 4, 1), true},
        {album("\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1", 3, 1),
         album("\xce\xb1\xce\xb8\xce\xae\xce\xbd\xce\xb1", 4, 1), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(continues_album(cases[i].current, cases[i].next), cases[i].expected) << i;
}

TEST(JoinText, Table) {
    const auto cue = [](const char* text) {
        Cue c;
        c.text = text;
        return c;
    };
    // Empty texts are skipped; when all texts are empty, or there are no cues, the result is none.
    EXPECT_EQ(cues::join_text({cue("a"), cue(""), cue("b")}), "a\nb");
    EXPECT_EQ(cues::join_text({}), std::nullopt);
    EXPECT_EQ(cues::join_text({cue(""), cue("")}), std::nullopt);
}

VideoFrame grey_frame(uint32_t w, uint32_t h, int64_t pts) {
    VideoFrame f;
    f.width = w;
    f.height = h;
    f.pts = pts;
    // The luma plane is full size, and each chroma plane is half the width and half the height.
    f.planes = {std::vector<uint8_t>(size_t{w} * h, 128), std::vector<uint8_t>(size_t{w / 2} * (h / 2), 128),
                std::vector<uint8_t>(size_t{w / 2} * (h / 2), 128)};
    f.strides = {w, w / 2, w / 2};
    return f;
}

TEST(VideoFrameToRgba, ResizesThePictureToTheFrame) {
    Picture picture;
    // The call returns the frame's pts. The buffer is 1920 x 1080 x 4 = 8,294,400 bytes, and later
    // 1280 x 720 x 4 = 3,686,400.
    ASSERT_EQ(video_frame_to_rgba(picture, grey_frame(1920, 1080, 40'000)), 40'000);
    EXPECT_EQ(picture.rgba.size(), 8'294'400u);
    ASSERT_EQ(video_frame_to_rgba(picture, grey_frame(1280, 720, 80'000)), 80'000);
    EXPECT_EQ(picture.rgba.size(), 3'686'400u);
    EXPECT_EQ(picture.serial, 2u);
    EXPECT_EQ(picture.frames_converted, 2u);
    EXPECT_EQ(picture.width, 1280u);
    EXPECT_EQ(picture.pts_us, 80'000);
    // The fourth byte of the first pixel is alpha, set to opaque.
    EXPECT_EQ(picture.rgba[3], 255);
}

TEST(Session, PreparingTheNextItemTwiceDropsTheFirst) {
    Session s = ready_session();
    // The second prepare releases the first next item's shared record, so the weak pointer
    // expires, and it clears handover_started.
    s.prepare_next(test::memory_source({}), 5, std::nullopt);
    std::weak_ptr<SessionShared> first = s.next->shared;
    s.handover_started = true;
    s.prepare_next(test::memory_source({}), 6, LevelLoudness{-9.0f, std::nullopt});
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(s.next->entry_id, 6u);
    EXPECT_FALSE(s.handover_started);
}

}  // namespace
}  // namespace slx
