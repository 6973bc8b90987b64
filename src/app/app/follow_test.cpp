/*
 * Runs follow_session through AppHarness frames. A next entry that is not media is dropped from
 * the queue with a toast. A two-entry queue plays to its end while the stored snapshot's current
 * entry follows it. The hand-over message uses the queue entry's title.
 */
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/queue_snapshot.hpp"
#include "testing/app_harness.hpp"
#include "testing/library_tracks.hpp"

namespace slx {
namespace {

TEST(AppFollow, ANextEntryThatIsNotMediaIsSkipped) {
    test::AppHarness h;
    const uint32_t sine = h.app.playback().queue.push(test::testdata("wav/sine-s16.wav"), "sine-s16.wav", std::nullopt);
    const uint32_t junk =
        h.app.playback().queue.push(test::testdata("app/not-media.bin"), "not-media.bin", std::nullopt);
    h.app.play_queue_item(h.host, sine);
    // The follower removes the junk entry from the queue, so the wait ends when looking up its id
    // finds nothing.
    ASSERT_TRUE(h.frame_until([&] { return !h.app.playback().queue.entry(junk); }, 500));
    EXPECT_EQ(h.app.ui.toast,
              "Skipped not-media.bin. Solvane doesn't recognise this file. It plays MP4, MKV, WebM, MP3, FLAC, Ogg "
              "(Opus and Vorbis), WAV and AAC; convert it, or check that it isn't damaged or still downloading.");
    EXPECT_FALSE(h.app.playback().next_entry);
    EXPECT_EQ(h.app.playback().queue.entries().size(), 1u);
}

TEST(AppFollow, TheQueuePlaysToItsEndAndIsStoredAfterEachChange) {
    test::AppHarness h;
    const uint32_t first = h.app.playback().queue.push(test::testdata("wav/sine-s16.wav"), "one.wav", std::nullopt);
    const uint32_t second = h.app.playback().queue.push(test::testdata("wav/stereo-s16.wav"), "two.wav", std::nullopt);
    h.app.play_queue_item(h.host, first);
    h.frame();
    // Any missing or undecodable snapshot gives nullopt, so a failed store makes the comparison
    // fail instead of crashing.
    const auto stored_current = [&]() -> std::optional<uint32_t> {
        const auto bytes = storage::read(h.host.storage, "library/queue");
        const auto snapshot = bytes ? queue_snapshot::decode(*bytes) : std::nullopt;
        return snapshot ? snapshot->current : std::nullopt;
    };
    EXPECT_EQ(stored_current(), 0u);
    ASSERT_TRUE(h.frame_until([&] { return h.app.playback().queue.current()->id == second; }, 1000));
    // One more frame runs after the change is seen, before the store is read for the new current
    // value.
    h.frame();
    EXPECT_EQ(stored_current(), 1u);
    EXPECT_EQ(h.app.playback().session->entry_id, second);
    ASSERT_TRUE(h.frame_until([&] { return h.app.now_playing.state == PlaybackState::Ended; }, 1000));
    h.frame();
    // Reaching the end leaves the last entry current; the queue is not cleared.
    EXPECT_EQ(h.app.playback().queue.current()->id, second);
    EXPECT_EQ(static_cast<int>(h.app.now_playing.state), 5);
}

TEST(AppFollow, TheHandOverNamesTheEntrysTitle) {
    test::AppHarness h;
    // The library holds track 5 under the file x/two-file.wav, while the entry plays
    // stereo-s16.wav; the toast must still read the entry's title.
    h.app.library = test::library_with({{.id = 5, .path = "x/two-file.wav", .title = "Second Song"}});
    const uint32_t first = h.app.playback().queue.push(test::testdata("wav/sine-s16.wav"), "one.wav", std::nullopt);
    const uint32_t second =
        h.app.playback().queue.push(test::testdata("wav/stereo-s16.wav"), "Second Song", uint32_t{5});
    h.app.play_queue_item(h.host, first);
    ASSERT_TRUE(h.frame_until([&] { return h.app.playback().queue.current()->id == second; }, 1000));
    EXPECT_EQ(h.app.ui.toast, "Now playing Second Song");
}

}  // namespace
}  // namespace slx
