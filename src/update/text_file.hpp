#pragma once

// Reading a small settings file of the desktop (an app-menu entry,
// mimeapps.list) whole: only a regular file, opened without waiting on a
// FIFO or device, at most 16 MiB.

#include <expected>
#include <string>

namespace slx::update {

inline constexpr size_t text_file_limit = 16 << 20;

// The file's bytes; the error is an errno (EINVAL for a file that is not
// regular, EFBIG for one beyond the limit).
std::expected<std::string, int> read_text_file(const std::string& path);

}  // namespace slx::update
