/*
 * Exercises the folder walker at three levels: walk_root and its helpers on real temporary trees,
 * then the HostState functions that record roots and hand back finished walks, then the choice of
 * default roots from the user's folder settings. Walks started by spawn or start_scan run on
 * another thread and arrive through a channel, so the tests poll for up to 500 × 10 ms instead of
 * expecting an answer at once. Roots are stored under a "dir:" key, and a path that is not valid
 * UTF-8 must still be found by the text form of its key.
 */
#include "host/walk.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/host_state.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_folder.hpp"

namespace slx::walk {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, so nested names like "A/sub/y.ogg" work, then writes that many
// 'x' bytes; the default 3 is the size the walk tests read back.
void touch(const fs::path& path, size_t bytes = 3) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// Relative names in walk order, so a whole listing compares as one vector.
std::vector<std::string> relatives(const WalkResult& r) {
    std::vector<std::string> out;
    for (const FoundFile& f : r.files) out.push_back(f.relative);
    return out;
}

// name_less compares raw bytes as unsigned values, a shorter prefix first: "B.mp3" precedes
// "a.mp3" because 'B' is 0x42 and 'a' is 0x61, and a name whose first byte is above 0x7F follows
// "z".
TEST(Walk, NameOrderIsByteOrderPrefixFirst) {
    EXPECT_TRUE(name_less("A", "B.mp3"));
    EXPECT_TRUE(name_less("B.mp3", "a.mp3"));
    EXPECT_TRUE(name_less("ab", "abc"));
    EXPECT_FALSE(name_less("abc", "ab"));
    EXPECT_TRUE(name_less("z", "\xc3\xa9"));
}

// Mixes accepted audio, picture and playlist names with rejects: clip.avi, movie.srt, a name
// ending in a bare dot, a name with no dot, and files inside Node_Modules, VENDOR, .cache and
// $recycle.bin, none of which appear. Extension case does not matter (Song.MP3 stays), and a
// hidden file is kept.
TEST(Walk, DepthFirstInByteOrderWithAcceptedNamesOnly) {
    const test::TempFolder t;
    const fs::path root = fs::path(t.path()) / "Music";
    for (const char* name : {"B.mp3", "a.mp3", "A/x.flac", "A/sub/y.ogg", "Song.MP3", "a.b.flac", ".hidden.ogg",
                             "cover.jpeg", "list.m3u8", "clip.avi", "movie.srt", "notes.", "mp3", "Node_Modules/n.mp3",
                             "VENDOR/v.mp3", ".cache/c.mp3", "$recycle.bin/r.mp3", "keep/venvs.mp3"}) {
        touch(root / name);
    }
    const WalkResult r = walk_root(root.string());
    // Byte order: "." before upper case before lower case; subfolders at their place.
    EXPECT_EQ(relatives(r),
              (std::vector<std::string>{".hidden.ogg", "A/sub/y.ogg", "A/x.flac", "B.mp3", "Song.MP3", "a.b.flac",
                                        "a.mp3", "cover.jpeg", "keep/venvs.mp3", "list.m3u8"}));
    // The key is "dir:" plus the path exactly as passed, and name is its last component.
    EXPECT_EQ(r.key, "dir:" + root.string());
    EXPECT_EQ(r.name, "Music");
    EXPECT_TRUE(r.listed);
    EXPECT_FALSE(r.limited);
    // files[1] is the second entry in sorted order; path joins the root and the relative name, and
    // size is the 3 bytes touch wrote.
    EXPECT_EQ(r.files[1].path, (root / "A/sub/y.ogg").string());
    EXPECT_EQ(r.files[1].size, 3u);
    // A count in seconds would fall far below this bound.
    EXPECT_GT(r.files[1].modified_ms, 1'600'000'000'000u);
}

// A leftover is "<accepted audio name>.<pid>.<number>.tmp" whose pid is no running process; the
// walk deletes it. Saves by a live process or by this one stay, and so do a non-audio base name, a
// bare .tmp, a name with no number field and a pid field with a non-digit.
TEST(Walk, CopiesATagSaveLeftBehindAreRemoved) {
    const test::TempFolder t;
    const fs::path root = fs::path(t.path()) / "Music";
    const std::string gone = std::to_string(INT32_MAX);  // no process has this id
    // The parent process is alive throughout the test, so its pid counts as running.
    const std::string running = std::to_string(::getppid());
    const std::string self = std::to_string(::getpid());
    const struct {
        std::string name;
        bool kept;
    } files[] = {
        {"A/t12.flac." + gone + ".8817.tmp", false},
        {"a.mp3." + gone + ".1.tmp", false},
        {"a.mp3." + running + ".1.tmp", true},  // another instance's save
        {"a.mp3." + self + ".1.tmp", true},     // this run's save
        {"notes.txt." + gone + ".1.tmp", true},
        {"x.tmp", true},
        {"a.mp3." + gone + ".tmp", true},
        {"a.mp3.x" + gone + ".1.tmp", true},
    };
    for (const auto& file : files) touch(root / file.name);
    const WalkResult r = walk_root(root.string());
    // Names ending in .tmp are never listed, whether kept or removed.
    EXPECT_TRUE(r.files.empty());
    for (const auto& file : files) EXPECT_EQ(fs::exists(root / file.name), file.kept) << file.name;
}

TEST(Walk, LinksAreFollowedOnceAndLoopsStop) {
    const test::TempFolder t;
    const fs::path root = fs::path(t.path()) / "m";
    touch(root / "d/song.mp3", 10);
    fs::create_directory_symlink(root, root / "d/loop");
    fs::create_symlink(root / "d/song.mp3", root / "link.mp3");
    fs::create_symlink(root / "nothing.mp3", root / "dangling.mp3");
    const WalkResult r = walk_root(root.string());
    EXPECT_EQ(relatives(r), (std::vector<std::string>{"d/song.mp3", "link.mp3"}));
    EXPECT_EQ(r.files[1].size, 10u);
}

// Folder level k holds fk.mp3, so f1 sits in root/d and f25 twenty-five folders down; the walk
// reaches f24 but not f25.
TEST(Walk, DepthLimitFindsLevel24NotLevel25) {
    const test::TempFolder t;
    fs::path deep = fs::path(t.path()) / "root";
    const fs::path root = deep;
    for (int level = 1; level <= 25; ++level) {
        deep /= "d";
        touch(deep / ("f" + std::to_string(level) + ".mp3"));
    }
    const WalkResult r = walk_root(root.string());
    // The deepest folder comes first: "d" sorts before "f…".
    ASSERT_EQ(r.files.size(), 24u);
    EXPECT_TRUE(r.files.front().relative.ends_with("/f24.mp3"));
}

// A folder that does not exist still yields a key and name from its text alone: the key keeps the
// trailing slash, the name drops it, and listed is false. The filesystem root's name is "/"
// itself.
TEST(Walk, MissingFolderGivesKeyNameAndNothingListed) {
    const WalkResult r = walk_root("/nonexistent/Music/");
    EXPECT_EQ(r.key, "dir:/nonexistent/Music/");
    EXPECT_EQ(r.name, "Music");
    EXPECT_TRUE(r.files.empty());
    EXPECT_FALSE(r.listed);
    EXPECT_EQ(walk_root("/").name, "/");
}

TEST(Walk, UnlistedSubfoldersAndFifosAreReported) {
    if (::geteuid() == 0) GTEST_SKIP() << "root lists every folder";
    const test::TempFolder t;
    const fs::path root = fs::path(t.path()) / "m";
    touch(root / "closed/a.mp3");
    touch(root / "open/b.mp3");
    ::chmod((root / "closed").c_str(), 0);
    const WalkResult r = walk_root(root.string());
    ::chmod((root / "closed").c_str(), 0755);
    // An unreadable subfolder does not stop the walk: its files are absent and its relative name
    // goes into unlisted. Its mode was restored right after the walk, before any check can fail,
    // so the temporary folder can still be removed.
    EXPECT_EQ(relatives(r), std::vector<std::string>{"open/b.mp3"});
    EXPECT_EQ(r.unlisted, std::vector<std::string>{"closed"});
}

// A FIFO with an accepted name is not listed and the walk still returns. A byte that is not valid
// UTF-8 is replaced in relative, as root_key replaces it too, while path keeps the raw bytes so
// the file can still be opened.
TEST(Walk, FifosAndInvalidNamesAreSafe) {
    const test::TempFolder t;
    const fs::path root = fs::path(t.path()) / "m";
    fs::create_directories(root);
    ASSERT_EQ(::mkfifo((root / "pipe.mp3").c_str(), 0600), 0);
    touch(root / "bad\xff name.mp3");
    const WalkResult r = walk_root(root.string());
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.files[0].relative, "bad\xef\xbf\xbd name.mp3");
    EXPECT_EQ(r.files[0].path, (root / "bad\xff name.mp3").string());
    EXPECT_EQ(root_key("/m/\xff"), "dir:/m/\xef\xbf\xbd");
}

