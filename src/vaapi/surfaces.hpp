#pragma once

// The free surfaces of a decoder's context and the leases that hold the
// others: a picture's surface goes back to the pool when its last holder
// lets go. A rebuilt context starts a new generation; a lease of an older
// one gives nothing back, so a destroyed surface never reaches a picture.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/error.hpp"

namespace slx::vaapi {

class SurfaceLease;

class SurfacePool : public std::enable_shared_from_this<SurfacePool> {
public:
    // Empties the pool and fills it with a new context's surfaces, in order.
    void refill(std::span<const uint32_t> surfaces);
    // Empties the pool for good: its context is gone.
    void clear();
    // The surface freed last; "out of decoder surfaces" when none is free.
    MediaResult<std::shared_ptr<SurfaceLease>> lease();
    size_t free_count() const;

private:
    friend class SurfaceLease;
    void give_back(uint32_t surface, uint64_t generation);

    mutable std::mutex mutex_;
    std::vector<uint32_t> free_;
    uint64_t generation_ = 0;
};

class SurfaceLease {
public:
    SurfaceLease(std::shared_ptr<SurfacePool> pool, uint32_t surface, uint64_t generation)
        : pool_(std::move(pool)), surface_(surface), generation_(generation) {}
    SurfaceLease(const SurfaceLease&) = delete;
    SurfaceLease& operator=(const SurfaceLease&) = delete;
    ~SurfaceLease() { pool_->give_back(surface_, generation_); }

    uint32_t surface() const { return surface_; }

private:
    std::shared_ptr<SurfacePool> pool_;
    uint32_t surface_;
    uint64_t generation_;
};

}  // namespace slx::vaapi
