#pragma once

#include <string>
#include <vector>

namespace slx::draw {

// slx-draw viz DIR FILE [options]: analyses FILE's first audio track and
// renders the visualizer at the App's pacing; answers the exit status.
int viz(const std::vector<std::string>& args);

}  // namespace slx::draw
