/*
 * Tests of App::refresh_now_playing, which fills the NowPlaying record from the App's own playback
 * fields and, once a session exists, from that session as well. Each test builds an AppHarness and
 * either sets playback fields or opens a test file. Most then step the harness until the session
 * reaches a state, call refresh_now_playing with a time, and check the record, the UI toast or the
 * warning counter. The tests also show that queue rows are reused between refreshes until the
 * queue changes, and that bytes which are not valid UTF-8 arrive as replacement characters.
 */
#include <gtest/gtest.h>

#include "app/messages.hpp"
#include "testing/app_harness.hpp"

namespace slx {
namespace {

// Gathers each choice's label in order, so a whole track list can be compared with a single
// EXPECT_EQ.
std::vector<std::string> labels(const std::vector<TrackChoice>& choices) {
    std::vector<std::string> out;
    for (const TrackChoice& choice : choices) out.push_back(choice.label);
    return out;
}

// With no session, state stays Idle and both track lists are empty, but volume, mute, repeat,
// shuffle and the queue rows still come from the App's playback fields.
TEST(RefreshNowPlaying, WithoutASessionTheAppsOwnFieldsAreFilled) {
    test::AppHarness h;
    App& app = h.app;
    app.playback().volume = 0.5f;
    app.playback().muted = true;
    app.playback().queue.push("/a.mp3", "A", std::nullopt);
    app.playback().queue.push("/b.mp3", "B", std::nullopt);
    // Entry ids start at 1 here, so id 2 is "B", the second row, which the current-row checks
    // below expect.
    app.playback().queue.jump_to(2);
    app.playback().queue.set_repeat(RepeatMode::All);
    app.refresh_now_playing(0);
    const NowPlaying& np = app.now_playing;
    EXPECT_EQ(np.state, PlaybackState::Idle);
    EXPECT_TRUE(np.audio_tracks.empty());
    EXPECT_TRUE(np.subtitle_tracks.empty());
    EXPECT_EQ(np.volume, 0.5f);
    EXPECT_TRUE(np.muted);
    EXPECT_EQ(np.repeat, 1);
    EXPECT_FALSE(np.shuffle);
    EXPECT_TRUE(np.has_next);  // repeat all goes round
    ASSERT_EQ(np.queue_rows->size(), 2u);
    EXPECT_EQ((*np.queue_rows)[0].title, "A");
    EXPECT_FALSE((*np.queue_rows)[0].current);
    EXPECT_TRUE((*np.queue_rows)[1].current);
    EXPECT_EQ(np.version, "1.0.0-rc9.1");
    EXPECT_EQ(np.build.size(), 10u);
    EXPECT_EQ(np.update_check, 2);
    EXPECT_EQ(np.offer_state, (OfferFlags{0, 1, 1, 2, 1}));
    EXPECT_FALSE(np.dialog);
    EXPECT_FALSE(np.library_id);
}

// queue_rows is compared by its shared pointer: an unchanged queue keeps the same row list and
// change_hash across refreshes, and any queue change builds new ones.
TEST(RefreshNowPlaying, QueueRowsAreSharedUntilTheQueueChanges) {
    test::AppHarness h;
    App& app = h.app;
    for (int i = 0; i < 5; ++i)
        app.playback().queue.push("/f" + std::to_string(i), "t" + std::to_string(i), std::nullopt);
    app.refresh_now_playing(0);
    const SharedQueueRows first = app.now_playing.queue_rows;
    const uint64_t first_hash = app.now_playing.change_hash;
    // A later time with no queue change keeps both the pointer and the hash, so time alone doesn't
    // count as a change.
    app.refresh_now_playing(1);
    EXPECT_EQ(app.now_playing.queue_rows.shared(), first.shared());
    EXPECT_EQ(app.now_playing.change_hash, first_hash);

    // Turning shuffle on counts as a queue change, so the row list is rebuilt and the hash moves.
    app.playback().queue.set_shuffle(true, 12345);
    app.refresh_now_playing(2);
    EXPECT_NE(app.now_playing.queue_rows.shared(), first.shared());
    EXPECT_NE(app.now_playing.change_hash, first_hash);

    const uint64_t shuffled_hash = app.now_playing.change_hash;
    // Moving only the current entry also changes the hash, since the current flag is stored in
    // each row.
    app.playback().queue.jump_to(3);
    app.refresh_now_playing(3);
    EXPECT_NE(app.now_playing.change_hash, shuffled_hash);
    EXPECT_TRUE((*app.now_playing.queue_rows)[2].current);
}

TEST(RefreshNowPlaying, TaggedAudioShowsItsTags) {
    test::AppHarness h;
    // Tags are only checked after the harness reports ready.
    h.open("tags/tagged.m4a");
    ASSERT_TRUE(h.step_until([&] { return h.ready(); }));
    h.app.refresh_now_playing(h.host.now_us());
    EXPECT_EQ(h.app.now_playing.title, "Tagged Song");
    EXPECT_EQ(h.app.now_playing.artist, "The Artist");
    EXPECT_EQ(h.app.now_playing.album, "The Album");
    EXPECT_FALSE(h.app.now_playing.has_video);
}

// The title falls back to the file name, and has_video is already set on the refresh made before
// the session is ready.
TEST(RefreshNowPlaying, VideoIsTitledByItsFileName) {
    test::AppHarness h;
    h.open("av1/yuv420p8.webm");
    h.app.refresh_now_playing(h.host.now_us());
    EXPECT_TRUE(h.app.now_playing.has_video);  // not ready yet
    ASSERT_TRUE(h.step_until([&] { return h.ready(); }));
    h.app.refresh_now_playing(h.host.now_us());
    EXPECT_EQ(h.app.now_playing.title, "yuv420p8.webm");
    EXPECT_TRUE(h.app.now_playing.has_video);
}

// An ended item reports its position equal to its duration, 100,000 us (0.1 s) for this file.
TEST(RefreshNowPlaying, AnEndedItemSitsAtItsDuration) {
    test::AppHarness h;
    h.open("wav/sine-s16.wav");
    ASSERT_TRUE(h.step_until([&] { return h.app.playback().session->status() == SessionStatus::Ended; }));
    h.app.refresh_now_playing(h.host.now_us());
    EXPECT_EQ(h.app.now_playing.state, PlaybackState::Ended);
    EXPECT_EQ(h.app.now_playing.position, 100'000);
    EXPECT_EQ(h.app.now_playing.duration, 100'000);
}

TEST(RefreshNowPlaying, AnItemWhoseDataRunsOutEndsThereAndSaysSo) {
    // A 2 s MP3 cut after 56,495 frames (1.18 s) of its sound.
    test::AppHarness h;
    h.open("play/cut.mp3");
    // The record is refreshed on every step, not only once, so it and the toast follow the session
    // while it plays up to its end.
    ASSERT_TRUE(h.step_until([&] {
        h.app.refresh_now_playing(h.host.now_us());
        return h.app.playback().session->status() == SessionStatus::Ended;
    }));
    EXPECT_EQ(h.app.now_playing.state, PlaybackState::Ended);
    EXPECT_EQ(h.app.now_playing.duration, 2'000'000);
    // 56,495 frames at 48,000 Hz is 56,495 × 1e6 / 48,000 ≈ 1,176,979 us, checked within 20,000 us
    // (20 ms), while the duration stays at the full 2 s.
    EXPECT_NEAR(static_cast<double>(h.app.now_playing.position), 56'495 * 1e6 / 48'000, 20'000.0);
    EXPECT_EQ(h.app.ui.toast, "The file ends early: playing what is there.");
}

TEST(RefreshNowPlaying, AudioTracksAreLabelled) {
    struct Row {
        const char* file;
        std::vector<std::string> labels;
    };
    // Each row pairs a file with its expected labels, which carry the codec and the channel count.
    for (const Row& row : {Row{"codec_audio/aac-5.1.aac", {"Audio 1 (aac, 6 ch)"}},
                           Row{"mp4/vp9-opus-flac.mp4", {"Audio 1 (opus, mono)", "Audio 2 (flac, mono)"}}}) {
        SCOPED_TRACE(row.file);
        test::AppHarness h;
        h.open(row.file);
        ASSERT_TRUE(h.step_until([&] { return h.ready(); }));
        h.app.refresh_now_playing(h.host.now_us());
        EXPECT_EQ(labels(h.app.now_playing.audio_tracks), row.labels);
        // The selected audio track is the first listed one.
        ASSERT_TRUE(h.app.now_playing.audio_track);
        EXPECT_EQ(*h.app.now_playing.audio_track, h.app.now_playing.audio_tracks.front().id);
    }
}

// The refused decoder shows up as a session warning; the first refresh turns it into a toast and
// counts it, and after the toast is cleared a second refresh doesn't raise it again.
TEST(RefreshNowPlaying, ARefusedVideoDecoderIsReportedOnce) {
    test::AppHarness h;
    h.decoders->refused_video.insert("hevc");
    h.open("mp4/hevc.mp4");
    ASSERT_TRUE(h.step_until([&] { return !h.app.playback().session->warnings().empty(); }));
    const std::string warning = h.app.playback().session->warnings().front();
    ASSERT_TRUE(warning.starts_with("video disabled (hevc)")) << warning;
    h.app.refresh_now_playing(h.host.now_us());
    EXPECT_EQ(h.app.ui.toast, messages::video_disabled_text(warning));
    EXPECT_EQ(h.app.warnings_shown, 1u);

    h.app.ui.toast.reset();
    h.app.refresh_now_playing(h.host.now_us());
    EXPECT_FALSE(h.app.ui.toast);
}

// The four warnings are set directly: warnings_shown counts all of them, so none is raised again,
// while the toast left is the last one's audio-disabled text.
TEST(RefreshNowPlaying, WarningsAreFilteredAndTheLastOneStays) {
    test::AppHarness h;
    h.open("wav/sine-s16.wav");
    h.app.playback().session->shared->warnings = {"video disabled (vp9): broken", "short", "something else happened",
                                                  "audio disabled (dts): more than 2 channels"};
    h.app.refresh_now_playing(0);
    EXPECT_EQ(h.app.ui.toast, messages::audio_disabled_text("audio disabled (dts): more than 2 channels"));
    EXPECT_EQ(h.app.warnings_shown, 4u);
}

// Invalid bytes in tags and queue titles come out as U+FFFD; media_name is also broken, but the
// title is taken from the tag.
TEST(RefreshNowPlaying, BrokenTextReachesTheRecordDecodedLossily) {
    test::AppHarness h;
    h.open("wav/sine-s16.wav");
    ASSERT_TRUE(h.step_until([&] { return h.ready(); }));
    h.app.media_name = "bad\xff.wav";
    h.app.playback().session->shared->tags.artist = "Art\xc3";
    h.app.playback().session->shared->tags.title = "Ti\xfetle";
    h.app.playback().queue.push("/x", "row\xff", std::nullopt);
    h.app.refresh_now_playing(h.host.now_us());
    EXPECT_EQ(h.app.now_playing.title, "Ti\uFFFDtle");
    EXPECT_EQ(h.app.now_playing.artist, "Art\uFFFD");
    EXPECT_EQ((*h.app.now_playing.queue_rows)[0].title, "row\uFFFD");
}

// The refresh copies the tooltip setting into the UI state and asks for a redraw.
TEST(RefreshNowPlaying, TheTooltipSettingReachesTheScreens) {
    test::AppHarness h;
    h.app.app_settings.tooltips = false;
    h.app.ui.redraw = false;
    h.app.refresh_now_playing(0);
    EXPECT_FALSE(h.app.ui.tooltips_enabled);
    EXPECT_TRUE(h.app.ui.redraw);
}

// The auto-level flag shows without a session, but level_gain_db only gets a value once one is
// open.
TEST(RefreshNowPlaying, AutoLevelShowsAGainOnlyWithASession) {
    test::AppHarness h;
    h.app.set_auto_level(h.host, true);
    h.app.refresh_now_playing(0);
    EXPECT_FALSE(h.app.now_playing.level_gain_db);
    EXPECT_TRUE(h.app.now_playing.auto_level);
    h.open("wav/sine-s16.wav");
    h.app.refresh_now_playing(0);
    EXPECT_TRUE(h.app.now_playing.level_gain_db);
}

}  // namespace
}  // namespace slx
