#include "h264/picture/sample_pool.hpp"

#include <cstring>
#include <mutex>
#include <vector>

namespace slx::h264 {

// Shared with every block given out, so that a block let go after the pool
// is gone still has somewhere to go.
struct SamplePool::FreeList {
    std::mutex lock;
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    size_t block_bytes = 0;  // the size of every block kept; another size empties the list
    size_t capacity = 0;
};

// The deleter of a block given out: back to the list while it has room for
// a block of its size, freed otherwise.
struct SamplePool::GiveBack {
    std::shared_ptr<FreeList> free;
    size_t bytes = 0;

    void operator()(uint8_t* block) const {
        std::unique_ptr<uint8_t[]> owned(block);
        std::lock_guard guard(free->lock);
        if (bytes == free->block_bytes && free->blocks.size() < free->capacity)
            free->blocks.push_back(std::move(owned));
    }
};

SamplePool::SamplePool(size_t capacity) : free_(std::make_shared<FreeList>()) { free_->capacity = capacity; }

std::shared_ptr<uint8_t[]> SamplePool::take(size_t bytes, uint8_t fill) {
    std::unique_ptr<uint8_t[]> block;
    {
        std::lock_guard guard(free_->lock);
        if (bytes != free_->block_bytes) {
            free_->blocks.clear();
            free_->block_bytes = bytes;
        }
        if (!free_->blocks.empty()) {
            block = std::move(free_->blocks.back());
            free_->blocks.pop_back();
        }
    }
    if (!block) {
        block = std::make_unique_for_overwrite<uint8_t[]>(bytes);
        std::memset(block.get(), fill, bytes);
    }
    return {block.release(), GiveBack{free_, bytes}};
}

size_t SamplePool::free_blocks() const {
    std::lock_guard guard(free_->lock);
    return free_->blocks.size();
}

}  // namespace slx::h264
