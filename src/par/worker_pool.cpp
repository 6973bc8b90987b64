/*
 * Splits an index range between the caller and pool threads that start lazily. run_jobs publishes
 * a PoolJob in the shared list, wakes up to n - 1 threads and works on the job itself. Every
 * participant claims indices from the job's atomic counter, and whoever finishes the last one
 * unparks the owner. Pool threads scan the list for a job with indices left and park when none has
 * any.
 */
#include "par/worker_pool.hpp"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "core/spin_lock.hpp"
#include "par/thread_slots.hpp"

namespace slx::par {

namespace {

constexpr int spin_checks = 200;
constexpr auto park_slice = std::chrono::milliseconds(2);

}  // namespace

// One run_jobs call, shared by its caller and the pool threads that help.
struct PoolJob {
    ThreadHandle owner;
    JobBody body;
    size_t n;
    std::atomic<size_t> next{0};
    std::atomic<size_t> finished{0};

    // Runs indices until none is left to hand out.
    void take_part() {
        // fetch_add gives each index to one participant; a claimed number at or past n fails the
        // test and ends that participant's loop.
        for (size_t i = next.fetch_add(1, std::memory_order_relaxed); i < n;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            body(i);
            // Only completing the nth index wakes the owner: with n = 4, the call that moves
            // finished from 3 to 4.
            if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == n) owner->unpark();
        }
    }
};

struct PoolShared {
    SpinLock jobs_lock;
    std::vector<std::shared_ptr<PoolJob>> jobs;
    ThreadList threads;
    std::atomic<uint8_t> stop{0};
};

namespace {

void pool_thread(std::shared_ptr<PoolShared> shared) {
    shared->threads.add_current();
    while (!shared->stop.load(std::memory_order_acquire)) {
        std::shared_ptr<PoolJob> job;
        {
            std::lock_guard lock(shared->jobs_lock);
            for (const auto& candidate : shared->jobs) {
                if (candidate->next.load(std::memory_order_relaxed) < candidate->n) {
                    job = candidate;
                    break;
                }
            }
        }
        if (!job) {
            current_thread()->park();
            continue;
        }
        job->take_part();
    }
}

}  // namespace

WorkerPool::WorkerPool(size_t workers) : shared_(std::make_shared<PoolShared>()), workers_(workers) {}

WorkerPool::~WorkerPool() {
    shared_->stop.store(1, std::memory_order_release);
    shared_->threads.wake_all();
}

size_t WorkerPool::default_workers() {
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 2 : std::clamp<size_t>(hardware, 2, 8);
}

void WorkerPool::run_jobs(size_t n, JobBody body) {
    if (n == 0) return;
    // A single job is the caller's alone: published, a helper just woken could take it first.
    if (n == 1 || is_inline_thread()) {
        for (size_t i = 0; i < n; ++i) body(i);
        return;
    }
    uint8_t clear = 0;
    // Only the first call that gets past the inline checks starts threads, workers - 1 of them,
    // because the caller counts as one worker.
    if (started_.compare_exchange_strong(clear, 1, std::memory_order_acq_rel) && workers_ >= 2) {
        for (size_t t = 0; t + 1 < workers_; ++t) spawn_worker([shared = shared_] { pool_thread(shared); });
    }

    auto job = std::make_shared<PoolJob>(current_thread(), body, n);
    {
        std::lock_guard lock(shared_->jobs_lock);
        shared_->jobs.push_back(job);
    }
    shared_->threads.wake_first(n - 1);
    job->take_part();
    // The owner spins briefly, then parks in 2 ms slices; the last finisher's unpark cuts a park
    // short.
    for (int check = 0; job->finished.load(std::memory_order_acquire) < n; ++check) {
        if (check < spin_checks) cpu_pause();
        else current_thread()->park_for(park_slice);
    }
    std::lock_guard lock(shared_->jobs_lock);
    std::erase(shared_->jobs, job);
}

}  // namespace slx::par
