/*
 * Tests the storage functions on real temporary folders: escaped file names, write, replace and
 * delete with private modes, failures that keep the old content and leave no temporary file, reads
 * that treat oversized, special and unreadable files as absent, the job form of a read, the sweep
 * of stale temporaries, and forked writers whose values a reader never sees mixed.
 */
#include "host/storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "player/jobs.hpp"
#include "testing/support.hpp"
#include "testing/temp_folder.hpp"

namespace slx {
namespace {

namespace fs = std::filesystem;

// Sorted so comparisons do not depend on the order the directory lists its entries.
std::vector<std::string> names_in_folder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string repeat(std::string_view part, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += part;
    return out;
}

TEST(StorageFileName, EscapesAndHashes) {
    struct Case {
        std::string key;
        std::string name;
    };
    // Each escaped byte takes three characters, so 40 slashes give exactly 120 and stay whole; one
    // more byte makes 121, so the name is cut at 100 characters (33 escapes and a lone "%"), then
    // "-", 16 hex digits and ".bin".
    const Case cases[] = {
        {"desktop/window", "desktop%2fwindow.bin"},
        {"settings/app", "settings%2fapp.bin"},
        {"resume:a b.mp3", "resume%3aa%20b%2emp3.bin"},
        {"\xc3\xa9", "%c3%a9.bin"},
        {"Az09-_", "Az09-_.bin"},
        {"", ".bin"},
        // 120 escaped bytes are kept whole.
        {std::string(40, '/'), repeat("%2f", 40) + ".bin"},
        // 121 and more: the first 100 (the cut may split an escape), "-" and
        // the 64-bit FNV-1a hash of the key.
        {std::string(40, '/') + "a", repeat("%2f", 33) + "%-a1b75a16712be1d4.bin"},
        {repeat("\xc3\xa9", 50), repeat("%c3%a9", 16) + "%c3%-c91673129dffa9bd.bin"},
    };
    for (const auto& c : cases) EXPECT_EQ(storage::file_name(c.key), c.name) << c.key;
    // 100 kept characters, "-" and 16 hash digits make 117, plus 4 for ".bin".
    EXPECT_EQ(storage::file_name(std::string(40, '/') + "a").size(), 117u + 4u);
}

TEST(Storage, WriteThenReadAndDelete) {
    test::TempFolder temp;
    // Two missing parents above the data directory check that write_atomic makes the whole chain.
    const Storage storage{temp.path() + "/a/b/solvane"};
    const auto value = test::bytes("1280 720 0");
    EXPECT_TRUE(storage::write_atomic(storage, "desktop/window", value));
    EXPECT_EQ(storage::read(storage, "desktop/window"), value);
    // Only the item's file remains: the temporary one was renamed over it.
    EXPECT_EQ(names_in_folder(storage.dir), std::vector<std::string>{"desktop%2fwindow.bin"});
    // The data directory and its new parents are private to the user.
    for (const auto& folder : {temp.path() + "/a", temp.path() + "/a/b", storage.dir})
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
    // The item file is readable and writable by its owner only, as its temporary file was created.
    EXPECT_EQ(fs::status(storage.dir + "/desktop%2fwindow.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const auto other = test::bytes("800 600 1");
    EXPECT_TRUE(storage::write_atomic(storage, "desktop/window", other));
    EXPECT_EQ(storage::read(storage, "desktop/window"), other);
    // Empty bytes delete the file rather than store an empty item, so the folder ends empty.
    EXPECT_TRUE(storage::write_atomic(storage, "desktop/window", {}));
    EXPECT_EQ(storage::read(storage, "desktop/window"), std::nullopt);
    EXPECT_TRUE(names_in_folder(storage.dir).empty());
}

TEST(Storage, EmptyBytesCreateNoFolder) {
    test::TempFolder temp;
    const Storage storage{temp.path() + "/missing"};
    // Deleting an item that never existed succeeds without creating the data directory.
    EXPECT_TRUE(storage::write_atomic(storage, "settings/app", {}));
    EXPECT_FALSE(fs::exists(storage.dir));
    EXPECT_EQ(storage::read(storage, "settings/app"), std::nullopt);
}

TEST(Storage, FolderInTheItemsPlace) {
    test::TempFolder temp;
    const Storage storage{temp.path()};
    // A non-empty folder under the item's name, so renaming a file over it cannot succeed.
    fs::create_directory(temp.path() + "/settings%2fapp.bin");
    fs::create_directory(temp.path() + "/settings%2fapp.bin/inside");
    EXPECT_EQ(storage::read(storage, "settings/app"), std::nullopt);
    // The rename fails: the temporary file goes, the folder stays as it was.
    EXPECT_FALSE(storage::write_atomic(storage, "settings/app", test::bytes("x")));
    EXPECT_EQ(names_in_folder(temp.path()), std::vector<std::string>{"settings%2fapp.bin"});
    EXPECT_TRUE(fs::exists(temp.path() + "/settings%2fapp.bin/inside"));
}

TEST(Storage, DataDirectoryThatCannotBeUsed) {
    test::TempFolder temp;
    const std::string file = temp.path() + "/file";
    std::ofstream(file) << "x";
    // A data directory under a regular file cannot be made, and one that is itself a file cannot
    // hold items; neither write succeeds.
    const Storage under_file{file + "/solvane"};
    EXPECT_FALSE(storage::write_atomic(under_file, "settings/app", test::bytes("x")));
    EXPECT_EQ(storage::read(under_file, "settings/app"), std::nullopt);
    const Storage is_file{file};
    EXPECT_FALSE(storage::write_atomic(is_file, "settings/app", test::bytes("x")));

    // Root ignores the folder's missing write permission, so the lock would not make the write
    // fail.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const std::string locked = temp.path() + "/locked";
    fs::create_directory(locked);
    const Storage storage{locked};
    EXPECT_TRUE(storage::write_atomic(storage, "k", test::bytes("old")));
    // Read and search only: the temporary file cannot be created, so the old bytes stay and no
    // stray file appears.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(storage::write_atomic(storage, "k", test::bytes("new")));
    EXPECT_EQ(storage::read(storage, "k"), test::bytes("old"));
    EXPECT_EQ(names_in_folder(locked), std::vector<std::string>{"k.bin"});
}

TEST(Storage, OddFilesReadAsAbsentWithoutHanging) {
    test::TempFolder temp;
    const Storage storage{temp.path()};
    // A sparse file over the bound.
    const std::string huge = temp.path() + "/" + storage::file_name("library/index");
    {
        // ftruncate grows the file to 300 MiB without writing data, past the 256 MiB bound.
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{300} << 20), 0);
        ::close(fd);
    }
    // A FIFO with no writer would block a plain open for ever.
    const std::string fifo = temp.path() + "/" + storage::file_name("settings/audio");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // The ten-second limit catches a read that blocks on the FIFO instead of refusing it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(storage::read(storage, "library/index"), std::nullopt);
    EXPECT_EQ(storage::read(storage, "settings/audio"), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // Exactly at the bound still reads.
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(storage::max_item_bytes)), 0);
    // After the shrink to exactly 256 MiB the size check passes, so the bound is inclusive.
    const auto at_bound = storage::read(storage, "library/index");
    ASSERT_TRUE(at_bound);
    EXPECT_EQ(at_bound->size(), storage::max_item_bytes);
}

TEST(Storage, UnreadableItemReadsAsAbsent) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    test::TempFolder temp;
    const Storage storage{temp.path()};
    ASSERT_TRUE(storage::write_atomic(storage, "settings/app", test::bytes("x")));
    // With no permissions the file exists but opening it fails, and read reports none.
    fs::permissions(temp.path() + "/settings%2fapp.bin", fs::perms::none);
    EXPECT_EQ(storage::read(storage, "settings/app"), std::nullopt);
}

