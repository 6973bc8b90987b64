#pragma once

// The process-wide pool behind the band-parallel runner.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/picture/band_runner.hpp"

namespace slx::par {

struct PoolShared;

class WorkerPool final : public PoolHook {
public:
    // No thread starts before the first run_jobs that needs one.
    explicit WorkerPool(size_t workers);
    // Tells the pool's threads to end; they finish the index they are on.
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    size_t workers() const override { return workers_; }
    // The caller always takes part, so a body may call run_jobs itself.
    void run_jobs(size_t n, JobBody body) override;

    // The host's worker count: the hardware threads, clamped to 2..8.
    static size_t default_workers();

private:
    std::shared_ptr<PoolShared> shared_;
    size_t workers_;
    std::atomic<uint8_t> started_{0};
};

}  // namespace slx::par
