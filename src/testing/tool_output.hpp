#pragma once

// Running a Debian tool (ffprobe, ffmpeg) as a test oracle.

#include <optional>
#include <string>
#include <vector>

namespace slx::test {

// What the program printed on standard output; none when it could not be
// started or did not end with status 0. Standard error is let through.
std::optional<std::string> tool_output(const std::vector<std::string>& argv);

}  // namespace slx::test
