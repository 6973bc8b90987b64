/*
 * Starts child processes through posix_spawn. start builds file actions for the child's standard
 * streams and closes every descriptor from 3 upwards. It restores all signals to their default
 * actions with none blocked, trims the environment, then spawns by path or by search. It returns
 * the pid, plus the read end of a pipe when output is captured. run reads that pipe up to a byte
 * limit, closes it, and reaps the child with wait, which maps a normal exit to its status and
 * anything else to none.
 */
#include "core/spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

extern char** environ;

namespace slx::spawn {
namespace {

// Owns a posix_spawn_file_actions_t.
struct FileActions {
    posix_spawn_file_actions_t actions;
    // Pairs init with destroy, so every return path releases the actions.
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

// Owns a posix_spawnattr_t that starts the child with every signal at its
// default action and none blocked: an ignored SIGPIPE or a thread's mask of
// ours would otherwise outlive the exec.
struct DefaultSignals {
    posix_spawnattr_t attributes;
    // The first nonzero error from setup; start checks it before spawning.
    int failed = 0;
    DefaultSignals() {
        posix_spawnattr_init(&attributes);
        // sigfillset leaves out the C library's own two real-time signals,
        // which the child would then keep ignored; every bit set covers them.
        sigset_t all;
        std::memset(&all, 0xff, sizeof all);
        sigset_t none;
        sigemptyset(&none);
        failed = posix_spawnattr_setsigdefault(&attributes, &all);
        if (failed == 0) failed = posix_spawnattr_setsigmask(&attributes, &none);
        // Without these flags the default set and the mask above are ignored.
        if (failed == 0) failed = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~DefaultSignals() { posix_spawnattr_destroy(&attributes); }
};

// This process's environment without the variables named in `unset`.
std::vector<char*> environment_without(const std::vector<std::string>& unset) {
    std::vector<char*> kept;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        // When there is no '=', find returns npos and the whole entry is taken as the name.
        const std::string_view name = variable.substr(0, variable.find('='));
        // The entries point into environ's own strings, not copies.
        if (std::ranges::find(unset, name) == unset.end()) kept.push_back(*entry);
    }
    // The exec family needs a null-terminated list.
    kept.push_back(nullptr);
    return kept;
}

}  // namespace

std::expected<Child, int> start(const std::string& program, const std::vector<std::string>& args, bool capture_output,
                                const Options& options) {
    int pipe_ends[2] = {-1, -1};
    // Both ends are close-on-exec, so the child holds the pipe only through the dup2 onto
    // descriptor 1.
    if (capture_output && ::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::unexpected(errno);

    FileActions files;
    int failed = 0;
    if (!options.inherit_streams) {
        failed = posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
        if (failed == 0) failed = posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // With inherit_streams and capture_output together, input and error are shared but output
    // still goes to the pipe.
    if (failed == 0 && capture_output) failed = posix_spawn_file_actions_adddup2(&files.actions, pipe_ends[1], 1);
    if (failed == 0 && !capture_output && !options.inherit_streams) {
        failed = posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
    }
    // Every descriptor is close-on-exec already; this also covers one a
    // library opened without the flag.
    if (failed == 0) failed = posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);

    std::vector<char*> argv;
    // argv[0] is the program string exactly as given.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    DefaultSignals signals;
    if (failed == 0) failed = signals.failed;
    const std::vector<char*> environment = environment_without(options.unset);
    // posix_spawn takes the path as it is, while posix_spawnp searches PATH for a name without a
    // slash.
    const auto spawn = options.exact_path ? posix_spawn : posix_spawnp;
    pid_t pid = -1;
    if (failed == 0) {
        // posix_spawn returns its error number rather than setting errno.
        failed = spawn(&pid, program.c_str(), &files.actions, &signals.attributes, argv.data(), environment.data());
    }
    // The parent drops its write end whether or not the spawn worked, so the read end sees
    // end-of-file once the child's copies close.
    if (capture_output) ::close(pipe_ends[1]);
    if (failed != 0) {
        if (capture_output) ::close(pipe_ends[0]);
        return std::unexpected(failed);
    }
    return Child{pid, capture_output ? pipe_ends[0] : -1};
}

std::optional<int> wait(pid_t pid) {
    int status = 0;
    // Retries when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    // A child killed by a signal has no exit status.
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

std::expected<Finished, int> run(const std::string& program, const std::vector<std::string>& args, size_t max_output) {
    auto child = start(program, args, true);
    if (!child) return std::unexpected(child.error());
    Finished finished;
    char buffer[16384];
    while (finished.output.size() < max_output) {
        // Each read is capped by the remaining allowance: with max_output 20000 the reads ask for
        // 16384, then 3616.
        const ssize_t n = ::read(child->output, buffer, std::min(sizeof buffer, max_output - finished.output.size()));
        if (n < 0 && errno == EINTR) continue;
        // Zero means end-of-file; a negative value is any error other than EINTR.
        if (n <= 0) break;
        finished.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(child->output);
    finished.status = wait(child->pid);
    return finished;
}

}  // namespace slx::spawn
