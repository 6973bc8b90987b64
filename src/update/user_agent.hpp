#pragma once

#include <string>
#include <string_view>

namespace slx::update {

// "Solvane/" and the version, after the trimmed SLX_UPDATE_UA_PREFIX and a
// space when that variable holds more than white space.
std::string user_agent(std::string_view version);

}  // namespace slx::update
