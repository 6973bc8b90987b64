// Paths handed to the window, the frame's hand-overs and closing, over the
// real application with a fake window, fake dialogs and a clock the test moves.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "desktop/desktop_app.hpp"
#include "testing/core_support.hpp"
#include "testing/desktop_parts.hpp"
#include "testing/fake_file_dialogs.hpp"
#include "testing/fake_media_controls.hpp"
#include "testing/fake_window.hpp"
#include "testing/manual_clock.hpp"
#include "testing/temp_folder.hpp"

namespace slx::desktop {
namespace {

using std::chrono::milliseconds;

// Each start builds a fresh DesktopApp with its data under folder/data, so a test can call it
// again to begin anew. The old app is destroyed when `desk` is replaced.
class Opening : public ::testing::Test {
protected:
    void start(CommandLine line = {}) {
        line.no_media_keys = true;
        line.no_audio = true;
        DesktopParts parts = test::parts_with_clock(clock);
        auto fake = std::make_unique<test::FakeFileDialogs>();
        // Kept as a plain pointer; the fake itself is moved into the app, so the pointer is valid
        // only while this `desk` lives.
        dialogs = fake.get();
        parts.dialogs = std::move(fake);
        // Audio output and media keys are turned off before the app is built.
        desk = std::make_unique<DesktopApp>(std::move(line), folder.path() + "/data", shell, std::move(parts));
        desk->resumed();
    }
    void SetUp() override { start(); }

