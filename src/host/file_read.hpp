#pragma once

// Reading a regular file whole, within a size cap. Anything else in its
// place (a FIFO, a device, a folder) is refused without blocking.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace slx::file_read {

enum class Refusal { TooLarge, Unreadable };

// The file's bytes: TooLarge when it holds more than `max_bytes`, by its size
// or by what reading finds; Unreadable for every other failure.
std::expected<std::vector<uint8_t>, Refusal> regular_file(const std::string& path, uint64_t max_bytes);

}  // namespace slx::file_read
