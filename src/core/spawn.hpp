#pragma once

// Starting other programs: found by name on the search path, given an
// argument vector (never a shell line), standard input and error on the null
// device, no descriptor of ours besides 0 to 2, and every signal at its
// default action and unblocked. A program that takes over from this one
// (the relaunch after an update) shares its streams instead, is named by
// its path and leaves out variables that described the old process.

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace slx::spawn {

struct Child {
    pid_t pid = -1;
    // The read end of the child's standard output, or -1 when it went to the null device.
    int output = -1;
};

struct Options {
    // Standard streams shared with this process rather than the null device.
    bool inherit_streams = false;
    // `program` is a path, never looked up on the search path.
    bool exact_path = false;
    // Variables left out of the child's environment.
    std::vector<std::string> unset;
};

// Starts `program` with `args` (argv[1] onwards); `capture_output` gives the
// child a pipe as standard output. Fails with the errno of the start.
std::expected<Child, int> start(const std::string& program, const std::vector<std::string>& args, bool capture_output,
                                const Options& options = {});

// Waits for the child to end; its exit status, or none when it did not exit normally.
std::optional<int> wait(pid_t pid);

struct Finished {
    std::optional<int> status;
    std::string output;
};

// Runs `program` to its end, keeping at most `max_output` bytes of its
// standard output; the pipe is closed after that, whatever the child still writes.
std::expected<Finished, int> run(const std::string& program, const std::vector<std::string>& args, size_t max_output);

}  // namespace slx::spawn
