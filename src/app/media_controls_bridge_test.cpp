// The media controls bridge through whole App frames, with controls that
// record what is sent and hand out the requests a test queues.

#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "testing/command_harness.hpp"
#include "testing/fake_media_controls.hpp"

namespace slx {
namespace {

constexpr float float_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();
constexpr int64_t int64_max = std::numeric_limits<int64_t>::max();
constexpr int64_t int64_min = std::numeric_limits<int64_t>::min();

// A command harness whose host holds fake media controls. `controls` is taken before the fake is
// moved into the host; the host's unique_ptr keeps the same object, so the pointer stays usable
// for the harness's life.
struct Bridge : test::CommandHarness {
    Bridge() {
        auto fake = std::make_unique<test::FakeMediaControls>();
        controls = fake.get();
        host.media_controls = std::move(fake);
    }
    // Plays long.flac until its clock runs.
    void playing() {
        load("app/long.flac");
        // Waits until the session reports `Playing`, then runs one more frame so that state has
        // been published.
        ASSERT_TRUE(frame_until([&] { return app.playback().session->status() == SessionStatus::Playing; }));
        frame();
    }
    void paused() {
        playing();
        // The pause is stamped with the harness clock, and the following frame publishes the
        // paused state.
        app.playback().session->pause(now());
        frame();
    }
    void send(int32_t kind, float value = 0, int64_t micros = 0) {
        // The event is queued on the fake and taken by the App during the frame run right after.
        controls->events.push_back({kind, value, micros});
        frame();
    }
    test::FakeMediaControls* controls = nullptr;
};

TEST(MediaControlsBridge, PlayPauseToggleAndStop) {
    struct Row {
        const char* name;
        bool playing;
        int32_t kind;
        bool play_wanted;
        bool at_start;
    };
    const Row rows[] = {
        {"play while paused", false, MediaKeyEvent::Play, true, false},
        {"play while playing", true, MediaKeyEvent::Play, true, false},
        {"pause while playing", true, MediaKeyEvent::Pause, false, false},
        {"pause while paused", false, MediaKeyEvent::Pause, false, false},
        {"toggle while playing", true, MediaKeyEvent::PlayPause, false, false},
        {"toggle while paused", false, MediaKeyEvent::PlayPause, true, false},
        {"stop while playing", true, MediaKeyEvent::Stop, false, true},
        {"stop while paused", false, MediaKeyEvent::Stop, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row builds a fresh harness, so no state carries over between rows.
        Bridge h;
        row.playing ? h.playing() : h.paused();
        h.send(row.kind);
        EXPECT_EQ(h.app.playback().session->play_wanted, row.play_wanted);
        // Stop does not end the session: it leaves it paused with the target at 0.
        if (row.at_start) {
            EXPECT_EQ(h.app.playback().session->status(), SessionStatus::Paused);
            EXPECT_EQ(h.target(), 0);
        } else {
            EXPECT_GT(h.app.playback().session->clock_position(h.now()), 0);
        }
    }
}

TEST(MediaControlsBridge, SeeksAreHeldWithinTheItem) {
    struct Row {
        int32_t kind;
        int64_t micros;
        int64_t expected;
    };
    // long.flac is 30 s long, so seeks past the end stop at 29'999'000. Negative targets and int64
    // extremes, including `SeekBy` with `int64_max` or `int64_min`, end inside the item rather
    // than wrapping around.
    for (const Row row : {Row{MediaKeyEvent::SeekTo, 40'000'000, 29'999'000}, Row{MediaKeyEvent::SeekTo, -5, 0},
                          Row{MediaKeyEvent::SeekTo, int64_min, 0}, Row{MediaKeyEvent::SeekBy, int64_max, 29'999'000},
                          Row{MediaKeyEvent::SeekBy, int64_min, 0}, Row{MediaKeyEvent::SeekBy, -1'000'000'000, 0}}) {
        SCOPED_TRACE(row.micros);
        Bridge h;
        h.paused();
        h.send(row.kind, 0, row.micros);
        EXPECT_EQ(h.target(), row.expected);
    }
}

TEST(MediaControlsBridge, RateAndVolume) {
    struct Row {
        const char* name;
        int32_t kind;
        float value;
        double speed;
        float volume;
    };
    // Kind 8 is the rate event, given as a raw number. Rates at or below zero become 0.25, volumes
    // are clamped to 0..1, and non-finite values and unknown kinds leave speed 1 and volume 1.
    const Row rows[] = {
        {"rate 2", 8, 2.0f, 2.0, 1.0f},
        {"rate 0", 8, 0.0f, 0.25, 1.0f},
        {"rate -3", 8, -3.0f, 0.25, 1.0f},
        {"rate NaN", 8, float_nan, 1.0, 1.0f},
        {"rate infinity", 8, inf_f, 1.0, 1.0f},
        {"rate minus infinity", 8, -inf_f, 1.0, 1.0f},
        {"volume a half", MediaKeyEvent::SetVolume, 0.5f, 1.0, 0.5f},
        {"volume 1.5", MediaKeyEvent::SetVolume, 1.5f, 1.0, 1.0f},
        {"volume -1", MediaKeyEvent::SetVolume, -1.0f, 1.0, 0.0f},
        {"volume NaN", MediaKeyEvent::SetVolume, float_nan, 1.0, 1.0f},
        {"volume infinity", MediaKeyEvent::SetVolume, inf_f, 1.0, 1.0f},
        {"unknown kind -1", -1, 0.5f, 1.0, 1.0f},
        {"unknown kind 42", 42, 0.5f, 1.0, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bridge h;
        h.playing();
        const size_t states = h.controls->playback_states.size();
        // Every row sends `int64_max` as micros; the checks show speed, volume and play_wanted
        // stay exactly as the row states.
        h.send(row.kind, row.value, int64_max);
        EXPECT_EQ(h.app.playback().speed, row.speed);
        EXPECT_EQ(h.app.playback().volume, row.volume);
        EXPECT_TRUE(h.app.playback().session->play_wanted);
        h.frame();  // the next publication, the clock not yet moved on
        const bool rate_changed = row.speed != 1.0;
        // Only a changed rate makes the next frame send one more playback state; otherwise that
        // frame sends none.
        EXPECT_EQ(h.controls->playback_states.size(), states + (rate_changed ? 1 : 0));
        if (rate_changed) {
            EXPECT_EQ(h.controls->playback_states.back().rate, static_cast<float>(row.speed));
        }
    }
}

TEST(MediaControlsBridge, ManyEventsInOneFrameRunInOrder) {
    Bridge h;
    h.paused();
    // 300 volume events in one frame end at 300 / 300 × 0.5 = 0.5, and the two toggles from paused
    // cancel out, leaving play unwanted.
    for (int i = 1; i <= 300; ++i) h.controls->events.push_back({MediaKeyEvent::SetVolume, i / 300.0f * 0.5f, 0});
    h.controls->events.push_back({MediaKeyEvent::PlayPause, 0, 0});
    h.controls->events.push_back({MediaKeyEvent::PlayPause, 0, 0});
    h.frame();
    // All queued events are taken within a single frame, in the order they were queued.
    EXPECT_TRUE(h.controls->events.empty());
    EXPECT_EQ(h.app.playback().volume, 0.5f);
    EXPECT_FALSE(h.app.playback().session->play_wanted);
    h.frame();
    // The final volume of 0.5 is sent to the controls by the next frame.
    EXPECT_EQ(h.controls->volumes.back(), 0.5f);
}

TEST(MediaControlsBridge, PublishedTitles) {
    // "song.flac" loses its extension; ".hidden" keeps its only dot at position 0;
    // "archive.backup1" keeps its 8-character extension, which is longer than 6 including the dot.
    for (const char* name : {"song.flac", ".hidden", "archive.backup1"}) {
        SCOPED_TRACE(name);
        Bridge h;
        const std::string path = h.folder.path() + "/" + name;
        std::filesystem::copy_file(test::testdata("app/long.flac"), path);
        auto source = host::open_media(MediaPath{path});
        ASSERT_TRUE(source.has_value());
        // The session is built directly and `media_name` set by hand, since the published title is
        // taken from `media_name` when there is no title tag.
        h.app.playback().session.emplace(std::move(*source), h.app.playback().factory);
        h.app.media_name = name;
        ASSERT_TRUE(h.frame_until([&] { return h.ready(); }));
        h.frame();
        ASSERT_FALSE(h.controls->published.empty());
        const NowPlayingInfo& info = h.controls->published.back();
        EXPECT_EQ(info.title, name == std::string("song.flac") ? "song" : name);
        EXPECT_TRUE(info.length_known);
        EXPECT_EQ(info.length_us, 30'000'000);
    }
    // The last dot is the one cut, so "a.b.mp3" keeps "a.b"; ".webm" with its dot is 5 characters,
    // within the limit.
    EXPECT_EQ(media_controls::title_from_name("a.b.mp3"), "a.b");
    EXPECT_EQ(media_controls::title_from_name("noext"), "noext");
    EXPECT_EQ(media_controls::title_from_name("clip.webm"), "clip");
}

TEST(MediaControlsBridge, SendsOnlyWhatChanged) {
    Bridge h;
    h.playing();
    const size_t published = h.controls->published.size();
    ASSERT_FALSE(h.controls->playback_states.empty());
    EXPECT_EQ(h.controls->playback_states.back().status, PlaybackRecord::Playing);
    EXPECT_TRUE(h.controls->playback_states.back().has_session);
    EXPECT_TRUE(h.controls->playback_states.back().duration_known);
    const size_t states = h.controls->playback_states.size();
    const size_t volumes = h.controls->volumes.size();
    // Steady playing over 100 frames sends no new playback state, metadata or volume.
    for (int i = 0; i < 100; ++i) h.frame();
    EXPECT_EQ(h.controls->playback_states.size(), states) << "a second of playing sends nothing";
    EXPECT_EQ(h.controls->published.size(), published);
    EXPECT_EQ(h.controls->volumes.size(), volumes);

    const int64_t before = h.controls->playback_states.back().position_us;
    // A 2-second jump sends exactly one new playback state, whose position is more than 1.5 s past
    // the previous one.
    h.app.playback().session->seek(h.app.playback().session->clock_position(h.now()) + 2'000'000);
    h.frame();
    ASSERT_EQ(h.controls->playback_states.size(), states + 1);
    EXPECT_GT(h.controls->playback_states.back().position_us, before + 1'500'000);

    // Muting sends a volume of 0 to the controls while the App's own volume level is left as it
    // was.
    h.app.handle_command(h.host, cmd::ToggleMute{}, h.now());
    h.frame();
    EXPECT_EQ(h.controls->volumes.back(), 0.0f);
}

}  // namespace
}  // namespace slx
