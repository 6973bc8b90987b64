#pragma once

// Taking the program out of a portable release's zip: the first entry
// named solvane.exe (in any folder, any case) that is neither a folder nor
// a link, at most 512 MiB, inflated and checked before its name exists.

#include <cstdint>
#include <expected>
#include <string>

#include "update/update_error.hpp"

namespace slx::update {

inline constexpr uint64_t program_size_limit = 536870912;

// Reads the zip behind `zip_descriptor` (left open) and writes the program
// to `output`. On failure nothing exists at `output` that was not there.
std::expected<void, UpdateError> extract_zip_exe(int zip_descriptor, const std::string& output);

}  // namespace slx::update
