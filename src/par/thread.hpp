#pragma once

// The worker threads of the media core: all named "slx-worker", all detached,
// each told to stop by its owner and woken through its handle.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace slx::par {

// Lets a thread sleep until another one wakes it. A wake-up that arrives
// while the thread is not parked makes its next park return at once.
class Parker {
public:
    void park();
    // Returns at the latest after `timeout`.
    void park_for(std::chrono::microseconds timeout);
    void unpark();

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool token_ = false;
};

// A thread as others see it: what they unpark.
using ThreadHandle = std::shared_ptr<Parker>;

// The calling thread's handle (made on first use for threads not started here).
const ThreadHandle& current_thread();

using WorkerJob = std::move_only_function<void()>;

// Starts one detached "slx-worker" thread that runs the job once and ends.
// A thread that cannot be started stops the program.
void spawn_worker(WorkerJob job);

}  // namespace slx::par
