/*
 * Hands out plane blocks as shared_ptrs whose deleter, GiveBack, returns each block to the shared
 * Spares list instead of freeing it. get reuses a spare of the asked size or allocates one left
 * unset; asking for another size drops every spare. GiveBack holds only a weak_ptr and takes the
 * same mutex, so blocks may be let go on any thread and after the pool is gone.
 */
#include "hevc/decoder/frame_blocks.hpp"

#include <mutex>
#include <vector>

namespace slx::hevc::hevc_frame {

// Frames wait in queues ahead of the screen: a few spares cover them.
constexpr size_t max_spare_blocks = 6;

struct FrameBlocks::Spares {
    std::mutex mutex;
    // All of one size, that of the last block asked for.
    size_t size = 0;
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
};

struct FrameBlocks::GiveBack {
    std::weak_ptr<Spares> spares;
    size_t size = 0;

    void operator()(uint8_t* block) const {
        // Owned first, so the block is freed on every path that does not move it into the list.
        std::unique_ptr<uint8_t[]> owned(block);
        const std::shared_ptr<Spares> pool = spares.lock();
        if (!pool) return;
        const std::lock_guard lock(pool->mutex);
        // A block of an outdated size, or one past the six spares, is freed as owned leaves scope.
        if (pool->size == size && pool->blocks.size() < max_spare_blocks) pool->blocks.push_back(std::move(owned));
    }
};

FrameBlocks::FrameBlocks() : spares_(std::make_shared<Spares>()) {}

std::shared_ptr<uint8_t[]> FrameBlocks::get(size_t size) {
    std::unique_ptr<uint8_t[]> block;
    {
        const std::lock_guard lock(spares_->mutex);
        // A size change empties the list, so a block of the new size is allocated on this call.
        if (spares_->size != size) {
            spares_->blocks.clear();
            spares_->size = size;
        } else if (!spares_->blocks.empty()) {
            block = std::move(spares_->blocks.back());
            spares_->blocks.pop_back();
        }
    }
    if (!block) block = std::make_unique_for_overwrite<uint8_t[]>(size);
    return {block.release(), GiveBack{spares_, size}};
}

size_t FrameBlocks::spare_count() const {
    const std::lock_guard lock(spares_->mutex);
    return spares_->blocks.size();
}

}  // namespace slx::hevc::hevc_frame
