#pragma once

// Stops the program when a caller breaks a precondition that no input can
// break (buffer sizes, row bands, pixel formats). Input problems are
// MediaError values instead.

#include <string_view>

namespace slx {

[[noreturn]] void panic(std::string_view message);

inline void require(bool condition, std::string_view message) {
    if (!condition) panic(message);
}

}  // namespace slx
