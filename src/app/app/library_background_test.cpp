/*
 * Drives the app's background library work through the test harness, one frame at a time: loudness
 * measurement of library tracks while auto-level is on, and folder scans queued as walk results.
 * Tracks that point at a non-media file give one failed measurement a frame, so frame counts map
 * straight onto results. Progress is read from the app's library status and loudness queue, and
 * from the index in host storage, counted by tracks marked measured or failed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app.hpp"
#include "host/storage.hpp"
#include "library/persist/index_file.hpp"
#include "testing/app_harness.hpp"

namespace slx {
namespace {

// Library tracks whose file holds no media, so that each measurement fails
// at its first poll: one result a frame.
void add_unmeasurable_tracks(Library& library, uint32_t count) {
    library.roots.push_back({"dir:/elsewhere", "/elsewhere", true});
    for (uint32_t id = 1; id <= count; ++id) {
        Track t;
        t.id = id;
        t.path = std::to_string(id) + ".flac";
        t.file_path = test::testdata("app/not-media.bin");
        library.insert_track(std::move(t));
    }
}

// A failed measurement counts as a result just like a successful one, so tracks that can never be
// measured still advance the count.
bool marked(const Track& t) { return t.loudness_measured || t.loudness_failed; }

size_t count_marked(const Library& library) { return std::ranges::count_if(library.tracks, marked); }

// Marked tracks in the stored index; none while no index is stored.
std::optional<size_t> stored_marked(test::AppHarness& h) {
    const auto bytes = storage::read(h.host.storage, persist::index_key);
    if (!bytes) return std::nullopt;
    const auto stored = persist::read_index(*bytes);
    EXPECT_TRUE(stored.has_value());
    // A stored index that cannot be read fails the expectation above and counts as zero, so the
    // test goes on.
    return stored ? count_marked(*stored) : 0;
}

TEST(AppLibraryWork, MeasuringSavesAfterEveryTwentyFifthResultAndAtItsEnd) {
    test::AppHarness h;
    h.frame();
    add_unmeasurable_tracks(h.app.library, 60);
    h.app.playback().audio_settings.auto_level = true;
    std::vector<size_t> saves;
    std::optional<size_t> last;
    for (int frame = 0; frame < 120; ++frame) {
        h.frame();
        // Ten frames after auto-level turned on, at one result a frame, ten of the sixty tracks
        // are done.
        if (frame == 9) {
            ASSERT_TRUE(h.app.library_status);
            EXPECT_TRUE(h.app.library_status->measuring);
            EXPECT_EQ(h.app.library_status->done, 10u);
            EXPECT_EQ(h.app.library_status->total, 60u);
        }
        // Only changes to a stored index are kept, so saves holds the marked count at each save:
        // 25 and 50 during the run and 60 at its end.
        const auto now = stored_marked(h);
        if (now != last && now) saves.push_back(*now);
        last = now;
    }
    EXPECT_EQ(saves, (std::vector<size_t>{25, 50, 60}));
    EXPECT_FALSE(h.app.library_work.loudness);
    EXPECT_FALSE(h.app.library_status);
}

TEST(AppLibraryWork, AutoLevelOffDropsTheQueueAndOnQueuesWhatIsLeft) {
    test::AppHarness h;
    h.frame();
    add_unmeasurable_tracks(h.app.library, 20);
    h.app.playback().audio_settings.auto_level = true;
    for (int frame = 0; frame < 5; ++frame) h.frame();
    // At one result a frame, five frames mark five tracks.
    EXPECT_EQ(count_marked(h.app.library), 5u);

    h.app.playback().audio_settings.auto_level = false;
    h.frame();
    EXPECT_FALSE(h.app.library_work.loudness);
    EXPECT_FALSE(h.app.library_status);
    for (int frame = 0; frame < 5; ++frame) h.frame();
    EXPECT_EQ(count_marked(h.app.library), 5u);

    h.app.playback().audio_settings.auto_level = true;
    h.frame();
    ASSERT_TRUE(h.app.library_work.loudness);
    // Turning auto-level back on queues only the 15 unmarked tracks, and that same frame already
    // yields one result, making 6.
    EXPECT_EQ(h.app.library_work.loudness->queued, 15u);
    EXPECT_EQ(count_marked(h.app.library), 6u);
}

TEST(AppLibraryWork, NothingIsMeasuredWhileAVideoPlaysButAFolderIsScanned) {
    test::AppHarness h;
    h.frame();
    add_unmeasurable_tracks(h.app.library, 3);
    h.open("mp4/h264-aac.mp4");
    h.frame();  // the now-playing record sees the video
    h.app.playback().audio_settings.auto_level = true;
    const std::string tagged = test::testdata("tags/tagged.m4a");
    WalkResult walk;
    walk.key = "dir:" + test::testdata("tags");
    walk.path = walk.canonical = test::testdata("tags");
    walk.name = "tags";
    walk.listed = true;
    walk.files = {{tagged, "tagged.m4a", 1, 1}};
    // A walk result for a folder with one tagged file, queued as if a scan had just listed it.
    h.app.library_work.walked.push_back(walk);
    for (int frame = 0; frame < 20; ++frame) {
        h.frame();
        ASSERT_TRUE(is_playing(h.app.now_playing.state) || h.app.now_playing.state == PlaybackState::Opening)
            << "frame " << frame;
        ASSERT_TRUE(h.app.now_playing.has_video);
    }
    // While the video plays, no track is measured, even though a loudness queue exists.
    EXPECT_EQ(count_marked(h.app.library), 0u);
    ASSERT_TRUE(h.app.library_work.loudness);
    EXPECT_EQ(h.app.library_work.loudness->done, 0u);
    EXPECT_EQ(h.app.library.tracks.size(), 4u);  // the scan went on
    EXPECT_TRUE(h.app.ui.toast.value_or("").ends_with(" tracks (1 new, 0 changed, 0 gone)")) << *h.app.ui.toast;

    // Ending the session stops the video, and the three unmeasurable tracks plus the scanned one
    // then all get results.
    h.app.playback().session.reset();
    for (int frame = 0; frame < 10; ++frame) h.frame();
    EXPECT_EQ(count_marked(h.app.library), 4u);
    EXPECT_FALSE(h.app.library_work.loudness);
}

}  // namespace
}  // namespace slx
