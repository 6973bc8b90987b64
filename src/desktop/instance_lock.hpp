#pragma once

// The single-instance lock: the first program on a data directory holds an
// advisory lock on "instance.lock"; the lock only decides the media
// controls' bus name.

#include <string>

namespace slx::desktop {

// An open descriptor, closed with its owner.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }

private:
    int fd_ = -1;
};

struct InstanceLock {
    UniqueFd fd;           // the held lock, or -1
    std::string bus_name;  // the application id, or with ".instance{pid}" when another holds the lock
};

// Creates the data directory (mode 0700), opens "instance.lock" in it
// (close-on-exec, so the desktop's openers started later do not inherit the
// lock) and tries a non-blocking exclusive flock.
InstanceLock take_instance_lock(const std::string& data_dir);

}  // namespace slx::desktop
