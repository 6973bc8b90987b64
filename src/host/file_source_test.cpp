/*
 * Tests FileSource and the source helpers against real files in a per-process temporary folder
 * that each test creates and removes. They cover positioned reads and seeks; the exact error texts
 * for missing, NUL-bearing, folder, FIFO and device paths; which texts count as permission
 * refusals; and the display names that paths get.
 */
#include "host/file_source.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace slx {
namespace {

namespace fs = std::filesystem;

class FileSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent test runs out of each other's folder.
        dir_ = fs::temp_directory_path() / ("slx-source-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& content) {
        const auto path = (dir_ / name).string();
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    fs::path dir_;
};

TEST_F(FileSourceTest, ReadsAtOffsets) {
    auto source = source::open_file(write("a.bin", "0123456789"));
    ASSERT_TRUE(source);
    auto& s = **source;
    EXPECT_EQ(s.length(), 10u);
    EXPECT_EQ(s.name(), "a.bin");
    std::array<uint8_t, 4> buf{};
    EXPECT_EQ(s.read_at(0, buf), 4u);
    EXPECT_EQ(buf[0], '0');
    EXPECT_EQ(s.read_at(4, buf), 4u);  // consecutive: no seek needed
    EXPECT_EQ(buf[0], '4');
    // Only 2 bytes lie past offset 8 of the 10-byte file, so this read comes up short.
    EXPECT_EQ(s.read_at(8, buf), 2u);
    // Going back to 2 forces a seek, since the descriptor stands at 10.
    EXPECT_EQ(s.read_at(2, buf), 4u);
    EXPECT_EQ(buf[0], '2');
    // A seek past the end is allowed; the read then finds end of file and answers 0.
    EXPECT_EQ(s.read_at(100, buf), 0u);
    // UINT64_MAX is beyond off_t's range, so read_at refuses it before any lseek.
    EXPECT_EQ(s.read_at(UINT64_MAX, buf).error(), source::os_error_text(EINVAL));
    // A failed seek leaves the recorded position alone, so the next read seeks again.
    EXPECT_EQ(s.read_at(3, buf), 4u);
    EXPECT_EQ(buf[0], '3');
}

TEST_F(FileSourceTest, ErrorsAreTexts) {
    const auto missing = (dir_ / "missing.flac").string();
    // The text is the path, ": ", and the system's reason with its number.
    EXPECT_EQ(source::open_file(missing).error(), missing + ": No such file or directory (os error 2)");
    EXPECT_EQ(source::open_file(std::string("a\0b", 3)).error(),
              std::string("a\0b", 3) + ": file name contained an unexpected NUL byte");

    // A folder opens, and its first read fails.
    auto folder = source::open_file(dir_.string());
    ASSERT_TRUE(folder);
    std::array<uint8_t, 4> buf{};
    auto read = (*folder)->read_at(0, buf);
    ASSERT_FALSE(read);
    // Only the number suffix is checked, since the description's wording differs between systems.
    EXPECT_TRUE(read.error().ends_with(" (os error 21)")) << read.error();

    // A FIFO would block a reader forever: refused at once.
    const auto fifo = (dir_ / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO and a character device both open without blocking and then fail the
    // regular-file-or-folder check.
    EXPECT_EQ(source::open_file(fifo).error(), fifo + ": not a regular file");
    EXPECT_EQ(source::open_file("/dev/null").error(), "/dev/null: not a regular file");
}

TEST_F(FileSourceTest, OpenMediaOpensPathsOnly) {
    auto file = host::open_media(MediaPath{write("song.flac", "fLaC")});
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ((*file)->name(), "song.flac");
    EXPECT_EQ((*file)->length(), 4u);
    const auto missing = (dir_ / "missing.flac").string();
    EXPECT_EQ(host::open_media(MediaPath{missing}).error(), missing + ": No such file or directory (os error 2)");
    EXPECT_EQ(host::open_media(ForeignMedia{"content://media/1"}).error(), "the window shows the file dialog itself");
}

TEST(PermissionRefusal, ToldByTheSystemsReasonOnly) {
    const struct {
        std::string error;
        bool refusal;
    } cases[] = {
        {"/m/a.flac: " + source::os_error_text(EACCES), true},
        {"/m/a.flac: " + source::os_error_text(EPERM), true},
        {"/m/permission denied.flac: " + source::os_error_text(ENOENT), false},
        {"/m/a.flac: not a regular file", false},
    };
    // The ENOENT row has "permission denied" in its path, which a substring search would match;
    // only the trailing reason decides.
    for (const auto& c : cases) EXPECT_EQ(source::is_permission_refusal(c.error), c.refusal) << c.error;
}

TEST(DisplayName, LastComponentOrWholePath) {
    const struct {
        std::string path, name;
    } cases[] = {
        {"/media/Music/Song.flac", "Song.flac"},
        {"Song.flac", "Song.flac"},
        {"/media/Music/", "Music"},
        {"/media/Music/.", "Music"},
        {"/", "/"},
        {"/media/..", "/media/.."},
        {"/m/bad\xFFname.mp3", "bad\xEF\xBF\xBDname.mp3"},
    };
    // Trailing "/" and "/." are dropped before the last component is taken, and an invalid byte
    // becomes U+FFFD, encoded as EF BF BD.
    for (const auto& c : cases) EXPECT_EQ(source::display_name(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace slx
