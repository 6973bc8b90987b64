/*
 * Prints the message with a line feed to stderr, then aborts.
 */
#include "core/panic.hpp"

#include <cstdio>
#include <cstdlib>

namespace slx {

void panic(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::abort();
}

}  // namespace slx
