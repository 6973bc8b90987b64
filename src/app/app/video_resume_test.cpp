/*
 * Checks how the App keeps `video_progress`, a map from a library video id to the fraction
 * watched. It covers direct calls to update_video_resume for the current queue item, the case
 * where the current item is not a library video, and progress filled from stored resume records
 * during a frame. Positions and durations are in microseconds, and each case looks at whether an
 * entry exists and what fraction it holds.
 */
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/stored_position.hpp"
#include "host/storage.hpp"
#include "testing/app_harness.hpp"

namespace slx {
namespace {

// Microseconds in one second; every position and duration below is in microseconds.
constexpr int64_t second = 1'000'000;

VideoEntry video(uint32_t id, std::string path, int64_t duration) {
    VideoEntry v;
    v.id = id;
    v.path = std::move(path);
    v.duration = duration;
    return v;
}

TEST(AppVideoResume, SavedPositionsKeepTheProgressOfTheLibraryVideo) {
    struct Case {
        const char* what;
        int64_t stored_duration, duration, position;
        bool written;
        std::optional<float> progress;  // none: no entry
    };
    const Case cases[] = {
        {"580 s of 600", 600 * second, 600 * second, 580 * second, true, 580.0f / 600},
        {"590 s of 600, inside the 12 s margin", 600 * second, 600 * second, 590 * second, true, std::nullopt},
        {"30 s of 2 hours", 7200 * second, 7200 * second, 30 * second, true, 30.0f / 7200},
        {"10 s before the end of 2 hours", 7200 * second, 7200 * second, 7190 * second, true, std::nullopt},
        {"right at the 5 s margin of 250 s", 250 * second, 250 * second, 245 * second, true, 0.98f},
        {"1 µs into that margin", 250 * second, 250 * second, 245 * second + 1, true, std::nullopt},
        {"nothing written", 600 * second, 600 * second, 300 * second, false, std::nullopt},
        {"at the start", 600 * second, 600 * second, 0, true, std::nullopt},
        {"the stored duration when it is longer", 600 * second, 0, 300 * second, true, 0.5f},
        {"the session's duration when it is longer", 600 * second, 1200 * second, 590 * second, true, 590.0f / 1200},
        {"no duration at all", 0, 0, 10 * second, true, std::nullopt},
    };
    test::AppHarness h;
    // The video's duration starts at zero because each case sets it; the queue item carries
    // library id 7 as its third argument, which ties it to this video.
    h.app.library.videos.push_back(video(7, "films/film.mkv", 0));
    h.app.playback().queue.jump_to(h.app.playback().queue.push("/v/films/film.mkv", "film", 7));
    for (const Case& c : cases) {
        h.app.library.videos[0].duration = c.stored_duration;
        // The entry is reset before each call, so a case that expects removal cannot pass on a
        // value left by the previous case.
        h.app.video_progress[7] = 0.25f;  // from an earlier save
        h.app.update_video_resume(c.position, c.duration, c.written);
        const auto found = h.app.video_progress.find(7);
        if (!c.progress) {
            EXPECT_EQ(found, h.app.video_progress.end()) << c.what;
        } else if (found == h.app.video_progress.end()) {
            ADD_FAILURE() << c.what << ": no entry";
        } else {
            EXPECT_NEAR(found->second, *c.progress, 1e-6) << c.what;
        }
    }
}

TEST(AppVideoResume, OnlyALibraryVideoIsFollowed) {
    test::AppHarness h;
    Track track;
    track.id = 3;
    track.path = "a.flac";
    h.app.library.insert_track(track);
    h.app.library.videos.push_back(video(7, "film.mkv", 600 * second));
    PlayQueue& queue = h.app.playback().queue;
    // The current item first has no library id, then id 3, which belongs to a track. In both cases
    // the whole map, including the entry for video 7, must stay as it was.
    for (const std::optional<uint32_t> id : {std::optional<uint32_t>(), std::optional<uint32_t>(3)}) {
        queue.jump_to(queue.push("/v/a", "a", id));
        h.app.video_progress = {{3, 0.25f}, {7, 0.25f}};
        h.app.update_video_resume(0, 600 * second, false);
        EXPECT_EQ(h.app.video_progress, (std::map<uint32_t, float>{{3, 0.25f}, {7, 0.25f}})) << id.value_or(0);
    }
}

TEST(AppVideoResume, TheStoredResumeItemsFillTheProgressOnceTheLibraryIsIdle) {
    test::AppHarness h;
    h.frame();
    h.app.library.videos = {video(1, "films/film.mkv", 7200 * second), video(2, "late.mkv", 7200 * second),
                            video(3, "none.mkv", 7200 * second)};
    storage::write_atomic(h.host.storage, stored_position::resume_key("film.mkv"),
                          stored_position::encode_resume(30'000));
    storage::write_atomic(h.host.storage, stored_position::resume_key("late.mkv"),
                          stored_position::encode_resume(7'190'000));
    h.frame();
    ASSERT_EQ(h.app.video_progress.size(), 1u);
    EXPECT_NEAR(h.app.video_progress.at(1), 30.0f / 7200, 1e-6);
}

}  // namespace
}  // namespace slx