TEST(Storage, ReadItemCompletesAtItsFirstPoll) {
    test::TempFolder temp;
    const Storage storage{temp.path()};
    ASSERT_TRUE(storage::write_atomic(storage, "library/queue", test::bytes("q")));
    auto present = std::make_shared<storage::ItemRead>();
    auto missing = std::make_shared<storage::ItemRead>();
    JobList list;
    list.push(storage::read_item(storage, "library/queue", present));
    list.push(storage::read_item(storage, "library/history", missing));
    // Pushing a job does not run it: done stays false until the first poll.
    EXPECT_FALSE(present->done);
    // One poll finishes both jobs; the missing item is still marked done, with no bytes.
    EXPECT_EQ(jobs::poll_all(list), 0u);
    EXPECT_TRUE(present->done);
    EXPECT_EQ(present->bytes, test::bytes("q"));
    EXPECT_TRUE(missing->done);
    EXPECT_EQ(missing->bytes, std::nullopt);
}

// Two processes write two different values to one item while a third reads:
// every read sees one whole value, and no temporary file is left.
TEST(Storage, StaleTemporaryFilesAreSwept) {
    test::TempFolder temp;
    const Storage storage{temp.path()};
    // A process id that has ended: a child reaped at once.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended);
    const std::string self = std::to_string(::getpid());
    // The parent of the test process is still running, so its id marks a live writer.
    const std::string alive = std::to_string(::getppid());
    // Both swept names are an item's file name, ".", a numeric id of an ended process or of this
    // one, ".", a number and ".tmp".
    const std::string swept[] = {
        "settings%2fapp.bin." + dead + ".123.tmp",
        "library%2findex.bin." + self + ".9.tmp",  // an earlier run under our id
    };
    // Each kept name differs from that form in one spot: a live writer's id, a stem without
    // ".bin", a counter that is not digits, a "-" before the id, an empty id, a stem of ".bin"
    // alone, no id and counter, or not a temporary at all.
    const std::string kept[] = {
        "settings%2fapp.bin",
        "desktop%2fwindow.bin." + alive + ".77.tmp",  // a writer that still runs
        "notes.txt." + dead + ".1.tmp",               // not an item's
        "settings%2fapp.bin." + dead + ".x.tmp",
        "settings%2fapp.bin.-" + dead + ".5.tmp",
        "settings%2fapp.bin..5.tmp",
        ".bin." + dead + ".5.tmp",
        "settings%2fapp.tmp",
        "cache",
    };
    for (const auto& name : swept) std::ofstream(temp.path() + "/" + name) << "half";
    for (const auto& name : kept) std::ofstream(temp.path() + "/" + name) << "keep";
    storage::sweep_stale_temporaries(storage);
    std::vector<std::string> want(std::begin(kept), std::end(kept));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names_in_folder(temp.path()), want);

    // A data folder that does not exist gives nothing to list; the call only has to return.
    storage::sweep_stale_temporaries(Storage{temp.path() + "/missing"});  // nothing to list
}

