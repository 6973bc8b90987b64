#include "core/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <random>

#include "core/file_write.hpp"

namespace slx::atomic_file {
namespace {

constexpr std::string_view temporary_suffix = ".tmp";

// Creates a new temporary file beside `path` under a name no other writer
// uses: the file's name, the process id and a random number.
int create_temporary(const std::string& path, std::string& temporary, mode_t mode) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = path + "." + std::to_string(::getpid()) + "." + std::to_string(random());
        temporary += temporary_suffix;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Makes a finished rename survive a crash; a failure changes nothing the
// caller could act on, so it is ignored.
void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::optional<TemporaryName> temporary_name(std::string_view name) {
    // From the end: the suffix, the random number, the process id, and a
    // name before them.
    if (!name.ends_with(temporary_suffix)) return std::nullopt;
    name.remove_suffix(temporary_suffix.size());
    const size_t random_dot = name.rfind('.');
    if (random_dot == std::string_view::npos || random_dot == 0) return std::nullopt;
    const std::string_view random = name.substr(random_dot + 1);
    if (random.empty() || random.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const size_t pid_dot = name.rfind('.', random_dot - 1);
    if (pid_dot == std::string_view::npos || pid_dot == 0) return std::nullopt;
    const std::string_view digits = name.substr(pid_dot + 1, random_dot - pid_dot - 1);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
    return TemporaryName{name.substr(0, pid_dot), pid};
}

std::expected<void, int> replace(const std::string& path, std::span<const uint8_t> bytes, Options options) {
    std::string temporary;
    const int fd = create_temporary(path, temporary, options.mode);
    if (fd < 0) return std::unexpected(errno);
    struct stat old {};
    bool written = !options.keep_mode || ::stat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode) ||
                   ::fchmod(fd, old.st_mode & 07777) == 0;
    written = written && file_write::write_all(fd, bytes) && (!options.sync || ::fdatasync(fd) == 0);
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && options.still_current && !options.still_current()) error = changed_meanwhile;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return std::unexpected(error);
    }
    if (options.sync) sync_folder(folder_of(path));
    return {};
}

}  // namespace slx::atomic_file
