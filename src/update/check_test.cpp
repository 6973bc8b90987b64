/*
 * Unit tests for the update path's plain checks: which names check_file_name accepts and the error
 * text it gives, the text form of ApplyAction and with_suffix, and how read_location treats local
 * paths, file URLs, size caps, non-regular files and plain http.
 */
#include "update/check.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "testing/temp_folder.hpp"
#include "update/install.hpp"
#include "update/location.hpp"

namespace slx::update {
namespace {

TEST(CheckFileName, RefusesAnythingButAPlainName) {
    // Spaces, a leading pair of dots followed by other text, and non-ASCII letters all count as
    // plain names; only the exact dot names are refused.
    for (const std::string_view name : {"Solvane.AppImage", "a b", "..a", "é"}) {
        EXPECT_TRUE(check_file_name(name)) << name;
    }
    for (const std::string_view name :
         {std::string_view(""), std::string_view("."), std::string_view(".."), std::string_view("a/b"),
          std::string_view("a\\b"), std::string_view("a\0b", 3)}) {
        const auto checked = check_file_name(name);
        ASSERT_FALSE(checked) << name;
        EXPECT_EQ(checked.error(), UpdateError::invalid("`" + std::string(name) + "` is not a file name"));
    }
}

TEST(ApplyAction, TextForm) {
    EXPECT_EQ((ApplyAction{ApplyAction::Restart{"/home/u/Solvane.AppImage"}}.fmt()),
              R"(Restart { exe: "/home/u/Solvane.AppImage" })");
    // Backslashes, quotes and newlines in the paths appear escaped in the text form, as the
    // expected strings spell out.
    EXPECT_EQ((ApplyAction{ApplyAction::RunInstaller{"C:\\t\\setup \"1\".exe"}}.fmt()),
              R"(RunInstaller { path: "C:\\t\\setup \"1\".exe" })");
    EXPECT_EQ((ApplyAction{ApplyAction::SwapExe{"/a/s.new", "/a/s\n"}}.fmt()),
              R"(SwapExe { new: "/a/s.new", current: "/a/s\n" })");
    EXPECT_EQ(with_suffix("/a/solvane", ".new"), "/a/solvane.new");
}

TEST(ReadLocation, ReadsOnlyRegularFilesWithinTheCap) {
    test::TempFolder folder;
    const std::string path = folder.path() + "/m.json";
    std::ofstream(path) << "12345";
    const std::string fifo = folder.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const HttpFetcher fetcher(http_agent(""));
    const auto bytes = [](std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); };

    EXPECT_EQ(read_location(fetcher, path, 5), bytes("12345"));
    EXPECT_EQ(read_location(fetcher, "file://" + path, 5), bytes("12345"));
    // The cap is inclusive: five bytes pass a cap of 5 and fail a cap of 4 with TooLarge.
    EXPECT_EQ(read_location(fetcher, path, 4).error(), UpdateError::too_large());
    EXPECT_EQ(read_location(fetcher, fifo, 5).error(), UpdateError::io(fifo + ": not a regular file"));
    EXPECT_EQ(read_location(fetcher, folder.path(), 5).error(),
              UpdateError::io(folder.path() + ": not a regular file"));
    // A file URL with a drive letter keeps the path after the third slash, so the error names
    // C:/nowhere/m.json.
    EXPECT_EQ(read_location(fetcher, "file:///C:/nowhere/m.json", 5).error(),
              UpdateError::io("C:/nowhere/m.json: No such file or directory"));
    EXPECT_EQ(read_location(fetcher, "http://example.invalid/m.json", 5).error(),
              UpdateError::not_https("http://example.invalid/m.json"));
}

}  // namespace
}  // namespace slx::update
