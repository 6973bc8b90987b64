#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace slx {

// A regular file's bytes, read to its end; nothing when it cannot be opened
// or read, is not a regular file (a FIFO does not block the open), or holds
// more than max_bytes.
std::optional<std::vector<uint8_t>> read_regular_file(const std::string& path, size_t max_bytes);

}  // namespace slx
