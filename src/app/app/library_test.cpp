/*
 * Tests how the App loads and rebuilds its stored library through the harness with real storage
 * under a temporary folder. On the first frame a stored index is loaded; a missing one leaves the
 * library empty, and a damaged one is moved aside unchanged with a note on stderr. A walked folder
 * is scanned, saved and reported, including its unreadable files, an unchanged rescan and a
 * removed track. Storage keys show up as files with "/" written as "%2f" and ".bin" appended, as
 * the paths checked here show.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app.hpp"
#include "library/persist/index_file.hpp"
#include "testing/app_harness.hpp"
#include "testing/library_churn.hpp"

namespace slx {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a missing file gives an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(AppLibrary, TheFirstFrameLoadsTheStoredIndex) {
    test::AppHarness h;
    Library stored = test::random_library(5, 30);
    storage::write_atomic(h.host.storage, "library/index", persist::write_index(stored));
    h.frame();
    EXPECT_TRUE(h.app.started());
    EXPECT_EQ(h.app.library.tracks, stored.tracks);
    EXPECT_EQ(h.app.library.albums.size(), stored.albums.size());
    EXPECT_FALSE(h.app.library.index_dirty);
    // Loading the index counts as a library change, so the counter is no longer zero after the
    // first frame.
    EXPECT_NE(h.app.library_changes(), 0u);
}

TEST(AppLibrary, AMissingIndexLeavesTheLibraryEmpty) {
    test::AppHarness h;
    h.frame();
    EXPECT_TRUE(h.app.started());
    EXPECT_TRUE(h.app.library.tracks.empty());
    EXPECT_FALSE(fs::exists(fs::path(h.folder.path()) / "library%2findex-unreadable.bin"));
}

TEST(AppLibrary, ADamagedIndexIsKeptAsideByteForByte) {
    // Each byte string is written as the index and must fail to read.
    for (const std::string& damaged : {std::string("SLXL\x09", 5), std::string("SLXL\x02\x01", 6)}) {
        test::AppHarness h;
        const fs::path index = fs::path(h.folder.path()) / "library%2findex.bin";
        storage::write_atomic(h.host.storage, "library/index",
                              std::span(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size()));
        testing::internal::CaptureStderr();
        h.frame();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("solvane: library/index could not be read; it is kept as library/index-unreadable\n"),
                  std::string::npos)
            << said;
        EXPECT_TRUE(h.app.library.tracks.empty());
        // The unreadable index is moved rather than copied, so no index file is left under the
        // original key.
        EXPECT_FALSE(fs::exists(index));
        EXPECT_EQ(read_file(fs::path(h.folder.path()) / "library%2findex-unreadable.bin"), damaged);
    }
}

}  // namespace
}  // namespace slx

#include "host/walk.hpp"
#include "library/scan/scan.hpp"

namespace slx {
namespace {

// Frames until the toast starts with `prefix`; walks run on their own
// thread, and each frame waits for them.
bool frames_until_message(test::AppHarness& h, std::string_view prefix) {
    // The loop is bounded so that a message which never comes fails the test instead of hanging
    // it. The toast is checked only after each frame.
    for (int i = 0; i < 3000; ++i) {
        h.wait_for_walks();
        h.frame();
        if (h.app.ui.toast && h.app.ui.toast->starts_with(prefix)) return true;
    }
    return false;
}

TEST(AppLibrary, AWalkedFolderIsScannedSavedAndReported) {
    test::AppHarness h;
    h.frame();
    const fs::path music = fs::path(h.folder.path()) / "music";
    fs::create_directories(music / "A");
    fs::copy_file(test::testdata("tags/tagged.m4a"), music / "A/1.m4a");
    fs::copy_file(test::testdata("tags/tagged.m4a"), music / "A/2.m4a");
    fs::copy_file(test::testdata("app/not-media.bin"), music / "bad.flac");
    walk::start_scan(h.host, music.string());
    ASSERT_TRUE(frames_until_message(h, "1 file couldn't be read, so it is not in your library."))
        << h.app.ui.toast.value_or("");
    // The frame that showed it ended 10 ms ago; this message stays longer.
    EXPECT_EQ(h.app.ui.toast_expiry, h.host.now_us() - 10'000 + 2'900'000);
    EXPECT_EQ(h.app.library.listed.size(), 2u);
    EXPECT_TRUE(fs::exists(fs::path(h.folder.path()) / "library%2findex.bin"));
    EXPECT_FALSE(h.app.library.index_dirty);

    walk::start_scan(h.host, music.string());
    ASSERT_TRUE(frames_until_message(h, "Library is up to date: 2 tracks")) << h.app.ui.toast.value_or("");
    // An up-to-date report stays 1.4 s, which is shorter than the 2.9 s of the unreadable-file
    // report, and both are counted from the frame that showed them.
    EXPECT_EQ(h.app.ui.toast_expiry, h.host.now_us() - 10'000 + 1'400'000);
    // With one file gone, the third scan must report it as gone rather than as up to date.
    fs::remove(music / "A/2.m4a");
    walk::start_scan(h.host, music.string());
    ASSERT_TRUE(frames_until_message(h, "Library updated: 1 tracks (0 new, 0 changed, 1 gone)"))
        << h.app.ui.toast.value_or("");
}

}  // namespace
}  // namespace slx
