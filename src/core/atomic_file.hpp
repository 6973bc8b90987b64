#pragma once

// Replacing a file whole: the bytes go to a new temporary file beside it,
// which is renamed over it, so a reader sees the old file or the
// new one and never a part.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace slx::atomic_file {

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string folder_of(const std::string& path);

struct Options {
    // The new file's mode before the process's umask.
    mode_t mode = 0600;
    // A file replaced keeps its permission bits.
    bool keep_mode = false;
    // The bytes reach the disk before the rename, so a crash never leaves an
    // empty file; a cache that can be made again skips the wait.
    bool sync = true;
    // Asked right before the rename: false leaves the old file in place and
    // `replace` answers changed_meanwhile.
    std::function<bool()> still_current = nullptr;
};

// The error `replace` answers when `still_current` said no; never an errno.
inline constexpr int changed_meanwhile = -1;

// A temporary file of `replace` told by its name, "{name}.{pid}.{random}.tmp":
// the name of the file it replaces and the process that made it.
struct TemporaryName {
    std::string_view replaced;
    pid_t owner = 0;
};

// Nothing for a name of any other form.
std::optional<TemporaryName> temporary_name(std::string_view file_name);

// Writes `bytes` to `path` as above; on failure the old file stays as it was,
// no temporary file is left, and the errno says why.
std::expected<void, int> replace(const std::string& path, std::span<const uint8_t> bytes, Options options = {});

}  // namespace slx::atomic_file
