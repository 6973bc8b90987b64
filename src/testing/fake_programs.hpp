#pragma once

// Stand-ins for programs that the host starts (choosers, the link opener),
// written as shell scripts into a test's folder that goes first on PATH.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace slx::test {

// Begins each run's record in "{name}.args".
inline constexpr std::string_view run_marker = "--fake-run--";

// Writes an executable script `name` into `folder`. Each run appends its
// argument vector (every argument followed by a NUL) to "{name}.args", its
// open descriptors ("fd -> target", one a line) to "{name}.fds", then runs `body`.
inline void write_fake_program(const std::string& folder, const std::string& name, const std::string& body) {
    const std::string path = folder + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n"
                           "PATH=/usr/bin:/bin\n"
                           "out=\"$(dirname \"$0\")/" +
                               name +
                               "\"\n"
                               "printf '%s\\0' " +
                               std::string(run_marker) +
                               " \"$@\" >> \"$out.args\"\n"
                               // ls inherits every descriptor the shell did not mark close-on-exec.
                               "stdout=$(readlink /proc/$$/fd/1)\n"
                               "ls -l /proc/self/fd > \"$out.fds\"\n"
                               "echo \"stdout -> $stdout\" >> \"$out.fds\"\n"
                        << body << "\n";
    ::chmod(path.c_str(), 0755);
}

// The argument vectors a fake program was run with, one per run.
inline std::vector<std::vector<std::string>> fake_program_runs(const std::string& folder, const std::string& name) {
    std::ifstream in(folder + "/" + name + ".args", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::string>> runs;
    size_t start = 0;
    for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
        const std::string arg = all.substr(start, end - start);
        if (arg == run_marker) runs.emplace_back();
        else if (!runs.empty()) runs.back().push_back(arg);
    }
    return runs;
}

// The descriptors open in the fake program's last run, as a program it
// started sees them: "0", "2", "3"..., and "stdout" for its standard output.
inline std::map<std::string, std::string> fake_program_fds(const std::string& folder, const std::string& name) {
    std::ifstream in(folder + "/" + name + ".fds");
    std::map<std::string, std::string> fds;
    for (std::string line; std::getline(in, line);) {
        const size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        const size_t space = line.rfind(' ', arrow - 1);
        fds[line.substr(space == std::string::npos ? 0 : space + 1,
                        arrow - (space == std::string::npos ? 0 : space + 1))] = line.substr(arrow + 4);
    }
    // The listing's own: its standard output and the folder it reads.
    fds.erase("1");
    std::erase_if(fds, [](const auto& fd) { return fd.second.starts_with("/proc/") && fd.second.ends_with("/fd"); });
    return fds;
}

}  // namespace slx::test
