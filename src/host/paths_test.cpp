/*
 * Moves into a temporary folder so every relative case has a known prefix, then checks
 * absolute_folder against it.
 */
#include "host/paths.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "testing/temp_folder.hpp"

namespace slx {
namespace {

TEST(Paths, AbsoluteFolderFromTheCurrentOne) {
    test::TempFolder temp;
    const std::filesystem::path before = std::filesystem::current_path();
    ASSERT_EQ(::chdir(temp.path().c_str()), 0);
    // Read after chdir, so the expected prefix is the folder exactly as the process now sees it.
    const std::string here = std::filesystem::current_path().string();
    const struct {
        std::string folder;
        std::string expected;
    } cases[] = {
        {"", here},
        {".", here},
        {"./", here},
        {"data", here + "/data"},
        {"./data", here + "/data"},
        {"a/b/", here + "/a/b/"},
        {"/abs/data", "/abs/data"},
        {"/", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(paths::absolute_folder(c.folder), c.expected) << c.folder;
    // Restores the starting folder so later tests run where they began.
    std::filesystem::current_path(before);
}

}  // namespace
}  // namespace slx
