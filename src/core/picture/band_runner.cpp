/*
 * Keeps the process-wide pool pointer and runs band and item work on it or inline. The public
 * calls pass the registered pointer to the detail functions. These loop on the caller when there
 * is no pool, the pool has fewer than two workers, the thread is marked inline, or there is only
 * one band or item. Pooled bands are laid out in a heap BandJob array, and the pool receives only
 * job indices.
 */
#include "core/picture/band_runner.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "core/picture/band_runner_impl.hpp"

namespace slx::par {
namespace {

// The first install_pool call sets this; later calls find it true and return.
std::atomic<bool> install_guard{false};
std::atomic<PoolHook*> registered{nullptr};
// Thread-local, so marking one thread leaves every other thread unmarked.
thread_local bool inline_mark = false;

// The pool to hand work to from this thread, if any is worth using.
PoolHook* parallel_pool(PoolHook* hook) {
    // A single worker gains nothing over running on the caller.
    if (hook == nullptr || inline_mark || hook->workers() < 2) return nullptr;
    return hook;
}

}  // namespace

void install_pool(PoolHook& pool) {
    if (install_guard.exchange(true, std::memory_order_acq_rel)) return;
    registered.store(&pool, std::memory_order_release);
}

size_t workers() {
    PoolHook* hook = registered.load(std::memory_order_acquire);
    return hook ? hook->workers() : 0;
}

void mark_inline_thread() { inline_mark = true; }
bool is_inline_thread() { return inline_mark; }

void for_each_band(std::span<uint8_t> buffer, size_t band_len, BandBody body) {
    detail::for_each_band_on(registered.load(std::memory_order_acquire), buffer, band_len, body);
}

void for_each_item(size_t count, JobBody body) {
    detail::for_each_item_on(registered.load(std::memory_order_acquire), count, body);
}

void run_band_job(const BandContext& context, size_t i) {
    // Reading and clearing start under the lock means only the first call for index i finds the
    // band, even if the pool repeats that index.
    BandJob& job = context.jobs[i];
    uint8_t* start;
    size_t len;
    {
        std::lock_guard guard(job.lock);
        start = job.start;
        len = job.len;
        job.start = nullptr;
    }
    if (start != nullptr) context.body(i, {start, len});
}

namespace detail {

void for_each_band_on(PoolHook* hook, std::span<uint8_t> buffer, size_t band_len, BandBody body) {
    if (band_len == 0) band_len = 1;
    if (buffer.size() <= band_len) {
        if (!buffer.empty()) body(0, buffer);
        return;
    }
    if (parallel_pool(hook) == nullptr) {
        size_t index = 0;
        for (size_t offset = 0; offset < buffer.size(); offset += band_len, ++index)
            body(index, buffer.subspan(offset, std::min(band_len, buffer.size() - offset)));
        return;
    }

    // Rounds up: 10 bytes in bands of 4 make 3 jobs, the last one 2 bytes long.
    const size_t n = buffer.size() / band_len + (buffer.size() % band_len != 0);
    const auto jobs = std::make_unique<BandJob[]>(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t offset = i * band_len;
        jobs[i].start = buffer.data() + offset;
        jobs[i].len = std::min(band_len, buffer.size() - offset);
    }
    const BandContext context{{jobs.get(), n}, body};
    // The worker count is asked again: the pool alone decides it.
    if (PoolHook* pool = parallel_pool(hook)) {
        pool->run_jobs(n, [&context](size_t i) { run_band_job(context, i); });
    } else {
        for (size_t i = 0; i < n; ++i) run_band_job(context, i);
    }
}

void for_each_item_on(PoolHook* hook, size_t count, JobBody body) {
    // One item or none never goes to the pool.
    PoolHook* pool = count >= 2 ? parallel_pool(hook) : nullptr;
    if (pool != nullptr) {
        pool->run_jobs(count, body);
        return;
    }
    for (size_t i = 0; i < count; ++i) body(i);
}

}  // namespace detail
}  // namespace slx::par