// spawn walks in the background and sends its one result through the sender; the loop polls
// try_take for up to 5 s.
TEST(Walk, SpawnSendsOneResult) {
    const test::TempFolder t;
    touch(fs::path(t.path()) / "x.mp3");
    auto [sender, receiver] = Channel<WalkResult>::make();
    spawn(t.path(), sender);
    std::optional<WalkResult> got;
    for (int i = 0; i < 500 && !got; ++i) {
        got = receiver.try_take();
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->files.size(), 1u);
}

}  // namespace
}  // namespace slx::walk

namespace slx::walk {
namespace {

// Polls next_result every 10 ms for about 5 s at most, since walks finish on another thread.
std::optional<WalkResult> wait_for_result(HostState& host) {
    for (int i = 0; i < 500; ++i) {
        if (auto r = next_result(host)) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// start_scan stores the root under "dir:" plus its path, sets roots_changed and starts a walk
// whose result next_result hands back exactly once. Scanning a known root again leaves the flag
// alone but still walks.
TEST(WalkRoots, StartScanRecordsTheRootAndTheResultArrives) {
    const test::TempFolder t;
    touch(fs::path(t.path()) / "m/x.mp3");
    HostState host(t.path() + "/data");
    const std::string music = t.path() + "/m";
    start_scan(host, music);
    EXPECT_TRUE(host.roots_changed);
    EXPECT_EQ(host.roots.at("dir:" + music), music);
    const auto r = wait_for_result(host);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->files.size(), 1u);
    EXPECT_FALSE(next_result(host));
    host.roots_changed = false;
    start_scan(host, music);  // a known key changes nothing
    EXPECT_FALSE(host.roots_changed);
    ASSERT_TRUE(wait_for_result(host));
}

// scan_if_dir starts a scan and answers true only for an existing folder; a regular file or a
// missing path answers false and records no root.
TEST(WalkRoots, ScanIfDirOnlyForFolders) {
    const test::TempFolder t;
    touch(fs::path(t.path()) / "file.mp3");
    HostState host(t.path() + "/data");
    EXPECT_FALSE(scan_if_dir(host, t.path() + "/file.mp3"));
    EXPECT_FALSE(scan_if_dir(host, t.path() + "/missing"));
    EXPECT_TRUE(host.roots.empty());
    EXPECT_TRUE(scan_if_dir(host, t.path()));
    EXPECT_TRUE(wait_for_result(host));
}

// root_by_key finds a stored root whose raw byte key has the given text form and walks its raw
// path, as r->path shows. It never adds a root: the count is still 1 after all three calls.
TEST(WalkRoots, RootByKeyTakesByteKeysTheirTextAndPlainPaths) {
    const test::TempFolder t;
    const std::string odd = t.path() + "/m\xff";
    touch(fs::path(odd) / "x.mp3");
    HostState host(t.path() + "/data");
    host.roots["dir:" + odd] = odd;
    root_by_key(host, root_key(odd));  // the library's UTF-8 key of a byte path
    auto r = wait_for_result(host);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, odd);
    EXPECT_EQ(r->files.size(), 1u);
    root_by_key(host, "dir:" + t.path());  // not a root: walked all the same
    r = wait_for_result(host);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, t.path());
    root_by_key(host, "music");  // neither: nothing
    // Gives a stray walk time to arrive before asserting that none did.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(next_result(host));
    EXPECT_EQ(host.roots.size(), 1u);
}

// forget_root removes the root whose key equals the given one or whose raw key has that text form;
// an unknown key leaves roots_changed false.
TEST(WalkRoots, ForgetRootTakesByteKeysAndTheirText) {
    const test::TempFolder t;
    HostState host(t.path() + "/data");
    const std::string odd = t.path() + "/m\xff";
    host.roots[host_key(odd)] = odd;
    host.roots[host_key("/b")] = "/b";
    forget_root(host, "dir:/elsewhere");
    EXPECT_FALSE(host.roots_changed);
    forget_root(host, root_key(odd));  // the library's UTF-8 key of a byte path
    EXPECT_TRUE(host.roots_changed);
    EXPECT_EQ(host.roots.size(), 1u);
    forget_root(host, "dir:/b");
    EXPECT_TRUE(host.roots.empty());
}

// Walks of a sit in three places: walk_queue, the channel and a running thread. Forgetting a must
// drop all of them, so only b's result comes out, and the loop keeps checking that nothing else
// does until pending_walks drains.
TEST(WalkRoots, AForgottenFolderLosesItsWaitingAndRunningWalks) {
    const test::TempFolder t;
    touch(fs::path(t.path()) / "a/x.mp3");
    touch(fs::path(t.path()) / "b/y.mp3");
    HostState host(t.path() + "/data");
    const std::string a = t.path() + "/a";
    const std::string b = t.path() + "/b";
    host.walk_queue.push_back(walk_root(a));  // taken off the channel, not yet handed over
    start_scan(host, a);                      // running, or waiting on the channel
    start_scan(host, b);
    forget_root(host, root_key(a));
    const auto r = wait_for_result(host);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, b);
    for (int i = 0; i < 500 && !host.pending_walks.empty(); ++i) {
        EXPECT_FALSE(next_result(host));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(host.pending_walks.empty());
    EXPECT_FALSE(next_result(host));
    // Added again, the folder's new walks come through.
    start_scan(host, a);
    const auto again = wait_for_result(host);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->path, a);
}

