#pragma once

// The band-parallel runner: splits one piece of pixel or picture work into
// independent jobs and hands them to the process-wide worker pool, or runs
// them inline where a pool would not help.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/function_ref.hpp"
#include "core/spin_lock.hpp"

namespace slx::par {

using JobBody = FunctionRef<void(size_t index)>;
using BandBody = FunctionRef<void(size_t index, std::span<uint8_t> band)>;

// The pool behind the runner, registered once with install_pool.
class PoolHook {
public:
    virtual ~PoolHook() = default;

    // The worker count the pool was made with.
    virtual size_t workers() const = 0;
    // Calls body exactly once for every index in 0..n-1, on the caller's or
    // the pool's threads, in any order and possibly concurrently; returns only
    // after every call has finished, so body may refer to the caller's stack.
    virtual void run_jobs(size_t n, JobBody body) = 0;
};

// Registers the process-wide pool. Only the first registration counts; the
// pool must live until the process ends.
void install_pool(PoolHook& pool);

// The registered pool's worker count; 0 when none is registered.
size_t workers();

// Marks the calling thread: band and item work asked for on it always runs
// inline (the event-loop thread, which must never wait for pool threads).
void mark_inline_thread();
bool is_inline_thread();

// Calls body for consecutive bands of band_len bytes (the last one holds the
// rest; 0 counts as 1), with the band's index counted from the buffer's start.
// Returns when every band is done.
void for_each_band(std::span<uint8_t> buffer, size_t band_len, BandBody body);

// Calls body for every index in 0..count-1. Returns when every call is done.
void for_each_item(size_t count, JobBody body);

// One band of for_each_band. The start is cleared when the band is taken, so
// a band runs at most once whatever the pool does.
struct BandJob {
    uint8_t* start = nullptr;
    size_t len = 0;
    SpinLock lock;
};

// What for_each_band hands to the pool: its band list and the caller's body.
struct BandContext {
    std::span<BandJob> jobs;
    BandBody body;
};

// The job for band i of a for_each_band call.
void run_band_job(const BandContext& context, size_t i);

}  // namespace slx::par
