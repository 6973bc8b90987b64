#pragma once

// The one thread that waits for worker progress, and the bounded parks with
// which it waits.

#include <chrono>
#include <mutex>

#include "par/spin_lock.hpp"
#include "par/thread.hpp"

namespace slx::par {

class WaiterSlot {
public:
    // Returns once `blocked` answers false. Each round registers the caller as
    // the waiter, checks again, and parks for at most 5 ms; whoever makes
    // progress wakes it early with wake().
    template <class Predicate>
    void wait_while(Predicate blocked) {
        while (blocked()) {
            {
                std::lock_guard lock(lock_);
                waiter_ = current_thread();
            }
            if (!blocked()) return;
            current_thread()->park_for(std::chrono::milliseconds(5));
        }
    }

    // Unparks the registered waiter, if any.
    void wake() {
        ThreadHandle waiter;
        {
            std::lock_guard lock(lock_);
            waiter = waiter_;
        }
        if (waiter) waiter->unpark();
    }

private:
    SpinLock lock_;
    ThreadHandle waiter_;
};

}  // namespace slx::par