// A fake home with the standard folders the user's settings name.
struct Home {
    test::TempFolder t;
    // Declared after t because it is built from t.path(); members initialize in declaration order.
    std::string home = t.path() + "/home/u";
    explicit Home(std::initializer_list<const char*> folders) {
        fs::create_directories(home);
        for (const char* f : folders) fs::create_directories(home + "/" + f);
    }
};

// roots_from_dirs uses a music or videos setting naming a real folder as it is. One naming the
// home, its parent or a system folder falls back to a same-named folder inside the home (Videos
// before Movies), and with none there it gives the note instead. A missing folder or no setting
// gives nothing and no note.
TEST(DefaultRoots, StandardFoldersOrSameNamedOnesInsideTheHome) {
    const struct {
        std::initializer_list<const char*> folders;
        std::optional<std::string> music, videos;  // "~" the home folder
        std::vector<std::string> paths;
        std::optional<std::string> note;
    } cases[] = {
        {{"Music", "Films"}, "~/Music", "~/Films", {"~/Music", "~/Films"}, std::nullopt},
        {{"Music"}, "~", std::nullopt, {"~/Music"}, std::nullopt},
        {{}, "~", std::nullopt, {}, "Music"},
        {{"Movies"}, std::nullopt, "~", {"~/Movies"}, std::nullopt},
        {{"Videos", "Movies"}, std::nullopt, "~", {"~/Videos"}, std::nullopt},
        {{}, "~", "~/", {}, "Videos"},
        {{}, "~/Missing", std::nullopt, {}, std::nullopt},
        {{"Music"}, "~/..", std::nullopt, {"~/Music"}, std::nullopt},
        {{}, "/", std::nullopt, {}, "Music"},
        {{"Music"}, "/tmp", std::nullopt, {"~/Music"}, std::nullopt},
        {{}, std::nullopt, std::nullopt, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const Home h(c.folders);
        // Only a leading ~ is replaced, so "~/" becomes the home with a trailing slash, which must
        // still count as the home.
        const auto expand = [&](const std::string& p) { return p.starts_with('~') ? h.home + p.substr(1) : p; };
        const auto expand_opt = [&](const std::optional<std::string>& p) {
            return p ? std::optional(expand(*p)) : std::nullopt;
        };
        const DefaultRoots r = roots_from_dirs(h.home, expand_opt(c.music), expand_opt(c.videos));
        std::vector<std::string> want;
        for (const std::string& p : c.paths) want.push_back(expand(p));
        EXPECT_EQ(r.paths, want) << c.music.value_or("-") << " " << c.videos.value_or("-");
        EXPECT_EQ(r.note, c.note ? std::optional("Your " + *c.note +
                                                 " folder is set to your home folder \u2014 add a folder instead.")
                                 : std::nullopt);
    }
}

// refuse_system refuses system folders with or without a trailing slash and the filesystem root,
// but not folders below them such as /usr/share/music. A symlink that resolves to the home and the
// home's parent are refused too, while a folder inside the home passes.
TEST(DefaultRoots, SystemFoldersAndLinksToTheHomeAreRefused) {
    const Home h({"Music"});
    for (const char* system : {"/usr", "/usr/", "/etc", "/tmp", "/proc", "/"}) {
        EXPECT_TRUE(refuse_system(system, h.home)) << system;
    }
    EXPECT_FALSE(refuse_system("/usr/share/music", h.home));
    EXPECT_FALSE(refuse_system(h.home + "/Music", h.home));
    const std::string link = h.t.path() + "/link";
    ASSERT_EQ(::symlink(h.home.c_str(), link.c_str()), 0);
    EXPECT_TRUE(refuse_system(link, h.home));
    EXPECT_TRUE(refuse_system(h.t.path() + "/home", h.home));
}

// default_roots reads user-dirs.dirs under $HOME/.config when XDG_CONFIG_HOME is unset, expanding
// $HOME and taking absolute paths as well; the desktop entry adds nothing. Pointing
// XDG_CONFIG_HOME at a folder without the file leaves no roots.
TEST(DefaultRoots, ReadsTheUserDirsFile) {
    const Home h({"Music", "Vids"});
    test::ScopedEnv home("HOME", h.home.c_str());
    test::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    fs::create_directories(h.home + "/.config");
    std::ofstream(h.home + "/.config/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"" << h.home
        << "/Vids\"\nXDG_DESKTOP_DIR=\"$HOME\"\n";
    EXPECT_EQ(default_roots().paths, (std::vector<std::string>{h.home + "/Music", h.home + "/Vids"}));

    // XDG_CONFIG_HOME names another folder: nothing there.
    test::ScopedEnv elsewhere("XDG_CONFIG_HOME", (h.t.path() + "/config").c_str());
    EXPECT_TRUE(default_roots().paths.empty());
}

}  // namespace
}  // namespace slx::walk
