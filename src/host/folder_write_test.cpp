/*
 * Tests the folder writes against a temporary folder holding one library root, with a host whose
 * roots map keys to folders. Each test writes through write_by_key and polls for its ticket's
 * outcome. It then checks the refusal sentence, the file's contents and mode, and that no
 * temporary or probe file stays. The cases cover keys and paths outside the roots, links, things
 * that are not files, and stale stamps. They also cover two roots sharing one key text, crash
 * leftovers, ticket numbering, and a read-only mount inside and outside a Flatpak.
 */
#include "host/folder_write.hpp"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/host_state.hpp"
#include "host/walk.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_folder.hpp"

namespace slx {
namespace {

namespace fs = std::filesystem;

// The read-only sentence without its ending, which differs inside a Flatpak.
constexpr std::string_view read_only_folder = "Solvane may only read this folder";

void put(const std::string& path, std::string_view text) {
    // Makes the parent folders first, so nested paths such as Artist/Album are written in one
    // call.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Every name in the folder, to see that no temporary or probe file stays.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    // The names are sorted so comparisons do not depend on directory order.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

struct FolderWrites : ::testing::Test {
    test::TempFolder temp;
    std::string root = temp.path() + "/music";
    // The host keeps its data in a folder beside the music root, outside any root.
    HostState host{temp.path() + "/data"};

    void SetUp() override {
        put(root + "/a.mp3", "old");
        // Registers the root under its host key, which write_by_key matches directly.
        host.roots.emplace(walk::host_key(root), root);
    }
    FolderWriteOutcome write(std::string_view key, const std::string& path, std::string_view text,
                             std::optional<FileStamp> stamp = std::nullopt) {
        return wait_for(storage::write_by_key(host, key, path, bytes_of(text), stamp));
    }
    // The outcome under the ticket once the write is done.
    FolderWriteOutcome wait_for(uint32_t ticket) {
        // Polls up to 60,000 times at 1 ms each, about a minute, before failing the test.
        for (int tries = 0; tries < 60'000; ++tries) {
            if (auto outcome = storage::take_write_result(host, ticket)) return *outcome;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "no outcome for ticket " << ticket;
        // Answers success once the failure is recorded, so the caller's own checks still run.
        return {};
    }
};

TEST_F(FolderWrites, RefusesFoldersAndPathsOutsideTheRoots) {
    put(temp.path() + "/a.mp3", "outside");
    const struct {
        std::string key;
        std::string path;
        std::string reason;
    } rows[] = {
        {"music:/x", root + "/a.mp3", "this folder is not one the app can write to"},
        {"dir:" + temp.path(), temp.path() + "/a.mp3", "this folder is not one the app can write to"},
        {walk::host_key(root), root + "/../a.mp3", "that path is not inside the folder"},
        {walk::host_key(root), root + "//a.mp3", "that path is not inside the folder"},
        {walk::host_key(root), root + "/./a.mp3", "that path is not inside the folder"},
        {walk::host_key(root), root + "/", "that path is not inside the folder"},
        {walk::host_key(root), root, "that path is not inside the folder"},
        {walk::host_key(root), temp.path() + "/a.mp3", "that path is not inside the folder"},
    };
    // Each row's path names a real file, but its key is unknown or the path is not the root joined
    // with plain names, so each write is refused.
    for (const auto& row : rows) {
        const auto outcome = write(row.key, row.path, "new");
        ASSERT_FALSE(outcome.has_value()) << row.path;
        EXPECT_EQ(outcome.error(), row.reason) << row.path;
    }
    // Both files keep their bytes, showing that no refused write touched them.
    EXPECT_EQ(contents(root + "/a.mp3"), "old");
    EXPECT_EQ(contents(temp.path() + "/a.mp3"), "outside");
    EXPECT_EQ(storage::check_folder_key(host, "music:/x"), "this folder is not one the app can write to");
    EXPECT_EQ(storage::check_folder_key(host, ""), "this folder is not one the app can write to");
}

TEST_F(FolderWrites, ReplacesAFileKeepingItsModeAndLeavingNoTemporaryFile) {
    put(root + "/Artist/Album/b.flac", "old");
    ::chmod((root + "/Artist/Album/b.flac").c_str(), 0640);
    EXPECT_EQ(storage::check_folder_key(host, walk::host_key(root)), std::nullopt);
    EXPECT_TRUE(write(walk::host_key(root), root + "/Artist/Album/b.flac", "new tags").has_value());
    EXPECT_EQ(contents(root + "/Artist/Album/b.flac"), "new tags");
    struct stat st {};
    ASSERT_EQ(::stat((root + "/Artist/Album/b.flac").c_str(), &st), 0);
    // The replacement keeps the 0640 bits set before the write.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only the edited file remains: neither the temporary copy nor the probe file is left behind.
    EXPECT_EQ(names_in(root + "/Artist/Album"), std::vector<std::string>{"b.flac"});
    EXPECT_EQ(names_in(root), (std::vector<std::string>{"Artist", "a.mp3"}));
}

TEST_F(FolderWrites, ALinkIsReplacedAtItsTargetAndStays) {
    put(root + "/real.mp3", "old");
    fs::create_symlink("real.mp3", root + "/link.mp3");
    EXPECT_TRUE(write(walk::host_key(root), root + "/link.mp3", "new").has_value());
    // The link itself stays in place, while real.mp3 receives the bytes.
    EXPECT_TRUE(fs::is_symlink(root + "/link.mp3"));
    EXPECT_EQ(contents(root + "/real.mp3"), "new");
}

TEST_F(FolderWrites, WhatIsNotAFileIsLeftAlone) {
    fs::create_directories(root + "/folder.mp3");
    ASSERT_EQ(::mkfifo((root + "/fifo.mp3").c_str(), 0644), 0);
    // A folder and a FIFO both exist at their paths, yet both fail the regular-file check.
    EXPECT_EQ(write(walk::host_key(root), root + "/folder.mp3", "new").error(), "it is not a file");
    EXPECT_EQ(write(walk::host_key(root), root + "/fifo.mp3", "new").error(), "it is not a file");
    const auto missing = write(walk::host_key(root), root + "/gone.mp3", "new");
    ASSERT_FALSE(missing.has_value());
    // The missing file fails at realpath, and the text wraps the system's reason in parentheses.
    EXPECT_TRUE(missing.error().starts_with("the file cannot be found (")) << missing.error();
    EXPECT_TRUE(missing.error().ends_with(")"));
    // A path that did not exist is not created by a failed write.
    EXPECT_FALSE(fs::exists(root + "/gone.mp3"));
}

TEST_F(FolderWrites, AFileChangedSinceItWasReadIsKept) {
    const auto stamp = storage::stamp_of(root + "/a.mp3");
    ASSERT_TRUE(stamp.has_value());
    // Appending changes the size and the modification time, so the stamp taken before no longer
    // matches.
    std::ofstream(root + "/a.mp3", std::ios::app) << " and more";
    EXPECT_EQ(write(walk::host_key(root), root + "/a.mp3", "new", stamp).error(),
              "the file changed while it was being edited, so nothing was written");
    EXPECT_EQ(contents(root + "/a.mp3"), "old and more");
    EXPECT_EQ(names_in(root), std::vector<std::string>{"a.mp3"});
    // With a fresh stamp, the same write goes through.
    EXPECT_TRUE(write(walk::host_key(root), root + "/a.mp3", "new", storage::stamp_of(root + "/a.mp3")).has_value());
}

TEST_F(FolderWrites, TheRightFolderOfTwoWithTheSameTextIsWritten) {
    // One name is not UTF-8; the other holds U+FFFD, which the first reads as.
    const std::string broken = temp.path() + "/x\xff";
    // The byte \xff alone is not UTF-8 and reads as U+FFFD, the same text as this name, so both
    // folders share one root key.
    const std::string replaced = temp.path() + "/x\xef\xbf\xbd";
    put(broken + "/a.mp3", "broken");
    put(replaced + "/a.mp3", "replaced");
    host.roots.emplace(walk::host_key(broken), broken);
    host.roots.emplace(walk::host_key(replaced), replaced);
    const std::string key = walk::root_key(broken);
    ASSERT_EQ(key, walk::root_key(replaced));
    // The key finds both roots, and the path decides which folder's file is written.
    EXPECT_TRUE(write(key, broken + "/a.mp3", "new").has_value());
    EXPECT_EQ(contents(broken + "/a.mp3"), "new");
    EXPECT_EQ(contents(replaced + "/a.mp3"), "replaced");
}

TEST_F(FolderWrites, LeftoversOfACrashRefuseNothing) {
    const std::string pid = std::to_string(::getpid());
    // A leftover probe name holds this process's id but no random suffix, so a new probe never
    // collides with it.
    put(root + "/.solvane-write-test-" + pid, "");
    put(root + "/.a.mp3.slx-" + pid + ".tmp", "");
    EXPECT_EQ(storage::check_folder_key(host, walk::host_key(root)), std::nullopt);
    EXPECT_TRUE(write(walk::host_key(root), root + "/a.mp3", "new").has_value());
    EXPECT_EQ(contents(root + "/a.mp3"), "new");
}

TEST_F(FolderWrites, AMissingFolderIsNotThere) {
    const std::string gone = temp.path() + "/gone";
    host.roots.emplace(walk::host_key(gone), gone);
    // The root is registered, but its folder was never made.
    EXPECT_EQ(storage::check_folder_key(host, walk::root_key(gone)), "the folder is not there right now");
}

TEST_F(FolderWrites, ATicketIsTakenOnce) {
    // An unknown key is refused on the spot, yet it still takes a ticket.
    const uint32_t first = storage::write_by_key(host, "music:/x", root + "/a.mp3", bytes_of("new"), std::nullopt);
    const uint32_t second = storage::write_by_key(host, walk::host_key(root), root + "/a.mp3", bytes_of("new"), {});
    // Tickets count up by one per call, whether the write is refused or started.
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(wait_for(second).has_value());
    // Outcomes can be taken in any order, not only in ticket order.
    EXPECT_FALSE(wait_for(first).has_value());
    // Both tickets were taken above, so they now answer none.
    EXPECT_EQ(storage::take_write_result(host, first), std::nullopt);
    EXPECT_EQ(storage::take_write_result(host, second), std::nullopt);
    // At the counter's maximum, the next ticket wraps to 0.
    host.folder_write_ticket = UINT32_MAX;
    EXPECT_EQ(storage::write_by_key(host, "music:/x", root + "/a.mp3", {}, std::nullopt), 0u);
}

// A folder on a read-only mount, which only root can make here.
class ReadOnlyMount {
public:
    // Mounting needs root privileges. Without them the constructor returns with mounted_ false,
    // and the test skips.
    explicit ReadOnlyMount(const std::string& folder) : folder_(folder) {
        fs::create_directories(folder);
        // The tmpfs is mounted writable first so that a file can be put in it, then remounted
        // read-only.
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0) return;
        put(folder + "/a.mp3", "old");
        mounted_ = ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        // A failed remount detaches the writable tmpfs again, so the test sees no mount.
        if (!mounted_) ::umount2(folder.c_str(), MNT_DETACH);
    }
    ~ReadOnlyMount() {
        // MNT_DETACH unmounts lazily, even while something still uses the mount.
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

TEST_F(FolderWrites, AReadOnlyMountIsReported) {
    const std::string folder = temp.path() + "/ro";
    ReadOnlyMount mount(folder);
    if (!mount.mounted()) GTEST_SKIP() << "a read-only tmpfs cannot be mounted here";
    host.roots.emplace(walk::host_key(folder), folder);
    {
        // With FLATPAK_ID unset the plain sentence is expected; a machine that has /.flatpak-info
        // skips instead.
        test::ScopedEnv outside("FLATPAK_ID", nullptr);
        if (fs::exists("/.flatpak-info")) GTEST_SKIP() << "this machine runs inside a Flatpak";
        EXPECT_EQ(storage::check_folder_key(host, walk::host_key(folder)), std::string(read_only_folder) + ".");
    }
    {
        // Setting FLATPAK_ID makes the sentence add the override command naming this folder and
        // this id.
        test::ScopedEnv inside("FLATPAK_ID", "org.solvane.Solvane");
        EXPECT_EQ(storage::check_folder_key(host, walk::host_key(folder)),
                  std::string(read_only_folder) +
                      ". The Flatpak has read access only here: grant write access with flatpak override --user "
                      "--filesystem=" +
                      folder + " org.solvane.Solvane");
    }
    // Writing on the read-only mount is refused for permission, so the read-only sentence shows
    // and the file keeps its bytes.
    EXPECT_EQ(write(walk::host_key(folder), folder + "/a.mp3", "new").error(),
              "the folder or the file is read-only (change its permissions, or copy it somewhere you can write)");
    EXPECT_EQ(contents(folder + "/a.mp3"), "old");
}

}  // namespace
}  // namespace slx
