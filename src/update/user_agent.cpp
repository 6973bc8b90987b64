/*
 * Builds the HTTP User-Agent as "Solvane/" plus the version, prefixed by the trimmed
 * SLX_UPDATE_UA_PREFIX and a space when that variable is valid UTF-8 and not blank.
 */
#include "update/user_agent.hpp"

#include <cstdlib>

#include "core/utf8.hpp"

namespace slx::update {

std::string user_agent(std::string_view version) {
    std::string agent = "Solvane/" + std::string(version);
    const char* prefix = std::getenv("SLX_UPDATE_UA_PREFIX");
    if (prefix == nullptr || !utf8::is_valid(prefix)) return agent;
    const std::string_view trimmed = utf8::trim(prefix);
    if (trimmed.empty()) return agent;
    return std::string(trimmed) + " " + agent;
}

}  // namespace slx::update
