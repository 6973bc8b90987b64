#include "desktop/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "host/app_id.hpp"
#include "host/paths.hpp"
#include "host/storage.hpp"

namespace slx::desktop {

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

InstanceLock take_instance_lock(const std::string& data_dir) {
    InstanceLock lock;
    lock.bus_name = std::string(host::app_id);
    storage::make_private_folders(data_dir);  // a failure shows as the open's
    UniqueFd fd(::open(paths::join(data_dir, "instance.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        lock.fd = std::move(fd);
        return lock;
    }
    // Another instance holds it, or it could not be opened or locked.
    if (fd.get() >= 0) lock.bus_name += ".instance" + std::to_string(::getpid());
    return lock;
}

}  // namespace slx::desktop
