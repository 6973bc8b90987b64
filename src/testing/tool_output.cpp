/*
 * Runs a program looked up on PATH with this process's environment, collects its whole standard
 * output through a pipe, and answers that text only when it exits with status 0.
 */
#include "testing/tool_output.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace slx::test {

std::optional<std::string> tool_output(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    // O_CLOEXEC keeps both ends out of the child except the write end duplicated onto its standard
    // output.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const bool started = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    std::string out;
    char buffer[65536];
    // Skipped when spawning failed; read errors other than EINTR end collection early.
    for (ssize_t n; started && (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) out.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(pipe_fds[0]);
    if (!started) return std::nullopt;
    int status = 0;
    // Retried on EINTR so the exit status is not lost to a signal.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

}  // namespace slx::test
