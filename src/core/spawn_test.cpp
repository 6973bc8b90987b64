#include "core/spawn.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>
#include <sstream>

namespace slx {
namespace {

// One line of /proc/self/status as the child saw it, such as "SigIgn".
std::string status_field(const std::string& status, const std::string& name) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(name + ":")) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
    }
    return "missing";
}

TEST(Spawn, ChildStartsWithDefaultSignalsAndNoneBlocked) {
    // What the program does at start (SIGPIPE ignored) and what a thread
    // of ours may do (signals blocked).
    const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    const auto old_hup = std::signal(SIGHUP, SIG_IGN);
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);

    const auto finished = spawn::run("cat", {"/proc/self/status"}, 1 << 16);

    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    std::signal(SIGHUP, old_hup);
    std::signal(SIGPIPE, old_pipe);
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_EQ(finished->status, 0);
    EXPECT_EQ(status_field(finished->output, "SigIgn"), "0000000000000000");
    EXPECT_EQ(status_field(finished->output, "SigBlk"), "0000000000000000");
}

}  // namespace
}  // namespace slx
