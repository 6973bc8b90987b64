#pragma once

// A worker pool for tests: runs the indices of each call on threads of its
// own, highest index first, and counts what it was asked to do.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "core/picture/band_runner.hpp"

namespace slx::test {

class FakePool final : public par::PoolHook {
public:
    explicit FakePool(size_t workers) : workers_(workers) {}

    size_t workers() const override { return workers_.load(); }
    void set_workers(size_t workers) { workers_ = workers; }

    void run_jobs(size_t n, par::JobBody body) override {
        ++calls;
        jobs += n;
        for (int round = 0; round < (run_twice ? 2 : 1); ++round) {
            std::atomic<size_t> next{n};
            std::vector<std::thread> threads;
            for (size_t t = 0; t < std::min<size_t>(n, 4); ++t) {
                threads.emplace_back([&] {
                    for (;;) {
                        size_t i = next.load();
                        do {
                            if (i == 0) return;
                        } while (!next.compare_exchange_weak(i, i - 1));
                        body(i - 1);
                    }
                });
            }
            for (auto& thread : threads) thread.join();
        }
    }

    std::atomic<size_t> calls{0};
    std::atomic<size_t> jobs{0};
    // Breaks the pool contract by calling every index twice.
    bool run_twice = false;

private:
    std::atomic<size_t> workers_;
};

// One FakePool registered for the whole test program (a registration is
// permanent), reporting the given worker count while the scope lasts and 1
// worker, which keeps the runner inline, outside it.
class ScopedPoolWorkers {
public:
    explicit ScopedPoolWorkers(size_t workers) { pool().set_workers(workers); }
    ~ScopedPoolWorkers() { pool().set_workers(1); }
    ScopedPoolWorkers(const ScopedPoolWorkers&) = delete;
    ScopedPoolWorkers& operator=(const ScopedPoolWorkers&) = delete;

    static FakePool& pool() {
        static FakePool registered(1);
        par::install_pool(registered);
        return registered;
    }
};

}  // namespace slx::test
