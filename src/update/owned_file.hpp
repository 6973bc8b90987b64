#pragma once

// A file this process created under a fresh random name, never through a
// link, and known by its device and inode: it is written and read through
// its descriptor, and removed or renamed only while its name still leads
// to it.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "update/update_error.hpp"

namespace slx::update {

class OwnedFile {
public:
    // `folder`/`prefix` and a random suffix, mode 0600. The error is errno.
    static std::expected<OwnedFile, int> create(const std::string& folder, const std::string& prefix);
    // A new file at exactly `path`, mode 0600; EEXIST when anything stands
    // there, a symbolic link included, dangling or not.
    static std::expected<OwnedFile, int> create_at(std::string path);

    OwnedFile(OwnedFile&& other) noexcept;
    OwnedFile& operator=(OwnedFile&&) = delete;
    ~OwnedFile();

    int descriptor() const { return fd_; }
    const std::string& path() const { return path_; }

    // Writes all of `bytes` at the file's offset.
    std::expected<void, UpdateError> write_all(std::span<const uint8_t> bytes) const;

    // True while the path names this file.
    bool still_ours() const;
    // Unlinks the path when it still names this file.
    void remove();

private:
    OwnedFile(int fd, std::string path, dev_t device, ino_t inode)
        : fd_(fd), path_(std::move(path)), device_(device), inode_(inode) {}

    int fd_ = -1;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace slx::update
