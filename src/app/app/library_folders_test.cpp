// Library folders through the App with its real library and storage:
// removed while the library works on them (what is saved must read back
// whole), not there when scanned again, or partly closed by permissions.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/app.hpp"
#include "app/library_scan_text.hpp"
#include "host/storage.hpp"
#include "host/walk.hpp"
#include "library/persist/index_file.hpp"
#include "testing/app_harness.hpp"

namespace slx {
namespace {

namespace fs = std::filesystem;

// A library folder of `count` tagged tracks.
std::string music_folder(const test::AppHarness& h, const std::string& name, int count) {
    const fs::path folder = fs::path(h.folder.path()) / name;
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        fs::copy_file(test::testdata("tags/tagged.m4a"), folder / (std::to_string(i) + ".m4a"));
    }
    return folder.string();
}

// Frames until `done` holds. Walks run on their own threads: each frame
// waits for those started, so a frame's outcome never hangs on their speed.
template <class Done>
bool frames_until(test::AppHarness& h, Done done) {
    for (int i = 0; i < 5000; ++i) {
        if (done()) return true;
        h.wait_for_walks();
        h.frame();
    }
    return done();
}

bool library_at_rest(const test::AppHarness& h) {
    return h.app.library_work.scan.phase == ScanPhase::Idle && h.app.library_work.walked.empty() &&
           h.host.pending_walks.empty() && h.host.walk_queue.empty();
}

void scan(test::AppHarness& h, const std::string& folder) {
    walk::start_scan(h.host, folder);
    ASSERT_TRUE(frames_until(h, [&] { return library_at_rest(h); }));
}

// Frames until the scan of `name` is under way with some of its tracks read.
void scan_under_way(test::AppHarness& h, const std::string& name) {
    ASSERT_TRUE(frames_until(h, [&] {
        const LibraryWork& work = h.app.library_work;
        return work.scan.phase == ScanPhase::Reading && work.scan.folder == name && work.scan.merged >= 8;
    }));
    ASSERT_LT(h.app.library_work.scan.merged, h.app.library_work.scan.total);
}

void remove_folder(test::AppHarness& h, uint32_t index) {
    h.app.library_command(h.host, {LibraryCommandTag::RemoveFolder, 0, 0, index, 0, 0}, h.host.now_us());
}

std::vector<std::string> root_names(const Library& library) {
    std::vector<std::string> names;
    for (const LibraryRoot& root : library.roots) names.push_back(walk::folder_name(root.path));
    return names;
}

// The library saved and read back, as the next start reads it.
void expect_saved_whole(test::AppHarness& h, const std::vector<std::string>& roots, size_t tracks) {
    EXPECT_EQ(root_names(h.app.library), roots);
    EXPECT_EQ(h.app.library.tracks.size(), tracks);
    for (const Track& track : h.app.library.tracks) {
        EXPECT_LT(track.root, h.app.library.roots.size()) << track.path;
        EXPECT_FALSE(track.unreadable) << track.path;
    }
    const auto bytes = storage::read(h.host.storage, persist::index_key);
    ASSERT_TRUE(bytes);
    const auto read = persist::read_index(*bytes);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->tracks.size(), tracks);
    test::AppHarness restarted(false, h.folder.path());
    restarted.frame();
    EXPECT_EQ(restarted.app.library.tracks.size(), tracks);
}

TEST(AppLibraryFolders, RemovingAFolderDuringAScanKeepsTheLibraryWhole) {
    struct Case {
        uint32_t removed;  // A, scanned before, or B, being scanned
        std::vector<std::string> left;
        size_t tracks;
    };
    for (const Case& c : {Case{0, {"B"}, 100}, Case{1, {"A"}, 1}}) {
        SCOPED_TRACE(c.removed);
        test::AppHarness h;
        h.frame();
        scan(h, music_folder(h, "A", 1));
        walk::start_scan(h.host, music_folder(h, "B", 100));
        scan_under_way(h, "B");
        remove_folder(h, c.removed);
        ASSERT_TRUE(frames_until(h, [&] { return library_at_rest(h); }));
        expect_saved_whole(h, c.left, c.tracks);
    }
}

TEST(AppLibraryFolders, ARemovedFolderDoesNotComeBackThroughItsWalk) {
    for (const bool walk_taken : {true, false}) {
        SCOPED_TRACE(walk_taken);
        test::AppHarness h;
        h.frame();
        const std::string a = music_folder(h, "A", 1);
        scan(h, a);
        walk::start_scan(h.host, music_folder(h, "B", 100));
        scan_under_way(h, "B");
        // "Scan again" on A: its walk waits behind B's scan, or still runs.
        walk::start_scan(h.host, a);
        if (walk_taken) {
            ASSERT_TRUE(frames_until(h, [&] { return !h.app.library_work.walked.empty(); }));
        }
        remove_folder(h, 0);
        ASSERT_TRUE(frames_until(h, [&] { return library_at_rest(h); }));
        expect_saved_whole(h, {"B"}, 100);
    }
}

TEST(AppLibraryFolders, ScanningAgainAFolderThatIsNotThereSaysSo) {
    for (const bool moved_away : {true, false}) {
        SCOPED_TRACE(moved_away);
        test::AppHarness h;
        h.frame();
        const std::string music = music_folder(h, "Music", 3);
        scan(h, music);
        if (moved_away) {
            fs::rename(music, music + ".away");
        } else {
            // An empty mount point: the drive is not there.
            for (const auto& entry : fs::directory_iterator(music)) fs::remove(entry.path());
        }
        walk::root_by_key(h.host, h.app.library.roots[0].key);
        ASSERT_TRUE(frames_until(h, [&] { return h.app.ui.toast == library_text::unavailable("Music"); }))
            << h.app.ui.toast.value_or("");
        EXPECT_EQ(h.app.library.tracks.size(), 3u);
    }
}

TEST(AppLibraryFolders, WhatPermissionsKeepOutIsToldAsSuch) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files of any permissions";
    test::AppHarness h;
    h.frame();
    const std::string music = music_folder(h, "Music", 3);
    fs::copy_file(test::testdata("tags/tagged.m4a"), music + "/locked.m4a");
    fs::create_directories(music + "/Private");
    for (const char* name : {"/Private/a.m4a", "/Private/b.m4a"}) {
        fs::copy_file(test::testdata("tags/tagged.m4a"), music + name);
    }
    fs::permissions(music + "/locked.m4a", fs::perms::none);
    fs::permissions(music + "/Private", fs::perms::none);
    walk::start_scan(h.host, music);
    const bool told = frames_until(h, [&] { return library_at_rest(h) && h.app.ui.toast != std::nullopt; });
    fs::permissions(music + "/Private", fs::perms::owner_all);
    fs::permissions(music + "/locked.m4a", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(told);
    EXPECT_EQ(h.app.ui.toast,
              "Solvane isn't allowed to read locked.m4a, so it is not in your library. Check the file's permissions. "
              "Solvane couldn't open the folder Private, so it wasn't scanned. Check that Solvane is allowed to read "
              "it.");
    EXPECT_EQ(h.app.library.listed.size(), 3u);
}

}  // namespace
}  // namespace slx
