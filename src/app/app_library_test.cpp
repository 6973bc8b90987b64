/*
 * Tests for loading the stored library index on the first frame. Each AppHarness gets its own
 * storage folder, where the key "library/index" is kept as the file "library%2findex.bin". There
 * are three cases: a good index is adopted, a missing one leaves the library empty, and a damaged
 * one is moved aside unchanged.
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
    // Reads the whole file as bytes.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(AppLibrary, TheFirstFrameLoadsTheStoredIndex) {
    test::AppHarness h;
    Library stored = test::random_library(5, 30);
    storage::write_atomic(h.host.storage, "library/index", persist::write_index(stored));
    h.frame();
    EXPECT_TRUE(h.app.library_loaded);
    EXPECT_EQ(h.app.library.tracks, stored.tracks);
    EXPECT_EQ(h.app.library.albums.size(), stored.albums.size());
    EXPECT_FALSE(h.app.library.index_dirty);
    EXPECT_NE(h.app.library_changes(), 0u);
}

TEST(AppLibrary, AMissingIndexLeavesTheLibraryEmpty) {
    test::AppHarness h;
    h.frame();
    EXPECT_TRUE(h.app.library_loaded);
    EXPECT_TRUE(h.app.library.tracks.empty());
    // A missing index is not treated as damaged, so no unreadable copy appears.
    EXPECT_FALSE(fs::exists(fs::path(h.folder.path()) / "library%2findex-unreadable.bin"));
}

TEST(AppLibrary, ADamagedIndexIsKeptAsideByteForByte) {
    // Two short byte strings that the index reader rejects.
    for (const std::string damaged : {std::string("SLXL\x09", 5), std::string("SLXL\x02\x01", 6)}) {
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
        // The damaged item is moved: the original is gone and its copy holds the same bytes.
        EXPECT_FALSE(fs::exists(index));
        EXPECT_EQ(read_file(fs::path(h.folder.path()) / "library%2findex-unreadable.bin"), damaged);
    }
}

}  // namespace
}  // namespace slx