    // A copy of a fixture under another name in the test's folder.
    std::string file(const std::string& name, std::string_view fixture = "wav/sine-s16.wav") {
        const std::string path = folder.path() + "/" + name;
        // Existing files are overwritten, so runs that restart the app in a loop can reuse the
        // same names.
        std::filesystem::copy_file(test::testdata(fixture), path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    // Frames 10 ms apart until `done` holds; answers whether it did.
    template <class Done>
    bool frames_until(Done done, int limit = 500) {
        // The frame count is capped; 500 frames are 5 s on the manual clock. done() is checked
        // once more after the last frame, so the answer reflects the final state.
        for (int i = 0; i < limit && !done(); ++i) frame();
        return done();
    }
    void frame() {
        // The clock moves first, so timed work in handle_events sees the 10 ms pass.
        clock->advance(milliseconds(10));
        desk->handle_events();
    }
    PlaybackState state() const { return desk->app.now_playing.state; }
    std::string message() const { return desk->app.ui.toast.value_or("<none>"); }
    std::vector<std::string> queue() const {
        std::vector<std::string> titles;
        for (const QueueEntry& entry : desk->app.playback().queue.entries()) titles.push_back(entry.title);
        return titles;
    }
    std::string playing_path() const {
        // queue.current() may be null when nothing is selected.
        const QueueEntry* entry = desk->app.playback().queue.current();
        return entry ? entry->path : "<none>";
    }

    test::TempFolder folder;
    test::FakeShell shell;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    test::FakeFileDialogs* dialogs = nullptr;
    std::unique_ptr<DesktopApp> desk;
};

TEST_F(Opening, VideoAndItsSubtitlesDroppedTogether) {
    const std::string srt = file("movie.srt", "subs/sample.srt");
    const std::string video = file("movie.mkv", "mkv/vp9.webm");
    SDL_Event begin{};
    begin.type = SDL_DROPBEGIN;
    desk->window_event(begin);
    EXPECT_TRUE(desk->window_state().hovering);
    // The names are set directly, as the window's drop events would gather them. The subtitle
    // comes first and still attaches to the video that follows it.
    desk->window_state().dropped = {srt, video};
    desk->handle_events();
    EXPECT_FALSE(desk->window_state().hovering);
    EXPECT_FALSE(desk->app.ui.file_hover);  // the hover ends in the frame that opens the drop
    EXPECT_EQ(queue(), std::vector<std::string>{"movie.mkv"});
    ASSERT_TRUE(desk->app.playback().session.has_value());
    EXPECT_EQ(message(), "Subtitles: movie.srt");
    EXPECT_EQ(desk->app.playback().session->subtitle_tracks().size(), 1u);
}

TEST_F(Opening, SubtitlesWithoutAVideo) {
    desk->open_paths({file("talk.vtt", "subs/sample.vtt")}, false);
    // A subtitle with no session to attach to is not queued.
    EXPECT_EQ(message(), "Open a video first, then add its subtitles.");
    EXPECT_TRUE(queue().empty());
    desk->open_paths({folder.path() + "/gone.srt"}, false);
    // rfind(prefix, 0) == 0 checks only that the message starts with the prefix; the reason after
    // it may vary.
    EXPECT_EQ(message().rfind("Couldn't open that. ", 0), 0u) << message();
}

TEST_F(Opening, AddingWhilePlayingKeepsTheSong) {
    const std::string song = file("song.wav");
    desk->open_paths({song}, false);
    ASSERT_TRUE(frames_until([&] { return state() == PlaybackState::Playing; }));
    // The second argument true appends rather than replaces. The count in the toast is the number
    // added (2), and the current song keeps playing.
    desk->open_paths({file("a.wav"), file("b.wav")}, true);
    EXPECT_EQ(queue(), (std::vector<std::string>{"song.wav", "a.wav", "b.wav"}));
    EXPECT_EQ(message(), "Added 2 to the playlist");
    EXPECT_EQ(playing_path(), song);
    frame();
    EXPECT_EQ(state(), PlaybackState::Playing);
}

TEST_F(Opening, AddingWhileIdleOrFailedPlaysTheFirst) {
    const std::string a = file("a.wav");
    // With nothing playing, adding starts the first added file and shows no toast.
    desk->open_paths({a, file("b.wav")}, true);
    EXPECT_EQ(queue(), (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_EQ(playing_path(), a);
    EXPECT_EQ(message(), "<none>");

    start();
    desk->open_paths({file("broken.wav", "app/not-media.bin")}, false);
    ASSERT_TRUE(frames_until([&] { return state() == PlaybackState::Failed; }));
    const std::string c = file("c.wav");
    // After a failed item, the added files go after it in the queue, and the first of them starts.
    desk->open_paths({c, file("d.wav")}, true);
    EXPECT_EQ(queue(), (std::vector<std::string>{"broken.wav", "c.wav", "d.wav"}));
    EXPECT_EQ(playing_path(), c);
}

TEST_F(Opening, OpeningReplacesTheQueue) {
    desk->open_paths({file("a.wav"), file("b.wav")}, false);
    const std::string c = file("c.wav");
    desk->open_paths({c}, false);
    EXPECT_EQ(queue(), std::vector<std::string>{"c.wav"});
    EXPECT_EQ(playing_path(), c);
}

TEST_F(Opening, PlayListsAreLeftOutAndFoldersJoinTheLibrary) {
    const std::string backup = file("a.m3u8.bak");
    // Play lists are recognised by extension whatever the letter case. "a.m3u8.bak" ends in .bak
    // and is queued like any file. The folder becomes a library root keyed "dir:" plus its path.
    desk->open_paths({file("LIST.M3U8"), file("radio.PLS"), folder.path(), backup}, false);
    EXPECT_EQ(queue(), std::vector<std::string>{"a.m3u8.bak"});
    EXPECT_EQ(playing_path(), backup);
    EXPECT_EQ(desk->host.roots, (std::map<std::string, std::string>{{"dir:" + folder.path(), folder.path()}}));
    EXPECT_TRUE(desk->host.roots_changed);
}

TEST_F(Opening, OddPathsPlayAndMissingOnesStayOutOfTheQueue) {
    const std::string odd = folder.path() + "/caf\xE9.wav";  // not UTF-8
    std::filesystem::copy_file(test::testdata("wav/sine-s16.wav"), odd);
    desk->open_paths({odd}, false);
    EXPECT_EQ(playing_path(), odd);  // the bytes are kept, so it plays
    // The title shows U+FFFD in place of the 0xE9 byte, while the stored path keeps the raw bytes.
    EXPECT_EQ(queue(), std::vector<std::string>{"caf\uFFFD.wav"});
    ASSERT_TRUE(frames_until([&] { return state() == PlaybackState::Playing; }));

    // Nothing opened: the queue and what plays stay.
    desk->open_paths({"/no/such/song.mp3"}, false);
    EXPECT_EQ(queue(), std::vector<std::string>{"caf\uFFFD.wav"});
    EXPECT_EQ(message().rfind("Couldn't open that. This file isn't there any more (", 0), 0u) << message();
    frame();
    EXPECT_EQ(state(), PlaybackState::Playing);
}

TEST_F(Opening, AMissingFirstFileLeavesTheRestToPlay) {
    const std::string song = file("song.wav");
    // Missing files before and after the good one are skipped; one toast reports the failure.
    desk->open_paths({folder.path() + "/missing.mp4", song, folder.path() + "/gone.flac"}, false);
    EXPECT_EQ(queue(), std::vector<std::string>{"song.wav"});
    EXPECT_EQ(playing_path(), song);
    EXPECT_EQ(message().rfind("Couldn't open that. ", 0), 0u) << message();
    EXPECT_TRUE(frames_until([&] { return state() == PlaybackState::Playing; }));
}

TEST_F(Opening, NextFromAFailedItemPlaysTheOneAfter) {
    const std::string b = file("b.wav");
    desk->open_paths({file("broken.wav", "app/not-media.bin"), b}, false);
    ASSERT_TRUE(frames_until([&] { return state() == PlaybackState::Failed; }));
    // Next moves on from the failed item to the one after it in the queue.
    desk->app.handle_command(desk->host, Command{cmd::Next{}}, desk->host.now_us());
    EXPECT_EQ(playing_path(), b);
    EXPECT_TRUE(frames_until([&] { return state() == PlaybackState::Playing; }));
}

TEST_F(Opening, BadFilesAnywhereInTheQueueNeverStopIt) {
    // Missing, empty, damaged and cut-short files before, between and after
    // two good ones: the good ones play, and the queue reaches its end (Next
    // moves on from a failed item, as a user would).
    const struct {
        const char* name;
        const char* fixture;  // none: the file is not there
    } kinds[] = {
        {"missing.wav", nullptr}, {"empty.wav", ""}, {"damaged.wav", "app/not-media.bin"}, {"cut.mp3", "play/cut.mp3"}};
    for (const auto& kind : kinds) {
        for (size_t place = 0; place < 3; ++place) {
            SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(place));
            // Four kinds at three places give twelve fresh apps.
            start();
            std::vector<std::string> paths = {file("a.wav"), file("b.wav")};
            std::string bad = folder.path() + "/" + kind.name;
            // The bad file is removed first, so "missing" is truly absent and no file from an
            // earlier pass is left behind.
            std::filesystem::remove(bad);
            if (kind.fixture && *kind.fixture) file(kind.name, kind.fixture);
            if (kind.fixture && !*kind.fixture) std::ofstream(bad).close();
            // With the bad path inserted, paths[place == 0 ? 1 : 0] is always the first good file
            // and paths[place == 2 ? 1 : 2] the second. At place 1, for example, the good files
            // are at indexes 0 and 2.
            paths.insert(paths.begin() + static_cast<ptrdiff_t>(place), bad);
            desk->open_paths(paths, false);
            std::set<std::string> played;
            const bool ended = frames_until(
                [&] {
                    if (state() == PlaybackState::Playing) played.insert(playing_path());
                    if (state() == PlaybackState::Failed) {
                        EXPECT_TRUE(desk->app.now_playing.error_text.has_value());
                        desk->app.handle_command(desk->host, Command{cmd::Next{}}, desk->host.now_us());
                    }
                    // The run ends only when the last item has ended and the session has no next
                    // item.
                    return state() == PlaybackState::Ended && !desk->app.playback().session->next;
                },
                2'000);
            EXPECT_TRUE(ended) << static_cast<int>(state());
            EXPECT_TRUE(played.contains(paths[place == 0 ? 1 : 0]));
            EXPECT_TRUE(played.contains(paths[place == 2 ? 1 : 2]));
        }
    }
}

TEST_F(Opening, ThousandsOfDroppedFiles) {
    std::vector<std::string> paths;
    // 5000 missing files, then a folder, then one good file: only the good file reaches the queue.
    for (int i = 0; i < 5000; ++i) paths.push_back(folder.path() + "/missing-" + std::to_string(i) + ".ogg");
    paths.push_back(folder.path());
    paths.push_back(file("last.wav"));
    desk->window_state().dropped = std::move(paths);
    desk->handle_events();
    EXPECT_EQ(queue(), std::vector<std::string>{"last.wav"});
}

TEST_F(Opening, ClosingStoresTheQueueAndPosition) {
    desk->open_paths({file("a.wav"), file("b.wav")}, false);
    ASSERT_TRUE(frames_until([&] { return state() == PlaybackState::Playing; }));
    // on_close writes the queue and the position to files named through storage::file_name, and
    // requests the exit.
    desk->on_close();
    const std::string dir = folder.path() + "/data/";
    EXPECT_TRUE(std::filesystem::exists(dir + storage::file_name("library/queue")));
    EXPECT_TRUE(std::filesystem::exists(dir + storage::file_name("session/position")));
    EXPECT_TRUE(desk->pacing().exit_requested);
}

TEST_F(Opening, TwoDialogResultsInOneFrame) {
    const std::string a = file("a.wav");
    // Both scripted results are taken in the same handle_events: the chosen file opens and the
    // save message shows.
    dialogs->scripted = {DialogResult{dialog::Files{{a}, false}}, DialogResult{dialog::Message{"Saved."}}};
    dialogs->open_media(false);
    dialogs->save_playlist("list.m3u8", [](std::string_view) { return std::string("#EXTM3U\n"); });
    desk->handle_events();
    EXPECT_EQ(playing_path(), a);
    EXPECT_EQ(message(), "Saved.");
}

TEST_F(Opening, RequestsRunInOrderBeforeQuitting) {
    // All three requests are handled in one frame. AddMedia, though it comes after Quit, still
    // reaches the dialogs as a second OpenMedia with its adding flag set. The list is left empty.
    desk->app.host_requests = {host_request::OpenMedia{}, host_request::Quit{}, host_request::AddMedia{}};
    desk->handle_events();
    using Kind = test::FakeFileDialogs::Request::Kind;
    ASSERT_EQ(dialogs->requests.size(), 2u);
    EXPECT_EQ(dialogs->requests[0], (test::FakeFileDialogs::Request{Kind::OpenMedia, false, {}, {}}));
    EXPECT_EQ(dialogs->requests[1], (test::FakeFileDialogs::Request{Kind::OpenMedia, true, {}, {}}));
    EXPECT_TRUE(desk->run_state().closed);
    EXPECT_TRUE(desk->app.host_requests.empty());
}

TEST_F(Opening, SaveAndCoverRequestsReachTheDialogs) {
    desk->app.host_requests = {
        host_request::SaveFile{"mix.m3u8", "audio/x-mpegurl",
                               [](std::string_view folder) { return "#" + std::string(folder); }},
        host_request::ChooseCover{}};
    desk->handle_events();
    using Request = test::FakeFileDialogs::Request;
    EXPECT_EQ(dialogs->requests, (std::vector<Request>{{Request::Kind::SavePlaylist, false, "mix.m3u8", "#/saved"},
                                                       {Request::Kind::ChooseCover, false, {}, {}}}));
}

TEST_F(Opening, ImportRequestOpensTheImportDialogAndImportsTheChosenList) {
    const std::string list = folder.path() + "/mix.m3u8";
    // The list names two files that are not there. The play list takes its name from the file name
    // without .m3u8, and the toast counts the missing entries.
    std::ofstream(list) << "#EXTM3U\na.flac\nb.flac\n";
    dialogs->scripted = {DialogResult{dialog::Files{{list}, true}}};
    desk->app.host_requests = {host_request::ImportPlaylist{}};
    desk->handle_events();
    using Request = test::FakeFileDialogs::Request;
    EXPECT_EQ(dialogs->requests, (std::vector<Request>{{Request::Kind::ImportPlaylists, false, {}, {}}}));
    ASSERT_TRUE(frames_until([&] { return !desk->app.library.playlists.empty(); }));
    EXPECT_EQ(desk->app.library.playlists[0].name, "mix");
    EXPECT_EQ(message(), "Imported mix: 2 missing of 2");
}

TEST_F(Opening, DeviceMessageRenewedWhileTheDeviceIsGone) {
    // While the output ring reports failure, each frame renews the device toast to expire 1.4 s
    // (1,400,000 µs) after now. Once it recovers, the expiry stays where it was.
    desk->host.audio->ring()->failed = true;
    for (int i = 0; i < 3; ++i) {
        clock->advance(milliseconds(1000));
        desk->handle_events();
        EXPECT_EQ(message(), device_lost_message);
        EXPECT_EQ(desk->app.ui.toast_expiry, desk->host.now_us() + 1'400'000);
    }
    desk->host.audio->ring()->failed = false;
    const int64_t expiry = desk->app.ui.toast_expiry;
    clock->advance(milliseconds(1000));
    desk->handle_events();
    EXPECT_EQ(desk->app.ui.toast_expiry, expiry);
}

TEST_F(Opening, PausedStartPausesTheFirstItemOnce) {
    CommandLine line;
    line.paused = true;
    start(line);
    const std::string b = file("b.wav");
    desk->open_paths({file("a.wav"), b}, false);
    // paused_applied shows that the start-up pause has been applied to the first item. Its
    // position stays under 100 ms (100,000 µs).
    ASSERT_TRUE(frames_until([&] { return desk->run_state().paused_applied; }));
    frame();
    EXPECT_EQ(state(), PlaybackState::Paused);
    EXPECT_LT(desk->app.now_playing.position, 100'000);
    desk->app.handle_command(desk->host, Command{cmd::PlayPause{}}, desk->host.now_us());
    EXPECT_TRUE(frames_until([&] { return state() == PlaybackState::Playing; }));
    // The next item plays on its own.
    EXPECT_TRUE(frames_until([&] { return playing_path() == b && state() == PlaybackState::Playing; }));
}

TEST_F(Opening, MediaControlsRaiseAndQuitTheWindow) {
    auto controls = std::make_unique<test::FakeMediaControls>();
    // The first Raise is applied and Quit closes the app and releases the controls. The last Raise
    // is then never acted on, so the raise count stays at 1.
    controls->window_requests = {WindowRequest::Raise, WindowRequest::Quit, WindowRequest::Raise};
    desk->host.media_controls = std::move(controls);
    desk->handle_events();
    EXPECT_EQ(shell.window->raises, 1);
    EXPECT_TRUE(desk->run_state().closed);
    EXPECT_EQ(desk->host.media_controls, nullptr);
}

TEST_F(Opening, WindowTitleFollowsWhatPlays) {
    desk->open_paths({file("song.wav")}, false);
    desk->handle_events();
    // The title is the playing file's name, then an em dash and the app's name.
    EXPECT_EQ(shell.window->titles.back(), "song.wav \u2014 Solvane");
}

}  // namespace
}  // namespace slx::desktop
