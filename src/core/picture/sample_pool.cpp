#include "core/picture/sample_pool.hpp"

#include <cstring>
#include <mutex>
#include <vector>

#include "core/picture/sample_block.hpp"

namespace slx {
namespace {

// The new block, or empty when there is no memory for it.
SampleBlock new_block(size_t bytes, std::optional<uint8_t> fill) {
    SampleBlock block = new_sample_block(bytes);
    if (block && fill) std::memset(block.get(), *fill, bytes);
    return block;
}

}  // namespace

// Shared with every block given out, so that a block let go after the pool
// is gone still has somewhere to go.
struct SamplePool::FreeList {
    std::mutex lock;
    std::vector<SampleBlock> blocks;
    size_t block_bytes = 0;  // the size of every block kept; another size empties the list
    size_t capacity = 0;
};

// The deleter of a block given out: back to the list while it has room for
// a block of its size, freed otherwise.
struct SamplePool::GiveBack {
    std::shared_ptr<FreeList> free;
    size_t bytes = 0;

    void operator()(uint8_t* block) const {
        SampleBlock owned(block);
        std::lock_guard guard(free->lock);
        if (bytes == free->block_bytes && free->blocks.size() < free->capacity)
            free->blocks.push_back(std::move(owned));
    }
};

SamplePool::SamplePool(size_t capacity) : free_(std::make_shared<FreeList>()) { free_->capacity = capacity; }

std::shared_ptr<uint8_t[]> SamplePool::take(size_t bytes, uint8_t fill) {
    return take(bytes, std::optional<uint8_t>(fill));
}

std::shared_ptr<uint8_t[]> SamplePool::take_for_overwrite(size_t bytes) { return take(bytes, std::nullopt); }

std::shared_ptr<uint8_t[]> SamplePool::take(size_t bytes, std::optional<uint8_t> fill) {
    SampleBlock block;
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
    if (!block) block = new_block(bytes, fill);
    if (!block) return nullptr;
    return {block.release(), GiveBack{free_, bytes}};
}

size_t SamplePool::free_blocks() const {
    std::lock_guard guard(free_->lock);
    return free_->blocks.size();
}

}  // namespace slx
