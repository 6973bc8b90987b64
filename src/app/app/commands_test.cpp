// The command handler over real sessions: each row sets up a fixture, runs
// one command and checks the state it leaves and the exact message.

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "testing/command_harness.hpp"

namespace slx {
namespace {

using test::CommandHarness;

// Used as the input in rows that check that a value which is not a number changes nothing.
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
// One second in microseconds, the unit used for positions and seek targets.
constexpr int64_t s = 1'000'000;

// One seek case: the fixture, the position it is held at, the command, the expected seek target in
// microseconds, and the exact toast or none.
struct SeekRow {
    const char* name;
    const char* fixture;
    int64_t at;
    Command command;
    int64_t expected;
    std::optional<std::string> message;
};

// In these rows app/long.flac ends at 30 s, and targets are held between 0 and 29'999'000. For
// example, 20 s + 30 s = 50 s lands at 29'999'000. SeekBy's message gives the amount asked for,
// not the clamped one: the least int32 in milliseconds shows as "− 2147483 s". A NaN fraction
// leaves the target at the held 3 s.
TEST(Commands, SeeksAreHeldBetweenTheStartAndOneMillisecondBeforeTheEnd) {
    const SeekRow rows[] = {
        {"back 5 s at 2 s", "app/long.flac", 2 * s, cmd::SeekBy{-5000}, 0, "\u2212 5 s"},
        {"on 30 s at 20 s", "app/long.flac", 20 * s, cmd::SeekBy{30000}, 29'999'000, "+ 30 s"},
        {"back by the least 32-bit value", "app/long.flac", 20 * s, cmd::SeekBy{std::numeric_limits<int32_t>::min()}, 0,
         "\u2212 2147483 s"},
        {"on by the largest 32-bit value", "app/long.flac", 0, cmd::SeekBy{std::numeric_limits<int32_t>::max()},
         29'999'000, "+ 2147483 s"},
        {"half way", "app/long.flac", 0, cmd::SeekToFraction{0.5f}, 15'000'000, std::nullopt},
        {"twice the length", "app/long.flac", 0, cmd::SeekToFraction{2.0f}, 29'999'000, std::nullopt},
        {"a fraction that is not a number", "app/long.flac", 3 * s, cmd::SeekToFraction{nan_f}, 3 * s, std::nullopt},
        {"to the end", "app/long.flac", 0, cmd::JumpToEnd{}, 29'750'000, std::nullopt},
        {"to the end of 100 ms", "wav/sine-s16.wav", 0, cmd::JumpToEnd{}, 0, std::nullopt},
        {"to the start", "app/long.flac", 5 * s, cmd::JumpToStart{}, 0, std::nullopt},
        {"to the largest time", "app/long.flac", 0, cmd::SeekTo{std::numeric_limits<int64_t>::max()}, 29'999'000,
         std::nullopt},
        {"to the least time", "app/long.flac", 5 * s, cmd::SeekTo{std::numeric_limits<int64_t>::min()}, 0,
         std::nullopt},
    };
    // Each row gets a fresh harness, so no seek or loaded file carries over to the next row.
    for (const SeekRow& row : rows) {
        SCOPED_TRACE(row.name);
        CommandHarness h;
        h.load(row.fixture);
        h.hold_at(row.at);
        EXPECT_EQ(h.run(row.command), row.message);
        EXPECT_EQ(h.target(), row.expected);
    }
}

// With no session, each of these commands returns no message, and none of them creates a session.
TEST(Commands, SeeksWithoutASessionDoNothing) {
    CommandHarness h;
    for (const Command& c : {Command{cmd::SeekBy{5000}}, Command{cmd::JumpToEnd{}}, Command{cmd::SeekTo{5}},
                             Command{cmd::PlayPause{}}, Command{cmd::FrameStep{1}}, Command{cmd::LoopMark{}}}) {
        EXPECT_EQ(h.run(c), std::nullopt);
    }
    EXPECT_FALSE(h.app.playback().session);
}

// One volume case: the volume and mute state to start from, the command, the expected volume and
// mute state, and the exact toast or none.
struct VolumeRow {
    const char* name;
    float volume;
    bool muted;
    Command command;
    float expected_volume;
    bool expected_muted;
    std::optional<std::string> message;
};

// A step up while muted unmutes, but stepping or setting down to 0 keeps mute. Setting 0.5 while
// muted unmutes. NaN and infinity leave the volume and mute state as they were, and 1.5 is held to
// 1.0. SetVolume never shows a message.
TEST(Commands, VolumeAndMute) {
    const VolumeRow rows[] = {
        {"step up while muted", 1.0f, true, cmd::VolumeStep{5}, 1.0f, false, "Volume 100%"},
        {"step down to nothing keeps mute", 0.02f, true, cmd::VolumeStep{-5}, 0.0f, true, "Volume 0%"},
        {"step down unmuted", 0.5f, false, cmd::VolumeStep{-127}, 0.0f, false, "Volume 0%"},
        {"set 0 while muted", 0.5f, true, cmd::SetVolume{0.0f}, 0.0f, true, std::nullopt},
        {"set a half while muted", 0.2f, true, cmd::SetVolume{0.5f}, 0.5f, false, std::nullopt},
        {"set NaN", 0.3f, true, cmd::SetVolume{nan_f}, 0.3f, true, std::nullopt},
        {"set infinity", 0.3f, false, cmd::SetVolume{std::numeric_limits<float>::infinity()}, 0.3f, false,
         std::nullopt},
        {"set 1.5", 0.3f, false, cmd::SetVolume{1.5f}, 1.0f, false, std::nullopt},
        {"mute", 0.7f, false, cmd::ToggleMute{}, 0.7f, true, "Muted"},
        {"unmute", 0.7f, true, cmd::ToggleMute{}, 0.7f, false, "Sound on"},
    };
    for (const VolumeRow& row : rows) {
        SCOPED_TRACE(row.name);
        CommandHarness h;
        h.load("app/long.flac");
        // Playback and session start with the same values. The checks below need the command to
        // change both in step.
        h.app.playback().volume = h.app.playback().session->volume = row.volume;
        h.app.playback().muted = h.app.playback().session->muted = row.muted;
        EXPECT_EQ(h.run(row.command), row.message);
        EXPECT_EQ(h.app.playback().volume, row.expected_volume);
        EXPECT_EQ(h.app.playback().muted, row.expected_muted);
        EXPECT_EQ(h.app.playback().session->volume, row.expected_volume);
        EXPECT_EQ(h.app.playback().session->muted, row.expected_muted);
    }
}

// One speed case: the command, the speed expected afterwards in both playback and the session, and
// the exact toast or none.
struct SpeedRow {
    const char* name;
    Command command;
    double expected;
    std::optional<std::string> message;
};

// Speed is held between 0.25 and 4: 10 gives 4 and 0.1 gives 0.25. One step up from 1 gives 1.25,
// and 127 steps down stop at 0.25. NaN and minus infinity leave 1.0 and show no message.
TEST(Commands, SpeedIsHeldToItsRangeAndNonNumbersChangeNothing) {
    const SpeedRow rows[] = {
        {"ten times", cmd::SetSpeed{10.0f}, 4.0, "Speed 4\u00d7"},
        {"a tenth", cmd::SetSpeed{0.1f}, 0.25, "Speed 0.25\u00d7"},
        {"NaN", cmd::SetSpeed{nan_f}, 1.0, std::nullopt},
        {"minus infinity", cmd::SetSpeed{-std::numeric_limits<float>::infinity()}, 1.0, std::nullopt},
        {"one step up", cmd::SpeedStep{1}, 1.25, "Speed 1.25\u00d7"},
        {"127 steps down", cmd::SpeedStep{-127}, 0.25, "Speed 0.25\u00d7"},
        {"normal", cmd::SpeedNormal{}, 1.0, "Speed 1\u00d7"},
    };
    for (const SpeedRow& row : rows) {
        SCOPED_TRACE(row.name);
        CommandHarness h;
        h.load("app/long.flac");
        EXPECT_EQ(h.run(row.command), row.message);
        EXPECT_EQ(h.app.playback().speed, row.expected);
        EXPECT_EQ(h.app.playback().session->speed, row.expected);
    }
}

// A file with one audio track refuses to cycle. The two-track file moves to its second track, and
// an id that is no track gives only "Audio: ".
TEST(Commands, AudioTracks) {
    CommandHarness one;
    one.load("app/long.flac");
    EXPECT_EQ(one.run(cmd::NextAudioTrack{}), "Only one audio track in this file.");

    CommandHarness two;
    two.load("mp4/vp9-opus-flac.mp4");
    ASSERT_EQ(two.app.now_playing.audio_tracks.size(), 2u);
    EXPECT_EQ(two.press(cmd::NextAudioTrack{}), "Audio: Audio 2 (flac, mono)");
    EXPECT_EQ(two.app.playback().session->shared->audio_track->id, two.app.now_playing.audio_tracks[1].id);
    EXPECT_EQ(two.run(cmd::SelectAudioTrack{999}), "Audio: ");
}

// Two warnings count as shown. Switching the audio track removes the "audio disabled" one among
// them but keeps the video warning and "other". warnings_shown drops from 2 to 1 so it still
// counts only what was shown.
TEST(Commands, ASwitchOfAudioTrackForgetsTheDroppedWarningsItShowed) {
    CommandHarness h;
    h.load("mp4/vp9-opus-flac.mp4");
    std::vector<std::string>& warnings = h.app.playback().session->shared->warnings;
    warnings = {"video disabled (x): test", "audio disabled (opus): test", "other"};
    h.app.warnings_shown = 2;
    h.run(cmd::SelectAudioTrack{h.app.now_playing.audio_tracks[1].id});
    EXPECT_EQ(warnings, (std::vector<std::string>{"video disabled (x): test", "other"}));
    EXPECT_EQ(h.app.warnings_shown, 1u);
}

// Cycling goes track 0, track 1, off, then back to track 0. An id that is no subtitle track
// selects off.
TEST(Commands, SubtitlesCycleThroughTheTracksAndOff) {
    CommandHarness none;
    none.load("app/long.flac");
    EXPECT_EQ(none.run(cmd::NextSubtitles{}), "No subtitles in this file.");

    CommandHarness h;
    h.load("mkv/subtitles.mkv");
    const std::vector<TrackChoice> tracks = h.app.now_playing.subtitle_tracks;
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(h.press(cmd::SelectSubtitles{std::nullopt}), "Subtitles off");
    EXPECT_EQ(h.app.playback().session->shared->subtitle_track, std::nullopt);
    EXPECT_EQ(h.press(cmd::NextSubtitles{}), "Subtitles: " + tracks[0].label);
    EXPECT_EQ(h.app.playback().session->shared->subtitle_track, tracks[0].id);
    EXPECT_EQ(h.press(cmd::NextSubtitles{}), "Subtitles: " + tracks[1].label);
    EXPECT_EQ(h.press(cmd::NextSubtitles{}), "Subtitles off");
    EXPECT_EQ(h.press(cmd::NextSubtitles{}), "Subtitles: " + tracks[0].label);
    EXPECT_EQ(h.press(cmd::SelectSubtitles{12345}), "Subtitles off");
    EXPECT_EQ(h.app.playback().session->shared->subtitle_track, std::nullopt);
}

// LoopSetEnd with no start is refused. The first mark sets only A, so the session loop stays off.
// A B 0.1 s after A is refused and loop_b stays unset. B at 5 s sets the session loop to (2 s, 5
// s), and the next mark clears both points.
TEST(Commands, TheABLoop) {
    CommandHarness h;
    h.load("app/long.flac");
    h.hold_at(2 * s);
    EXPECT_EQ(h.run(cmd::LoopSetEnd{}), "Set the loop start first (I).");
    EXPECT_EQ(h.run(cmd::LoopMark{}), "Loop start 0:02");
    EXPECT_EQ(h.app.playback().session->ab_loop, std::nullopt);
    h.hold_at(2'100'000);
    EXPECT_EQ(h.run(cmd::LoopMark{}), "Loop end must come after the start.");
    EXPECT_EQ(h.app.playback().loop_b, std::nullopt);
    h.hold_at(5 * s);
    EXPECT_EQ(h.run(cmd::LoopMark{}), "Looping 0:02 to 0:05");
    EXPECT_EQ(h.app.playback().session->ab_loop, std::pair(2 * s, 5 * s));
    EXPECT_EQ(h.run(cmd::LoopMark{}), "Loop cleared");
    EXPECT_EQ(h.app.playback().loop_a, std::nullopt);
    EXPECT_EQ(h.app.playback().session->ab_loop, std::nullopt);

    // A new start after the end clears the end.
    h.hold_at(2 * s);
    h.run(cmd::LoopSetStart{});
    h.hold_at(5 * s);
    h.run(cmd::LoopSetEnd{});
    h.hold_at(7 * s);
    EXPECT_EQ(h.run(cmd::LoopSetStart{}), "Loop start 0:07");
    EXPECT_EQ(h.app.playback().loop_a, 7 * s);
    EXPECT_EQ(h.app.playback().loop_b, std::nullopt);
    // With B gone, the session's loop is turned off as well.
    EXPECT_EQ(h.app.playback().session->ab_loop, std::nullopt);
}

// One chapter case: the held position, the direction, the expected seek target, and the exact
// message. An empty target means no seek happens.
struct ChapterRow {
    const char* name;
    int64_t at;
    int8_t direction;
    std::optional<int64_t> target;
    const char* message;
};

// Each row loads the chapter fixture fresh, holds a position and steps once. When the row expects
// no seek, the target must still equal the held position. Even −127 steps from the very start
// stays at 0 and names the first chapter.
TEST(Commands, ChapterSteps) {
    const ChapterRow rows[] = {
        {"back 2 s into the second", 10 * s, -1, 0, "Chapter: Opening"},
        {"back 5 s into the second", 13 * s, -1, 8 * s, "Chapter"},
        {"on just before the third", 7'700'000, 1, 15 * s, "Chapter: Ending"},
        {"on in the last", 16 * s, 1, std::nullopt, "That was the last chapter."},
        {"back at the very start", 0, -127, 0, "Chapter: Opening"},
    };
    for (const ChapterRow& row : rows) {
        SCOPED_TRACE(row.name);
        CommandHarness h;
        h.load("app/chapters.mka");
        h.hold_at(row.at);
        EXPECT_EQ(h.run(cmd::ChapterStep{row.direction}), row.message);
        EXPECT_EQ(h.target(), row.target.value_or(row.at));
    }
    CommandHarness none;
    none.load("app/long.flac");
    EXPECT_EQ(none.run(cmd::ChapterStep{1}), "No chapters in this file.");
}

// A queue of `count` entries of the fixture, the one at `current` playing and ready.
void play_queue(CommandHarness& h, const char* fixture, size_t count, size_t current) {
    // Pushes count copies of the fixture, with empty titles and no library id.
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < count; ++i)
        ids.push_back(h.app.playback().queue.push(test::testdata(fixture), "", std::nullopt));
    h.app.play_queue_item(h.host, ids[current]);
    // Plays the chosen entry and steps until the harness reports it ready, so the commands act on
    // a loaded session.
    ASSERT_TRUE(h.step_until([&] { return h.ready(); }));
    h.refresh();
}

TEST(Commands, QueueCommands) {
    {
        SCOPED_TRACE("next at the end");
        CommandHarness h;
        play_queue(h, "app/long.flac", 1, 0);
        EXPECT_EQ(h.run(cmd::Next{}), "That's the end of the playlist.");
    }
    {
        SCOPED_TRACE("repeat and shuffle");
        CommandHarness h;
        play_queue(h, "app/long.flac", 2, 0);
        // next_entry is set by hand, so the test can show that CycleRepeat clears the prepared
        // choice.
        h.app.playback().next_entry = 5;
        EXPECT_EQ(h.run(cmd::CycleRepeat{}), "Repeat all");
        EXPECT_EQ(h.app.playback().next_entry, std::nullopt);
        EXPECT_EQ(h.run(cmd::CycleRepeat{}), "Repeat one");
        EXPECT_EQ(h.run(cmd::CycleRepeat{}), "Repeat off");
        EXPECT_EQ(h.run(cmd::ToggleShuffle{}), "Shuffle on");
        EXPECT_TRUE(h.app.playback().queue.shuffle());
    }
    {
        SCOPED_TRACE("clear");
        CommandHarness h;
        play_queue(h, "app/long.flac", 2, 0);
        // Clearing the queue leaves the playing session in place, and the session is not failed.
        EXPECT_EQ(h.run(cmd::ClearQueue{}), "Playlist cleared");
        EXPECT_TRUE(h.app.playback().queue.entries().empty());
        ASSERT_TRUE(h.app.playback().session);
        EXPECT_NE(h.app.playback().session->status(), SessionStatus::Failed);
    }
    {
        SCOPED_TRACE("previous in the only entry");
        CommandHarness h;
        play_queue(h, "app/long.flac", 1, 0);
        h.hold_at(2 * s);
        // Previous in a queue of one entry restarts that entry: there is no message and the target
        // is 0.
        EXPECT_EQ(h.run(cmd::Previous{}), std::nullopt);
        EXPECT_EQ(h.target(), 0);
    }
    {
        // 2 s into the second entry, Previous moves both the queue's current entry and the session
        // to the first entry.
        SCOPED_TRACE("previous 2 s into the second");
        CommandHarness h;
        play_queue(h, "app/long.flac", 2, 1);
        const uint32_t first = h.app.playback().queue.entries()[0].id;
        h.hold_at(2 * s);
        h.run(cmd::Previous{});
        ASSERT_NE(h.app.playback().queue.current(), nullptr);
        EXPECT_EQ(h.app.playback().queue.current()->id, first);
        EXPECT_EQ(h.app.playback().session->entry_id, first);
    }
    {
        SCOPED_TRACE("unknown ids");
        CommandHarness h;
        play_queue(h, "app/long.flac", 2, 0);
        const std::vector<QueueEntry> before = h.app.playback().queue.entries();
        // Unknown ids, and moves by the largest and least int8 amounts, leave both the queue and
        // the playing entry unchanged.
        for (const Command& c :
             {Command{cmd::PlayQueueEntry{999}}, Command{cmd::RemoveQueueEntry{999}},
              Command{cmd::MoveQueueEntry{999, 127}}, Command{cmd::MoveQueueEntry{before[0].id, 127}},
              Command{cmd::MoveQueueEntry{before[0].id, -128}}}) {
            h.run(c);
        }
        EXPECT_EQ(h.app.playback().queue.entries().size(), 2u);
        EXPECT_EQ(h.app.playback().session->entry_id, before[0].id);
    }
}

// Removing the only entry while it plays ends the session and empties the host picture. The
// picture's serial goes up by exactly one, and a layer redraw is requested.
TEST(Commands, RemovingThePlayingEntryOfAOneEntryQueueStopsPlayback) {
    CommandHarness h;
    play_queue(h, "app/long.flac", 1, 0);
    h.host.picture.width = 4;
    h.host.picture.rgba.assign(64, 1);
    const uint64_t serial = h.host.picture.serial;
    h.run(cmd::RemoveQueueEntry{h.app.playback().queue.entries()[0].id});
    EXPECT_FALSE(h.app.playback().session);
    EXPECT_TRUE(h.host.picture.rgba.empty());
    EXPECT_EQ(h.host.picture.width, 0u);
    EXPECT_EQ(h.host.picture.serial, serial + 1);
    EXPECT_TRUE(h.app.media_name.empty());
    EXPECT_TRUE(h.app.composer().layer_redraw());
}

// A Quit before the first frame is dropped. Once first_frame_done is set, requests are queued in
// the order they were given. ToggleFavorite with no library entry only shows its message.
TEST(Commands, HostRequests) {
    CommandHarness h;
    h.run(cmd::Quit{});
    EXPECT_TRUE(h.app.host_requests.empty());
    h.app.first_frame_done = true;
    h.run(cmd::Quit{});
    h.run(cmd::OpenFile{});
    h.run(cmd::AddFilesToQueue{});
    ASSERT_EQ(h.app.host_requests.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<host_request::Quit>(h.app.host_requests[0]));
    EXPECT_TRUE(std::holds_alternative<host_request::OpenMedia>(h.app.host_requests[1]));
    EXPECT_TRUE(std::holds_alternative<host_request::AddMedia>(h.app.host_requests[2]));
    EXPECT_EQ(h.run(cmd::ToggleFavorite{}), "Only what is in your library can be a favorite");
    h.run(cmd::ToggleFullscreen{});
    EXPECT_TRUE(h.app.fullscreen);
    EXPECT_EQ(h.host.fullscreen_request, true);
}

// Four session states: paused starts playing from the held 3 s; playing pauses; ended seeks to 0
// and starts again; failed changes neither play_wanted nor the status.
TEST(Commands, PlayAndPause) {
    {
        SCOPED_TRACE("paused");
        CommandHarness h;
        h.load("app/long.flac");
        h.hold_at(3 * s);
        h.run(cmd::PlayPause{});
        EXPECT_TRUE(h.app.playback().session->play_wanted);
        EXPECT_EQ(h.target(), 3 * s);
    }
    {
        SCOPED_TRACE("playing");
        CommandHarness h;
        h.load("app/long.flac");
        ASSERT_TRUE(h.step_until([&] { return h.app.playback().session->status() == SessionStatus::Playing; }));
        h.run(cmd::PlayPause{});
        EXPECT_EQ(h.app.playback().session->status(), SessionStatus::Paused);
    }
    {
        SCOPED_TRACE("ended");
        CommandHarness h;
        h.load("wav/sine-s16.wav");
        ASSERT_TRUE(h.step_until([&] { return h.app.playback().session->status() == SessionStatus::Ended; }));
        h.run(cmd::PlayPause{});
        EXPECT_EQ(h.target(), 0);
        EXPECT_EQ(h.app.playback().session->status(), SessionStatus::Starting);
    }
    {
        SCOPED_TRACE("failed");
        CommandHarness h;
        h.load("app/not-media.bin");
        ASSERT_EQ(h.app.playback().session->status(), SessionStatus::Failed);
        h.app.playback().session->play_wanted = false;
        h.run(cmd::PlayPause{});
        EXPECT_FALSE(h.app.playback().session->play_wanted);
        EXPECT_EQ(h.app.playback().session->status(), SessionStatus::Failed);
    }
}

// The output ring is marked failed partway through playback. PlayPause must open the device again,
// taking opens from 1 to 2. Playback then resumes no earlier than the position at the failure and
// moves on by more than 0.3 s.
TEST(Commands, PlayPauseAfterTheSoundDeviceFailedOpensItAgain) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        CommandHarness h;
        h.load("app/long.flac");
        ASSERT_TRUE(h.step_until([&] { return h.app.playback().session->clock_position(h.now()) > 500'000; }));
        if (paused) h.app.playback().session->pause(h.now());
        ASSERT_EQ(h.output->opens, 1u);
        h.output->ring()->failed = true;
        const int64_t at = h.app.playback().session->clock_position(h.now());
        h.run(cmd::PlayPause{});
        h.step();
        EXPECT_EQ(h.output->opens, 2u);
        EXPECT_FALSE(h.output->ring()->failed);
        ASSERT_TRUE(h.step_until([&] { return h.app.playback().session->status() == SessionStatus::Playing; }));
        EXPECT_GE(h.app.playback().session->clock_position(h.now()), at);
        ASSERT_TRUE(h.step_until([&] { return h.app.playback().session->clock_position(h.now()) > at + 300'000; }));
    }
}

// FrameStep while playing pauses first, then queues exactly one step request in the given
// direction.
TEST(Commands, FrameStepWhilePlayingPausesAndQueuesOneStep) {
    CommandHarness h;
    h.load("app/long.flac");
    ASSERT_TRUE(h.step_until([&] { return h.app.playback().session->status() == SessionStatus::Playing; }));
    h.run(cmd::FrameStep{1});
    EXPECT_EQ(h.app.playback().session->status(), SessionStatus::Paused);
    EXPECT_EQ(h.app.playback().session->step_requests, (std::deque<int8_t>{1}));
}

// Builds the exact stored text of settings/audio: a header line, then the key=value lines in a
// fixed order.
std::string audio_file(bool crossfade, int secs, bool auto_level, int lufs, const char* mode) {
    return std::string("slx-audio-settings 1\ncrossfade=") + (crossfade ? "1" : "0") +
           "\ncrossfade_secs=" + std::to_string(secs) + "\nauto_level=" + (auto_level ? "1" : "0") +
           "\ntarget_lufs=" + std::to_string(lufs) + "\nlevel_mode=" + mode + "\n";
}

// The rows run in order on one harness, so each starts from the settings the row before left. 12 s
// of crossfade is held to 10 and 0 to 2. −30 LUFS is held to −23 and 127 to −10. Any non-zero mode
// means album.
TEST(Commands, AudioSettingsAreStoredAndNamed) {
    struct Row {
        Command command;
        const char* message;
        std::string file;
    };
    const Row rows[] = {
        {cmd::SetCrossfade{true}, "Crossfade on (5 s)", audio_file(true, 5, false, -14, "track")},
        {cmd::SetCrossfadeSecs{12}, "Crossfade 10 s", audio_file(true, 10, false, -14, "track")},
        {cmd::SetCrossfadeSecs{0}, "Crossfade 2 s", audio_file(true, 2, false, -14, "track")},
        {cmd::SetAutoLevel{true}, "Auto-level on (-14 LUFS)", audio_file(true, 2, true, -14, "track")},
        {cmd::SetTargetLufs{-30}, "Level target -23 LUFS", audio_file(true, 2, true, -23, "track")},
        {cmd::SetTargetLufs{127}, "Level target -10 LUFS", audio_file(true, 2, true, -10, "track")},
        {cmd::SetLevelMode{1}, "Leveling whole albums", audio_file(true, 2, true, -10, "album")},
        {cmd::SetLevelMode{0}, "Leveling each track", audio_file(true, 2, true, -10, "track")},
        {cmd::SetLevelMode{7}, "Leveling whole albums", audio_file(true, 2, true, -10, "album")},
        {cmd::SetCrossfade{false}, "Crossfade off", audio_file(false, 2, true, -10, "album")},
        {cmd::SetAutoLevel{false}, "Auto-level off", audio_file(false, 2, false, -10, "album")},
    };
    // The stored file is the same with the panel open or closed; only the message is held back
    // while the panel is open.
    for (const bool panel_open : {false, true}) {
        SCOPED_TRACE(panel_open ? "panel open" : "panel closed");
        CommandHarness h;
        if (panel_open) h.app.ui.open_audio_panel();
        for (const Row& row : rows) {
            SCOPED_TRACE(row.message);
            EXPECT_EQ(h.run(row.command), panel_open ? std::nullopt : std::optional<std::string>(row.message));
            EXPECT_EQ(h.stored("settings/audio"), row.file);
        }
    }
}

TEST(Commands, ScreenCommands) {
    CommandHarness h;
    // Nothing loaded: the library face shows, and its Queue section opens.
    h.run(cmd::ShowQueue{});
    EXPECT_TRUE(h.app.ui.menus.empty());
    EXPECT_EQ(h.app.ui.lib.section, LibSection::Queue);
    play_queue(h, "app/long.flac", 2, 0);
    // On the player face, ShowQueue opens a menu instead of a library section.
    h.run(cmd::SetLibraryMode{false});
    h.run(cmd::ShowQueue{});
    EXPECT_FALSE(h.app.ui.menus.empty());
    // The first ShowHelp closes the open menu and leaves help Idle; the second turns help Closed.
    h.run(cmd::ShowHelp{});
    EXPECT_TRUE(h.app.ui.menus.empty());
    EXPECT_EQ(h.app.ui.help_state, help::HelpState::Idle);
    h.run(cmd::ShowHelp{});
    EXPECT_EQ(h.app.ui.help_state, help::HelpState::Closed);
    h.run(cmd::OpenAudioSettings{});
    EXPECT_EQ(h.app.ui.panel_mode, PanelMode::Open);
}

}  // namespace
}  // namespace slx
