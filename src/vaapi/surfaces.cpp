/*
 * SurfacePool hands out surface ids as SurfaceLeases under one mutex, taking from the back of the
 * free list. refill and clear bump a generation counter, and give_back only requeues a surface
 * leased under the current generation, so surfaces from an earlier set never rejoin the list.
 * lease relies on shared_from_this, so the pool must be owned by a shared_ptr.
 */
#include "vaapi/surfaces.hpp"

namespace slx::vaapi {

void SurfacePool::refill(std::span<const uint32_t> surfaces) {
    std::lock_guard lock(mutex_);
    ++generation_;
    free_.assign(surfaces.begin(), surfaces.end());
}

void SurfacePool::clear() {
    std::lock_guard lock(mutex_);
    ++generation_;
    free_.clear();
}

MediaResult<std::shared_ptr<SurfaceLease>> SurfacePool::lease() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return fail_invalid("out of decoder surfaces");
    const uint32_t surface = free_.back();
    free_.pop_back();
    return std::make_shared<SurfaceLease>(shared_from_this(), surface, generation_);
}

size_t SurfacePool::free_count() const {
    std::lock_guard lock(mutex_);
    return free_.size();
}

void SurfacePool::give_back(uint32_t surface, uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (generation == generation_) free_.push_back(surface);
}

}  // namespace slx::vaapi
