#pragma once

// Where threads leave their handles so that others can wake them.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/spin_lock.hpp"
#include "par/thread.hpp"

namespace slx::par {

// One thread that others wake: a decoder or sink thread, or a waiter.
class ThreadSlot {
public:
    void set_current() {
        std::lock_guard lock(lock_);
        handle_ = current_thread();
    }
    // Unparks the thread in the slot, if there is one yet.
    void wake() {
        ThreadHandle handle;
        {
            std::lock_guard lock(lock_);
            handle = handle_;
        }
        if (handle) handle->unpark();
    }

private:
    SpinLock lock_;
    ThreadHandle handle_;
};

// The threads of a pool or an executor, in the order they started.
class ThreadList {
public:
    void add_current() {
        std::lock_guard lock(lock_);
        handles_.push_back(current_thread());
    }
    // Unparks the first n threads (fewer when fewer have started).
    void wake_first(size_t n) {
        std::lock_guard lock(lock_);
        for (size_t i = 0; i < std::min(n, handles_.size()); ++i) handles_[i]->unpark();
    }
    void wake_all() { wake_first(SIZE_MAX); }

private:
    SpinLock lock_;
    std::vector<ThreadHandle> handles_;
};

// The one thread that waits for worker progress.
class WaiterSlot {
public:
    // Returns once `blocked` answers false. Each round registers the caller as
    // the waiter, checks again, and parks for at most 5 ms; whoever makes
    // progress wakes it early with wake().
    template <class Predicate>
    void wait_while(Predicate blocked) {
        while (blocked()) {
            slot_.set_current();
            if (!blocked()) return;
            current_thread()->park_for(std::chrono::milliseconds(5));
        }
    }
    void wake() { slot_.wake(); }

private:
    ThreadSlot slot_;
};

}  // namespace slx::par
