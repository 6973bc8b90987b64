#pragma once

// A session bus of the test's own: a dbus-daemon started for the test and
// stopped with it, so tests never touch the user's desktop.

#include <signal.h>
#include <unistd.h>

#include <string>

#include "core/spawn.hpp"

namespace slx::test {

class PrivateBus {
public:
    PrivateBus() {
        auto child = spawn::start("dbus-daemon", {"--session", "--nofork", "--print-address=1"}, true);
        if (!child) return;
        pid_ = child->pid;
        char c = 0;
        while (::read(child->output, &c, 1) == 1 && c != '\n') address_ += c;
        ::close(child->output);
    }
    ~PrivateBus() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        spawn::wait(pid_);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not start.
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// One bus for the whole test program, stopped when the program ends.
inline const PrivateBus& shared_private_bus() {
    static const PrivateBus bus;
    return bus;
}

}  // namespace slx::test
