#pragma once

// The library tree testdata/library/make_tree.sh writes (about 300 tagged
// tracks, covers, a compilation, untagged and unreadable files, videos),
// made once and kept in the temporary folder under the script's hash, so
// only the first test of a changed script waits the minute it takes. A lock
// keeps test processes that start together from making it twice.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/fnv1a.hpp"
#include "testing/core_support.hpp"

namespace slx::test {

inline std::string library_tree() {
    namespace fs = std::filesystem;
    const std::string script = testdata("library/make_tree.sh");
    std::stringstream text;
    text << std::ifstream(script, std::ios::binary).rdbuf();
    const fs::path tree = fs::temp_directory_path() / ("slx-library-tree-" + fnv1a::hex(text.str()));
    const std::string lock_path = tree.string() + ".lock";
    const int lock = ::open(lock_path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    EXPECT_GE(lock, 0) << lock_path;
    if (lock >= 0) ::flock(lock, LOCK_EX);
    if (!fs::exists(tree / "expected.json")) {
        const fs::path part = tree.string() + ".part";
        fs::remove_all(part);
        const std::string command = "'" + script + "' '" + part.string() + "' >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        fs::remove_all(tree);
        fs::rename(part, tree);
    }
    if (lock >= 0) ::close(lock);
    return tree.string();
}

}  // namespace slx::test
