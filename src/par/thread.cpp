/*
 * Provides per-thread parkers, built on a mutex, a condition variable and a one-shot token, and
 * starts detached named worker threads.
 */
#include "par/thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace slx::par {

void Parker::park() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return token_; });
    // Consuming the token makes several unparks before one park count as a single wake-up.
    token_ = false;
}

void Parker::park_for(std::chrono::microseconds timeout) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, timeout, [this] { return token_; });
    // The token is cleared whether the wait was woken or timed out.
    token_ = false;
}

void Parker::unpark() {
    {
        std::lock_guard lock(mutex_);
        token_ = true;
    }
    wake_.notify_one();
}

const ThreadHandle& current_thread() {
    thread_local const ThreadHandle handle = std::make_shared<Parker>();
    return handle;
}

void spawn_worker(WorkerJob job) {
    try {
        std::thread([job = std::move(job)]() mutable {
            pthread_setname_np(pthread_self(), "slx-worker");
            job();
        }).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "spawn a thread: %s\n", e.what());
        std::abort();
    }
}

}  // namespace slx::par