TEST(Storage, ConcurrentWritersNeverMix) {
    test::TempFolder temp;
    const Storage storage{temp.path()};
    // 64 KiB values make each write long enough that a reader could catch a partly written file.
    const storage::Bytes values[2] = {storage::Bytes(64 * 1024, 'a'), storage::Bytes(64 * 1024, 'b')};
    ASSERT_TRUE(storage::write_atomic(storage, "library/index", values[0]));

    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            bool ok = true;
            // Each child writes its own value 500 times and exits with 1 if any write failed;
            // _exit skips the exit handlers the child inherited.
            for (int i = 0; i < 500; ++i) ok = storage::write_atomic(storage, "library/index", values[w]) && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    size_t reads = 0, torn = 0;
    int running = 2;
    // The parent reads in a loop until both children are reaped, counting any read that is absent
    // or equals neither value.
    while (running > 0) {
        const auto got = storage::read(storage, "library/index");
        ++reads;
        if (!got || (*got != values[0] && *got != values[1])) ++torn;
        for (pid_t& pid : writers) {
            int status = 0;
            if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                // Marking the slot -1 keeps a reaped child from being waited for again.
                pid = -1;
                --running;
            }
        }
    }
    EXPECT_EQ(torn, 0u) << "of " << reads << " reads";
    // The only file left is the item: no writer left a temporary behind.
    EXPECT_EQ(names_in_folder(temp.path()), std::vector<std::string>{"library%2findex.bin"});
}

}  // namespace
}  // namespace slx
