#pragma once

// One line of a headless command's output, flushed at once so the lines of
// standard output and standard error keep their order.

#include <cstdio>
#include <string>

namespace slx::cli {

inline void print_line(std::FILE* stream, const std::string& text) {
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

}  // namespace slx::cli
