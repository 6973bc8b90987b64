/*
 * Tests DesktopApp against a fake shell, a manual clock and a stub media-controls starter, each
 * case building a fresh app over a temporary data folder. They cover the window size from the
 * command line or the stored text, window creation and its failure, the instance lock with its bus
 * name, and stored roots. They also cover what closing writes, including the wait while a tag save
 * writes a file and the immediate end on a second quit. The Desktop fixture records every bus name
 * and cover folder the starter receives and can make it refuse.
 */
#include "desktop/desktop_app.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop/stored_items.hpp"
#include "host/walk.hpp"
#include "testing/desktop_parts.hpp"
#include "testing/fake_media_controls.hpp"
#include "testing/fake_window.hpp"
#include "testing/held_write.hpp"
#include "testing/manual_clock.hpp"
#include "testing/temp_folder.hpp"

namespace slx::desktop {
namespace {

// "<absent>" stands for no readable value, so an empty stored text and a missing key can be told
// apart from real content.
std::string stored(const std::string& dir, std::string_view key) {
    const auto bytes = storage::read(Storage{dir}, key);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<absent>");
}

// Writes through the same atomic storage the app reads, failing the test if the write fails.
void store(const std::string& dir, std::string_view key, std::string_view text) {
    ASSERT_TRUE(storage::write_atomic(Storage{dir}, key,
                                      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

class Desktop : public ::testing::Test {
protected:
    // An empty dir means the fixture's data folder; cases that need a store of their own pass one.
    std::unique_ptr<DesktopApp> make_app(CommandLine line = {}, std::string dir = {}) {
        if (dir.empty()) dir = data.path() + "/data";
        DesktopParts parts = test::parts_with_clock(clock);
        // The stub logs the bus name and cover folder joined by a space, then refuses when
        // refuse_controls is set.
        parts.start_media_controls =
            [this](const std::string& bus_name,
                   const std::string& cover_folder) -> std::expected<std::unique_ptr<MediaControlsHost>, std::string> {
            started_controls.push_back(bus_name + " " + cover_folder);
            if (refuse_controls) return std::unexpected(std::string("no session bus"));
            return std::make_unique<test::FakeMediaControls>();
        };
        return std::make_unique<DesktopApp>(std::move(line), std::move(dir), shell, std::move(parts));
    }
    std::string dir() const { return data.path() + "/data"; }

    test::TempFolder data;
    test::FakeShell shell;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::vector<std::string> started_controls;
    bool refuse_controls = false;
};

// With media keys off, resumed takes no instance lock and starts no controls.
CommandLine no_media_keys() {
    CommandLine line;
    line.no_media_keys = true;
    return line;
}

TEST_F(Desktop, WindowSizeFromCommandLineStoreOrDefault) {
    // Each rejected text leaves the default WindowAttributes: only two tokens, a 100-pixel width,
    // a minus sign, a non-UTF-8 token, a million-digit number. A command-line size comes without
    // size_in_pixels.
    const struct {
        const char* name;
        std::optional<std::pair<uint32_t, uint32_t>> window;
        std::string stored;
        WindowAttributes expected;
    } cases[] = {
        {"stored and maximized",
         {},
         "1920 1080 1",
         {.width = 1920, .height = 1080, .size_in_pixels = true, .maximized = true}},
        {"extra tokens ignored",
         {},
         "1920 1080 1 x",
         {.width = 1920, .height = 1080, .size_in_pixels = true, .maximized = true}},
        {"plus signs and tabs", {}, "+800\t+600  0\n", {.width = 800, .height = 600, .size_in_pixels = true}},
        {"command line wins", std::pair(800u, 600u), "1920 1080 1", {.width = 800, .height = 600}},
        {"two tokens", {}, "1920 1080", {}},
        {"too narrow", {}, "100 1080 0", {}},
        {"negative", {}, "-5 600 1", {}},
        {"not UTF-8", {}, "1920 1080 \xFF", {}},
        {"huge number", {}, std::string(1 << 20, '7') + " 600 0", {}},
        {"nothing stored", {}, "", {}},
    };
    for (const auto& c : cases) {
        test::TempFolder folder;
        // An empty text writes nothing, so the "nothing stored" case reads a missing key.
        if (!c.stored.empty()) store(folder.path(), window_key, c.stored);
        CommandLine line = no_media_keys();
        line.window = c.window;
        // Each case has its own folder, but the shell's attribute record keeps growing across
        // cases, so only its last entry is compared.
        auto app = make_app(line, folder.path());
        app->resumed();
        ASSERT_FALSE(shell.attributes.empty());
        EXPECT_EQ(shell.attributes.back(), c.expected) << c.name;
    }
}

TEST_F(Desktop, CreationStoresSizeAndQueuesResized) {
    CommandLine line = no_media_keys();
    line.window = std::pair(800u, 600u);
    line.fullscreen = true;
    auto app = make_app(line);
    app->resumed();
    EXPECT_TRUE(shell.attributes.back().fullscreen);
    EXPECT_EQ(app->host.width, 800u);
    EXPECT_EQ(app->host.height, 600u);
    // Exactly one queued event: the Resized that resumed pushed.
    ASSERT_EQ(app->host.events.size(), 1u);
    const auto* resized = std::get_if<input::Resized>(&app->host.events.front());
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(resized->width, 800u);
    EXPECT_TRUE(app->host.frame_sink.has_value());
    // A second call does nothing.
    app->resumed();
    EXPECT_EQ(shell.attributes.size(), 1u);
}

TEST_F(Desktop, WindowThatCannotBeMadeEndsTheRun) {
    shell.refuse = "no screen";
    auto app = make_app(no_media_keys());
    testing::internal::CaptureStderr();
    app->resumed();
    // The shell's error text is appended to the fixed prefix on stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "solvane: cannot create the window: no screen\n");
    EXPECT_EQ(app->run_state().exit_status, 1);
    EXPECT_TRUE(app->pacing().exit_requested);
    EXPECT_EQ(app->window_state().window, nullptr);
}

TEST_F(Desktop, InstanceLockAndBusName) {
    auto first = make_app();
    first->resumed();
    // The lock's descriptor must be close-on-exec, and the data folder is made owner-only, mode
    // 0700.
    ASSERT_GE(first->run_state().lock_fd.get(), 0);
    EXPECT_EQ(first->run_state().bus_name, "org.solvane.Solvane");
    EXPECT_TRUE(::fcntl(first->run_state().lock_fd.get(), F_GETFD) & FD_CLOEXEC);
    struct stat st {};
    ASSERT_EQ(::stat(dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    auto second = make_app();
    second->resumed();
    // A second app in the same process cannot take the lock and registers under a name carrying
    // the process ID.
    EXPECT_LT(second->run_state().lock_fd.get(), 0);
    EXPECT_EQ(second->run_state().bus_name, "org.solvane.Solvane.instance" + std::to_string(::getpid()));

    // The lock goes with its holder.
    first.reset();
    // After the first app is destroyed, the lock is free again for a third.
    auto third = make_app();
    third->resumed();
    EXPECT_GE(third->run_state().lock_fd.get(), 0);
}

TEST_F(Desktop, MediaControlsStartUnderTheLocksBusName) {
    auto first = make_app();
    first->resumed();
    EXPECT_NE(first->host.media_controls, nullptr);
    auto second = make_app();
    second->resumed();
    const std::string pid = std::to_string(::getpid());
    // Both starts are recorded in order, each with the cache folder under the data folder.
    EXPECT_EQ(started_controls,
              (std::vector<std::string>{"org.solvane.Solvane " + dir() + "/cache",
                                        "org.solvane.Solvane.instance" + pid + " " + dir() + "/cache"}));
    first.reset();
    // With the first app gone and the starter refusing, the third still holds the lock but has no
    // controls and reports the refusal.
    refuse_controls = true;
    auto third = make_app();
    testing::internal::CaptureStderr();
    third->resumed();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "solvane: media controls are not available: no session bus\n");
    EXPECT_EQ(third->host.media_controls, nullptr);
    EXPECT_GE(third->run_state().lock_fd.get(), 0);
}

TEST_F(Desktop, WindowIconAndFullScreenStart) {
    CommandLine line = no_media_keys();
    line.fullscreen = true;
    auto app = make_app(line);
    app->resumed();
    // The icon is decoded at 256 pixels square, four bytes per pixel.
    EXPECT_EQ(shell.window->icon, (PixelSize{256, 256}));
    EXPECT_EQ(shell.window->icon_pixels.size(), 256u * 256 * 4);
    EXPECT_TRUE(app->app.fullscreen);
}

TEST(ReduceMotion, OnlyTheOneCharacterOne) {
    EXPECT_TRUE(reduce_motion_requested("1"));
    // Leading zeros, words, empty text and surrounding spaces all fail; only the exact
    // one-character text matches.
    for (const char* value : {"01", "true", "", " 1", "1 "}) EXPECT_FALSE(reduce_motion_requested(value)) << value;
    EXPECT_FALSE(reduce_motion_requested(nullptr));
}

TEST_F(Desktop, NoMediaKeysTakesNoLock) {
    auto app = make_app(no_media_keys());
    app->resumed();
    EXPECT_LT(app->run_state().lock_fd.get(), 0);
    // Without media keys no lock file is created at all.
    EXPECT_FALSE(std::filesystem::exists(dir() + "/instance.lock"));
}

TEST_F(Desktop, StoredRootsAreKeptAndWrittenBackUnchanged) {
    const std::string existing = data.path();
    // The text mixes CRLF and LF endings, empty lines, a relative path, a missing folder, a
    // non-UTF-8 byte and an embedded NUL.
    std::string text = "relative/music\r\n\n" + existing +
                       "\r\n/gone/folder\n\n/mixed\xFF"
                       "bytes\n" +
                       std::string("/nul\0here", 9) + "\n";
    store(dir(), roots_key, text);
    auto app = make_app(no_media_keys());
    app->resumed();
    EXPECT_FALSE(app->host.roots_changed);
    // The line with the NUL is not among the roots, and each key is "dir:" followed by the path.
    EXPECT_EQ(app->host.roots, (std::map<std::string, std::string>{{"dir:" + existing, existing},
                                                                   {"dir:/gone/folder", "/gone/folder"},
                                                                   {"dir:/mixed\xFF"
                                                                    "bytes",
                                                                    "/mixed\xFF"
                                                                    "bytes"},
                                                                   {"dir:relative/music", "relative/music"}}));
    // After a frame and a close, roots_changed is still false, so the original text, endings and
    // dropped line included, is not rewritten.
    app->about_to_wait();
    app->on_close();
    EXPECT_EQ(stored(dir(), roots_key), text);
}

TEST_F(Desktop, ManyStoredRoots) {
    std::string text;
    // 100000 missing folders, each kept under its own key.
    for (int i = 0; i < 100000; ++i) text += "/missing/" + std::to_string(i) + "\n";
    store(dir(), roots_key, text);
    auto app = make_app(no_media_keys());
    app->resumed();
    EXPECT_EQ(app->host.roots.size(), 100000u);
}

TEST_F(Desktop, ChangedRootsAreSavedByTheFrameAndAtClose) {
    auto app = make_app(no_media_keys());
    app->resumed();
    app->host.roots = {{"dir:/b", "/b"}, {"dir:/a", "/a"}, {"dir:/bad\nname", "/bad\nname"}};
    app->host.roots_changed = true;
    app->handle_events();
    EXPECT_FALSE(app->host.roots_changed);
    // The frame writes the roots sorted by key, one per line with no final newline, leaving out
    // the path that contains a newline.
    EXPECT_EQ(stored(dir(), roots_key), "/a\n/b");
    app->host.roots.clear();
    app->host.roots_changed = true;
    app->on_close();
    // After every root is cleared, closing leaves nothing readable under the key.
    EXPECT_EQ(stored(dir(), roots_key), "<absent>");
}

TEST_F(Desktop, ClosingStoresTheWindowUnlessFullScreen) {
    auto app = make_app(no_media_keys());
    app->resumed();
    shell.window->size = {1920, 1040};
    shell.window->is_maximized = true;
    app->on_close();
    EXPECT_TRUE(app->run_state().closed);
    EXPECT_TRUE(app->pacing().exit_requested);
    // Stored as width, height and 1 for maximized.
    EXPECT_EQ(stored(dir(), window_key), "1920 1040 1");
    // A second close does nothing.
    shell.window->size = {800, 600};
    app->on_close();
    EXPECT_EQ(stored(dir(), window_key), "1920 1040 1");

    auto full = make_app(no_media_keys());
    full->resumed();
    // A window in full screen at close stores nothing, so the earlier text stays.
    shell.window->is_fullscreen = true;
    full->on_close();
    EXPECT_EQ(stored(dir(), window_key), "1920 1040 1");
}

TEST_F(Desktop, LeavingFullScreenStoresTheSizeBeforeIt) {
    auto app = make_app(no_media_keys());
    app->resumed();
    app->host.fullscreen_request = true;
    app->handle_events();
    shell.window->size = {1920, 1080};
    app->host.fullscreen_request = false;
    app->handle_events();
    // The desktop has not given the old size back yet.
    app->on_close();
    // The window still reports 1920×1080, equal to the full-screen size, so on_close stores the
    // size from before full screen: 1280×720, not maximized.
    EXPECT_EQ(stored(dir(), window_key), "1280 720 0");
}

TEST_F(Desktop, QuitRequestClosesInTheFrame) {
    auto app = make_app(no_media_keys());
    app->resumed();
    // A quit request set from outside is taken up by the next frame, which closes and stores the
    // window.
    app->run_state().quit_requested = true;
    app->handle_events();
    EXPECT_TRUE(app->run_state().closed);
    EXPECT_EQ(stored(dir(), window_key), "1280 720 0");
}

TEST_F(Desktop, ClosingWaitsForTheFileATagSaveIsWriting) {
    auto app = make_app(no_media_keys());
    app->resumed();
    TagEditBatch batch;
    batch.work.push_back({"dir:/m", "b.mp3", "/m/b.mp3", "b.mp3", 0, 2});
    batch.current = TagWorkItem{"dir:/m", "a.mp3", "/m/a.mp3", "a.mp3", 0, 1};
    // The batch is mid-write under ticket 7, with one more file queued behind the current one.
    batch.step = TagSaveStep::Writing;
    batch.ticket = 7;
    app->app.tag_save = std::move(batch);
    // The first close asks the save to stop: queued work is dropped and a message shows, but the
    // run does not exit.
    app->on_close();
    EXPECT_FALSE(app->pacing().exit_requested);
    EXPECT_EQ(app->app.ui.toast, "Still saving tags: Solvane closes when the file being written is done");
    EXPECT_TRUE(app->app.tag_save->work.empty());
    // A second close and a frame with no filed outcome still leave the app open.
    app->on_close();
    app->handle_events();
    EXPECT_FALSE(app->run_state().closed);

    // Filing an outcome for ticket 7 lets the next frame finish the save and complete the close.
    app->host.folder_writes.insert_or_assign(7, FolderWriteOutcome{});
    app->handle_events();
    EXPECT_FALSE(app->app.tag_save);
    EXPECT_TRUE(app->run_state().closed);
    EXPECT_TRUE(app->pacing().exit_requested);
    EXPECT_EQ(stored(dir(), window_key), "1280 720 0");
}

// Sorted so the comparison does not depend on directory order.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

TEST_F(Desktop, ASecondQuitWhileASaveIsHeldEndsAtOnce) {
    const std::string music = data.path() + "/music";
    const std::string file = music + "/a.mp3";
    std::filesystem::create_directories(music);
    std::ofstream(file) << "old";
    auto app = make_app(no_media_keys());
    app->resumed();
    const std::string key = walk::host_key(music);
    app->host.roots.emplace(key, music);
    auto held = std::make_shared<test::HeldWrite>();
    // The writer is held just before it replaces the file, so the save stays in its writing step.
    app->host.folder_write_control->before_replace = [held] { held->hold(); };
    auto outcomes = app->host.folder_write_channel.second;
    TagEditBatch batch;
    batch.current = TagWorkItem{key, "a.mp3", file, "a.mp3", 0, 1};
    batch.step = TagSaveStep::Writing;
    // The ticket comes from a real write of "new" over the file, checked against the file's
    // current stamp.
    batch.ticket = storage::write_by_key(app->host, key, file, {'n', 'e', 'w'}, storage::stamp_of(file));
    app->app.tag_save = std::move(batch);
    held->wait_until_held();

    // The window's close comes with SDL's quit: one request, which waits.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    app->window_event(close);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    app->window_event(quit);
    app->handle_events();
    EXPECT_FALSE(app->pacing().exit_requested);
    EXPECT_EQ(app->app.ui.toast, "Still saving tags: Solvane closes when the file being written is done");

    // Ctrl+Q while that shows.
    SDL_Event ctrl_q{};
    ctrl_q.type = SDL_KEYDOWN;
    ctrl_q.key.keysym.sym = 'q';
    ctrl_q.key.keysym.mod = KMOD_LCTRL;
    // Ctrl+Q in a later turn finds the close Waiting, abandons the save and closes at once.
    app->window_event(ctrl_q);
    ctrl_q.type = SDL_KEYUP;
    app->window_event(ctrl_q);
    app->handle_events();
    EXPECT_TRUE(app->run_state().closed);
    EXPECT_TRUE(app->pacing().exit_requested);
    EXPECT_FALSE(app->app.tag_save);
    EXPECT_EQ(stored(dir(), window_key), "1280 720 0");

    // The program's state is gone before the write goes on.
    app.reset();
    // Released only after the app is gone; the writer then files an entry whose outcome is empty.
    held->release();
    FiledWrite filed;
    auto taken = Channel<FiledWrite>::Take::Empty;
    while ((taken = outcomes.take(filed)) == Channel<FiledWrite>::Take::Empty) std::this_thread::yield();
    ASSERT_EQ(taken, Channel<FiledWrite>::Take::Value);
    EXPECT_FALSE(filed.outcome.has_value());
    // The walk clears the leftover temporary file, leaving only a.mp3 with its old content.
    walk::walk_root(music);
    EXPECT_EQ(names_in(music), std::vector<std::string>{"a.mp3"});
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

TEST(AbsolutePath, JoinedLexically) {
    const struct {
        std::string path, cwd, expected;
    } cases[] = {
        {"Music/", "/home/u", "/home/u/Music/"},
        {"./a.mkv", "/home/u/", "/home/u/a.mkv"},
        {"../x/\xFF.mp3", "/home/u", "/home/u/../x/\xFF.mp3"},
        {"/abs/a.mkv", "/home/u", "/abs/a.mkv"},
        {"a.mkv", "", "a.mkv"},
        {"", "/home/u", ""},
    };
    // Only "./" is stripped; "../" stays as text, a cwd's trailing slash is not doubled, and an
    // absolute path, an empty cwd or an empty path comes back unchanged.
    for (const auto& c : cases) EXPECT_EQ(absolute_path(c.path, c.cwd), c.expected) << c.path;
}

}  // namespace
}  // namespace slx::desktop
