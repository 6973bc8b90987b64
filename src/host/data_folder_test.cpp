/*
 * Tests which shared folders claim_shared keeps and which it refuses. A fresh or loosened folder
 * of our own is kept at mode 0700. A symlink, a plain file or another user's folder each get one
 * private solvane-XXXXXX replacement in the temporary directory, with the notice. A missing
 * temporary directory gives no claim at all.
 */
#include "host/data_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_folder.hpp"

namespace slx {
namespace {

namespace fs = std::filesystem;

// lstat reports the link itself rather than its target. The mask keeps only the permission,
// setuid, setgid and sticky bits.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// A refusal makes exactly one private "solvane-XXXXXX" folder and says so.
void expect_private_replacement(const test::TempFolder& tmp, const std::string& shared) {
    const auto claim = data_folder::claim_shared(shared, tmp.path());
    ASSERT_TRUE(claim);
    EXPECT_NE(claim->folder, shared);
    EXPECT_EQ(fs::path(claim->folder).parent_path(), fs::path(tmp.path()));
    EXPECT_TRUE(fs::path(claim->folder).filename().string().starts_with("solvane-"));
    EXPECT_TRUE(fs::is_directory(claim->folder));
    EXPECT_EQ(mode_of(claim->folder), 0700u);
    EXPECT_EQ(claim->notice, shared + " belongs to another user; using " + claim->folder + " for this run");
}

TEST(DataFolder, MadeOrTightenedWhenOurs) {
    test::TempFolder tmp;
    const std::string shared = tmp.path() + "/solvane";
    auto claim = data_folder::claim_shared(shared, tmp.path());
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->folder, shared);
    EXPECT_FALSE(claim->notice);
    EXPECT_EQ(mode_of(shared), 0700u);

    ::chmod(shared.c_str(), 0777);
    // The folder was opened to 0777 just before, so this claim must tighten it back to 0700.
    claim = data_folder::claim_shared(shared, tmp.path());
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->folder, shared);
    EXPECT_EQ(mode_of(shared), 0700u);
}

TEST(DataFolder, LinkOrFileIsRefused) {
    test::TempFolder tmp;
    const std::string shared = tmp.path() + "/solvane";
    fs::create_directory(tmp.path() + "/elsewhere");
    // The link points at a folder this user owns, yet it is still refused because it is a link.
    fs::create_directory_symlink(tmp.path() + "/elsewhere", shared);
    expect_private_replacement(tmp, shared);
    fs::remove(shared);
    {
        std::FILE* f = std::fopen(shared.c_str(), "w");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    // A plain file at the shared path is refused the same way.
    expect_private_replacement(tmp, shared);
}

TEST(DataFolder, AnotherUsersFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder owned by another user";
    test::TempFolder tmp;
    const std::string shared = tmp.path() + "/solvane";
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    // Running as root, the test hands the folder to uid 65534, so its owner differs from the
    // effective user.
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    expect_private_replacement(tmp, shared);
    struct stat st {};
    ::lstat(shared.c_str(), &st);
    EXPECT_EQ(st.st_uid, 65534u);  // left as it was
}

TEST(DataFolder, NoPrivateFolderWhenTheTemporaryDirectoryIsMissing) {
    test::TempFolder tmp;
    // mkdir of the shared path and mkdtemp both fail inside the missing folder, so claim_shared
    // returns nothing.
    EXPECT_FALSE(data_folder::claim_shared(tmp.path() + "/missing/solvane", tmp.path() + "/missing"));
}

}  // namespace
}  // namespace slx
