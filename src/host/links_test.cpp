#include "host/links.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/fake_programs.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_folder.hpp"

namespace slx {
namespace {

using namespace std::chrono_literals;

TEST(Links, WebLinks) {
    const struct {
        std::string_view text;
        bool web;
    } cases[] = {
        {"https://", false},
        {"https://a", true},
        {"https:///host", false},
        {"https://example.org/path?q=1#top", true},
        {"https://example.org/a b", false},
        {"https://example.org/a\tb", false},
        {"https://example.org/\n", false},
        {"https://example.org/\r", false},
        {"http://example.org/", false},
        {"HTTPS://example.org/", false},
        {" https://example.org/", false},
        {"https://example.org/\x7f", false},
        {"https://example.org/\xc2\x85", false},      // U+0085
        {"https://example.org/\xc2\xa0x", false},     // U+00A0
        {"https://example.org/\xe2\x80\xa8", false},  // U+2028
        {"https://example.org/\xe3\x80\x80", false},  // U+3000
        {"https://example.org/\xff", false},          // not UTF-8
        {"https://example.org/\xc3", false},          // cut in a character
        {"https://example.org/caf\xc3\xa9", true},
        {std::string_view("https://a\0b", 11), false},
    };
    for (const auto& c : cases) EXPECT_EQ(links::is_web_link(c.text), c.web) << c.text;
}

// How many openers this process started that are still running or wait to
// be reaped as zombies; other children of the test program do not count.
int openers() {
    int count = 0;
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = ::readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        std::ifstream cmdline(std::string("/proc/") + entry->d_name + "/cmdline");
        const std::string command((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (parent == ::getpid() && (state == 'Z' || command.find("xdg-open") != std::string::npos)) ++count;
    }
    ::closedir(proc);
    return count;
}

class OpenLink : public ::testing::Test {
protected:
    void SetUp() override { test::write_fake_program(folder_.path(), "xdg-open", "exit 3"); }

    std::vector<std::vector<std::string>> runs_after(std::chrono::milliseconds wait) {
        std::this_thread::sleep_for(wait);
        return test::fake_program_runs(folder_.path(), "xdg-open");
    }

    test::TempFolder folder_;
    test::ScopedEnv path_{"PATH", folder_.path().c_str()};
};

TEST_F(OpenLink, OpenerGetsTheLinkAsItsOnlyArgumentAndNothingElseOfOurs) {
    // A descriptor that a careless library left inheritable.
    const int leaked = ::open("/dev/null", O_RDONLY);
    const std::string link = "https://example.org/?q=$(reboot);x`id`";
    links::open(link);
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < 500 && (runs.empty() || openers() > 0); ++i) runs = runs_after(10ms);
    ::close(leaked);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::vector<std::string>{link});
    // Standard streams on the null device and nothing else of ours.
    const std::map<std::string, std::string> expected = {
        {"0", "/dev/null"}, {"stdout", "/dev/null"}, {"2", "/dev/null"}};
    EXPECT_EQ(test::fake_program_fds(folder_.path(), "xdg-open"), expected);
    // The waiter reaped the opener: no zombie is left for the test to reap.
    EXPECT_EQ(openers(), 0);
    int status = 0;
    EXPECT_LE(::waitpid(-1, &status, WNOHANG), 0);
}

TEST_F(OpenLink, RefusedLinksStartNothing) {
    links::open("https://example.org/a b");
    links::open("file:///etc/passwd");
    links::open("https://" + std::string(3 << 20, 'a'));  // too long for an argument list
    EXPECT_TRUE(runs_after(100ms).empty());
    EXPECT_EQ(openers(), 0);
}

}  // namespace
}  // namespace slx
