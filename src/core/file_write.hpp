#pragma once

// Writing a file's whole content in place: the named file is opened for
// writing (created or truncated) and the bytes go in, so a symbolic link, a
// device or a descriptor path such as /dev/stdout is written through rather
// than replaced.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace slx::file_write {

// Writes all of `bytes` to the descriptor, going on after short and
// interrupted writes; false with errno set on an error.
bool write_all(int fd, std::span<const uint8_t> bytes);

// Creates or truncates `path` (mode before the umask for a new file) and
// writes `bytes` into it; the errno of the first failure.
std::expected<void, int> overwrite(const std::string& path, std::span<const uint8_t> bytes, mode_t mode);

}  // namespace slx::file_write
