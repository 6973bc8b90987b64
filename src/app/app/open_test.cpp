/*
 * Tests of App::play_queue_item and the session start behind it, run against an AppHarness with
 * test data files. They check that unknown, empty-path and unopenable entries leave everything in
 * place and only show a message. They also check that a successful open resets per-item state,
 * stores the old position and clears the picture. The last tests check that the new session takes
 * clamped audio settings, volume, mute and speed from the App.
 */
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/stored_position.hpp"
#include "testing/app_harness.hpp"

namespace slx {
namespace {

// Compared with EXPECT_EQ, so it must match the App's message word for word.
const std::string reopen_text =
    "Solvane can't reopen that file: this host only opens files you have just picked. Pick it again (or add its "
    "folder to the library) to play it.";

// Id 99 was never pushed.
TEST(AppOpen, UnknownEntryDoesNothing) {
    test::AppHarness h;
    h.app.play_queue_item(h.host, 99);
    EXPECT_FALSE(h.app.playback().session);
    EXPECT_FALSE(h.app.ui.toast);
}

TEST(AppOpen, EntryWithoutPathAsksToPickTheFileAgain) {
    test::AppHarness h;
    const uint32_t id = h.app.playback().queue.push("", "picked.flac", std::nullopt);
    h.app.play_queue_item(h.host, id);
    EXPECT_FALSE(h.app.playback().session);
    EXPECT_EQ(h.app.ui.toast, reopen_text);
    // The toast lasts 1,400,000 us (1.4 s) from the time of the call.
    EXPECT_EQ(h.app.ui.toast_expiry, h.host.now_us() + 1'400'000);
}

// Files the host cannot open: the message names the entry, and the playing
// session and the current entry stay.
TEST(AppOpen, FailedOpenKeepsThePlayingSession) {
    // The fixed end of the message for a file that isn't there.
    const std::string tail = "). It may have been moved, renamed or deleted, or its drive isn't connected.";
    test::AppHarness h;
    const std::string gone = h.folder.path() + "/gone.flac";
    const std::string fifo = h.folder.path() + "/pipe.flac";
    // A named pipe is a path that exists but isn't a playable file, so only the start of its
    // message, which names the entry, is checked.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const uint32_t playing =
        h.app.playback().queue.push(test::testdata("wav/sine-s16.wav"), "sine-s16.wav", std::nullopt);
    h.app.play_queue_item(h.host, playing);
    ASSERT_TRUE(h.app.playback().session);
    // Kept to prove below that the playing session is the same object after both failures.
    const auto shared = h.app.playback().session->shared;

    const uint32_t gone_id = h.app.playback().queue.push(gone, "gone.flac", std::nullopt);
    h.app.play_queue_item(h.host, gone_id);
    // The host's own error text is taken from open_media, so the expected message doesn't depend
    // on its wording.
    const std::string host_text = host::open_media(MediaPath{gone}).error();
    EXPECT_EQ(h.app.ui.toast, "Couldn't open gone.flac. This file isn't there any more (" + host_text + tail);

    const uint32_t fifo_id = h.app.playback().queue.push(fifo, "pipe.flac", std::nullopt);
    h.app.play_queue_item(h.host, fifo_id);
    ASSERT_TRUE(h.app.ui.toast);
    EXPECT_TRUE(h.app.ui.toast->starts_with("Couldn't open pipe.flac. ")) << *h.app.ui.toast;

    EXPECT_EQ(h.app.playback().session->shared, shared);
    EXPECT_EQ(h.app.playback().queue.current()->id, playing);
    EXPECT_EQ(h.app.media_name, "sine-s16.wav");
}

TEST(AppOpen, StartsAFreshSessionForTheEntry) {
    test::AppHarness h;
    const uint32_t first = h.app.playback().queue.push(test::testdata("wav/sine-s16.wav"), "Sine", std::nullopt);
    const uint32_t second = h.app.playback().queue.push(test::testdata("wav/stereo-s16.wav"), "Stereo", std::nullopt);
    // The picture starts with serial 7 and some pixels, so the reset and the bump to 8 can be
    // seen.
    h.host.picture = Picture{{1, 2, 3, 4}, 0, 7, 1, 1};
    h.app.playback().loop_a = 1;
    h.app.playback().loop_b = 2;
    h.app.playback().next_entry = first;
    h.app.play_queue_item(h.host, second);
    ASSERT_TRUE(h.app.playback().session);
    EXPECT_EQ(h.app.playback().session->entry_id, second);
    EXPECT_EQ(h.app.playback().queue.current()->id, second);
    EXPECT_EQ(h.app.media_name, "stereo-s16.wav");
    EXPECT_EQ(h.app.persistence().resume_key, "resume:stereo-s16.wav");
    EXPECT_FALSE(h.app.persistence().resume_checked);
    EXPECT_FALSE(h.app.playback().loop_a);
    EXPECT_FALSE(h.app.playback().loop_b);
    EXPECT_FALSE(h.app.playback().next_entry);
    EXPECT_TRUE(h.app.playback().session->play_wanted);
    EXPECT_EQ(h.host.picture.width, 0u);
    EXPECT_TRUE(h.host.picture.rgba.empty());
    // Serial 7 plus one.
    EXPECT_EQ(h.host.picture.serial, 8u);
    EXPECT_EQ(h.app.now_playing.state, PlaybackState::Opening);

    // Switching back rebuilds the resume key from the new name.
    h.app.play_queue_item(h.host, first);
    EXPECT_EQ(h.app.persistence().resume_key, "resume:sine-s16.wav");
}

// Playing the current entry again stores where it was and reopens it.
TEST(AppOpen, ReplayingTheCurrentEntryStoresItsPosition) {
    test::AppHarness h;
    const uint32_t id = h.app.playback().queue.push(test::testdata("app/long.flac"), "long.flac", std::nullopt);
    h.app.play_queue_item(h.host, id);
    // Waits until the resume check has run before seeking and pausing.
    ASSERT_TRUE(h.frame_until([&] { return h.app.persistence().resume_checked; }));
    h.app.playback().session->seek(12'000'000);
    h.app.playback().session->pause(h.host.now_us());
    const auto old_shared = h.app.playback().session->shared;
    // Replaying the same id builds a new session, and the stored position is the 12 s seek.
    h.app.play_queue_item(h.host, id);
    EXPECT_NE(h.app.playback().session->shared, old_shared);
    const auto stored = storage::read(h.host.storage, "resume:long.flac");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored_position::decode_resume(*stored), 12'000'000);
}

TEST(AppOpen, SessionsTakeTheAppsSettings) {
    test::AppHarness h;
    // Out-of-range values: the session should get them clamped to 2 and -23.
    h.app.playback().audio_settings.crossfade_secs = 1;
    h.app.playback().audio_settings.target_lufs = -30;
    h.app.playback().volume = 0.5f;
    h.app.playback().muted = true;
    const uint32_t id = h.app.playback().queue.push(test::testdata("app/long.flac"), "long.flac", std::nullopt);
    h.app.play_queue_item(h.host, id);
    Session& s = *h.app.playback().session;
    EXPECT_EQ(s.audio_settings.crossfade_secs, 2);
    EXPECT_EQ(s.audio_settings.target_lufs, -23);
    EXPECT_EQ(s.volume, 0.5f);
    EXPECT_TRUE(s.muted);
    EXPECT_EQ(s.applied_auto_level, 2);
    // At speed 1 the new session is not sought.
    EXPECT_EQ(s.speed, 1.0);
    EXPECT_FALSE(s.shared->seek_request);
    EXPECT_EQ(s.shared->seek_generation, 0u);
}

// A speed of 2 is set on both speed and clock_speed at once, and the audio gets a stretcher as
// soon as it exists.
TEST(AppOpen, SpeedOtherThanOneStretchesAtOnce) {
    test::AppHarness h;
    h.app.playback().speed = 2.0;
    const uint32_t id = h.app.playback().queue.push(test::testdata("app/long.flac"), "long.flac", std::nullopt);
    h.app.play_queue_item(h.host, id);
    EXPECT_EQ(h.app.playback().session->speed, 2.0);
    EXPECT_EQ(h.app.playback().session->clock_speed, 2.0);
    ASSERT_TRUE(h.frame_until([&] { return h.app.playback().session->audio.has_value(); }));
    EXPECT_TRUE(h.app.playback().session->audio->stretch);
}

}  // namespace
}  // namespace slx
