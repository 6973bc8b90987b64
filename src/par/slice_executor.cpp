/*
 * Runs jobs on detached threads that share one state object with the executor, so the threads keep
 * it alive after the executor is gone. spawn waits while the unfinished count is at the limit,
 * counts the job, queues it and wakes every thread. Each thread pops a job, runs it, uncounts it
 * and wakes the waiter.
 */
#include "par/slice_executor.hpp"

#include <algorithm>
#include <optional>

#include "par/spin_queue.hpp"
#include "par/thread.hpp"
#include "par/thread_slots.hpp"

namespace slx::par {

struct SliceExecutorState {
    ThreadList threads;
    WaiterSlot waiter;
    SpinQueue<SliceJob> jobs;
    std::atomic<size_t> pending{0};
    std::atomic<uint8_t> stop{0};
};

namespace {

void slice_thread(std::shared_ptr<SliceExecutorState> state) {
    state->threads.add_current();
    while (!state->stop.load(std::memory_order_acquire)) {
        std::optional<SliceJob> job = state->jobs.pop();
        if (!job) {
            current_thread()->park();
            continue;
        }
        (*job)();
        // The job is destroyed before pending drops, so what it holds is released before a waiting
        // spawn can go on.
        job.reset();
        state->pending.fetch_sub(1, std::memory_order_acq_rel);
        state->waiter.wake();
    }
}

}  // namespace

SliceExecutor::~SliceExecutor() {
    if (!state_) return;
    state_->stop.store(1, std::memory_order_release);
    state_->threads.wake_all();
}

void SliceExecutor::spawn(SliceJob job) {
    state_->waiter.wait_while([&] { return state_->pending.load(std::memory_order_acquire) >= limit_; });
    state_->pending.fetch_add(1, std::memory_order_acq_rel);
    state_->jobs.push(std::move(job));
    state_->threads.wake_all();
}

SliceExecutor new_slice_executor(size_t threads) {
    threads = std::max<size_t>(threads, 1);
    auto state = std::make_shared<SliceExecutorState>();
    for (size_t t = 0; t < threads; ++t) spawn_worker([state] { slice_thread(state); });
    // With 4 threads, for example, the limit is 5 unfinished jobs.
    return SliceExecutor(std::move(state), threads + 1);
}

}  // namespace slx::par
