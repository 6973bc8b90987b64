/*
 * Tests LibraryWork's queues and the poster and loudness background steps. Harness holds a
 * library, the work and a fake clock that moves 100 µs on each call, so a step's budget allows
 * only a bounded number of polls. Its opener reads test data files and fails for "missing". The
 * tests check queue dedup, save timing, failure marking and that a running job outlives its
 * dropped queue.
 */
#include <gtest/gtest.h>

#include "library/videos/videos.hpp"
#include "library/work/library_work.hpp"
#include "testing/core_support.hpp"
#include "testing/session_support.hpp"

namespace slx {
namespace {

using Items = std::vector<WorkItem>;

// Only id and path are set, which is all the loudness results need to find the track.
Track track(uint32_t id) {
    Track t;
    t.id = id;
    t.path = std::to_string(id) + ".flac";
    return t;
}

TEST(LibraryWorkQueues, QueueOnlyWithDecodersAndNewIds) {
    LibraryWork work;
    // Without decoders nothing is queued.
    work.queue_posters({{1, "a"}});
    EXPECT_FALSE(work.posters);
    work.decoders = std::make_shared<test::TestDecoders>();
    // An empty list makes no queue even with decoders.
    work.queue_posters({});
    EXPECT_FALSE(work.posters);
    work.queue_posters({{1, "a"}, {2, "b"}});
    ASSERT_TRUE(work.posters);
    EXPECT_EQ(work.posters->queued, 2u);
    // Id 2 is already held, so "c" is skipped and only id 3 is added, bringing queued to 3.
    work.queue_posters({{2, "c"}, {3, "d"}});
    EXPECT_EQ(work.posters->queued, 3u);
    EXPECT_EQ(work.posters->items, (std::deque<WorkItem>{{1, "a"}, {2, "b"}, {3, "d"}}));
    work.queue_loudness({{5, "e"}});
    EXPECT_EQ(work.loudness->queued, 1u);
}

struct Harness {
    Library library;
    LibraryWork work;
    int64_t clock = 0;
    // Each call moves the clock by 100 µs, so a step ends its polling after about budget / 100
    // calls.
    scan::Clock now = [this] { return clock += 100; };

    // Files named "missing" do not open.
    scan::Opener opener() {
        return [](const std::string& path) -> std::expected<std::unique_ptr<MediaSource>, OpenFailure> {
            if (path == "missing") return std::unexpected(OpenFailure{"No such file or directory"});
            return std::make_unique<MemorySource>(
                std::make_shared<const std::vector<uint8_t>>(test::read_testdata(path)));
        };
    }
};

TEST(LibraryWorkQueues, LoudnessSavesEveryTwentyFifthResultAndAtTheEnd) {
    Harness h;
    // Every measurement fails, one a frame.
    auto decoders = std::make_shared<test::TestDecoders>();
    decoders->refused_audio.insert("flac");
    h.work.decoders = decoders;
    Items items;
    for (uint32_t id = 1; id <= 60; ++id) {
        h.library.insert_track(track(id));
        items.emplace_back(id, "flac/seektable.flac");
    }
    h.work.queue_loudness(items);
    std::vector<uint64_t> saves_at;
    // The cap of 200 frames ends the loop if the queue never finishes.
    for (int frame = 0; frame < 200 && h.work.loudness; ++frame) {
        const auto outcome = scan::loudness_step(h.library, h.work, h.opener(), h.now, 4000);
        if (outcome != scan::BackgroundOutcome::Working)
            saves_at.push_back(h.work.loudness ? h.work.loudness->done : 60);
    }
    EXPECT_FALSE(h.work.loudness);
    // With 25 results per save, saves come at 25 and 50 done, and then Finished comes at 60.
    EXPECT_EQ(saves_at, (std::vector<uint64_t>{25, 50, 60}));
    EXPECT_TRUE(h.library.find_track(7)->loudness_failed);

    // Files that do not open are all marked in one frame.
    h.library.insert_track(track(61));
    // start_next records every open failure in one loop, and the queue empties in the same frame.
    h.work.queue_loudness({{61, "missing"}});
    EXPECT_EQ(scan::loudness_step(h.library, h.work, h.opener(), h.now, 4000), scan::BackgroundOutcome::Finished);
    EXPECT_TRUE(h.library.find_track(61)->loudness_failed);
}

TEST(LibraryWorkQueues, MeasuresATrack) {
    Harness h;
    h.work.decoders = std::make_shared<test::TestDecoders>();
    h.library.insert_track(track(1));
    h.work.queue_loudness({{1, "flac/seektable.flac"}});
    for (int frame = 0; frame < 10000 && h.work.loudness; ++frame) {
        scan::loudness_step(h.library, h.work, h.opener(), h.now, 4000);
    }
    EXPECT_FALSE(h.work.loudness);
    const Track* t = h.library.find_track(1);
    EXPECT_TRUE(t->loudness_measured) << t->loudness_failed;
    EXPECT_TRUE(t->track_loudness);
}

TEST(LibraryWorkQueues, PosterFailuresAreMarked) {
    Harness h;
    h.work.decoders = std::make_shared<test::TestDecoders>();
    h.library.roots.push_back({"dir:/v", "/v", true});
    // The absolute path "missing" makes the opener fail, so the failure is recorded without any
    // job.
    h.library.upsert_video(0, {"missing", "a.mp4", 1, 1}, VideoInfo{"", "h264", "", 1, 2, 2});
    h.work.queue_posters(h.library.videos_needing_posters());
    EXPECT_EQ(scan::poster_step(h.library, h.work, h.opener(), h.now, 4000), scan::BackgroundOutcome::Finished);
    EXPECT_TRUE(h.library.videos[0].poster_failed);
    EXPECT_TRUE(h.library.videos_needing_posters().empty());
}

TEST(LibraryWorkQueues, AMeasurementUnderWayOutlivesItsDroppedQueue) {
    Harness h;
    h.work.decoders = std::make_shared<test::TestDecoders>();
    for (uint32_t id = 1; id <= 3; ++id) h.library.insert_track(track(id));
    h.work.queue_loudness({{1, "app/long.flac"}, {2, "app/long.flac"}, {3, "app/long.flac"}});
    // A 200 µs budget allows only a couple of clock calls, so the first measurement is still
    // running after this frame.
    EXPECT_EQ(scan::loudness_step(h.library, h.work, h.opener(), h.now, 200), scan::BackgroundOutcome::Working);
    ASSERT_EQ(h.work.loudness_jobs, 1u) << "the measurement should take more than a frame";
    // Ids 2 and 3 were never started and go with the queue.
    h.work.loudness.reset();  // auto-level went off
    scan::BackgroundOutcome last = scan::BackgroundOutcome::Working;
    for (int frame = 0; frame < 10000 && h.work.loudness_jobs != 0; ++frame) {
        last = scan::loudness_step(h.library, h.work, h.opener(), h.now, 200);
    }
    EXPECT_EQ(h.work.loudness_jobs, 0u);
    // With no queue, count answers Save as soon as results arrive.
    EXPECT_EQ(last, scan::BackgroundOutcome::Save);
    EXPECT_TRUE(h.library.find_track(1)->loudness_measured);
    EXPECT_FALSE(h.library.find_track(2)->loudness_measured || h.library.find_track(2)->loudness_failed);
    // With no queue and no job, a step does nothing and answers Working.
    EXPECT_EQ(scan::loudness_step(h.library, h.work, h.opener(), h.now, 200), scan::BackgroundOutcome::Working);
}

}  // namespace
}  // namespace slx
