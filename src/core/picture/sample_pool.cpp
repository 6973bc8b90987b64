#include "core/picture/sample_pool.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace slx {

struct SamplePool::FreeBlock {
    void operator()(uint8_t* block) const { std::free(block); }
};

namespace {

// A large block is made of whole huge pages, so that a new picture's first
// touch costs a few page faults rather than one per 4 KiB: on a 1080p
// stream a cold start spends about a tenth of its time in them otherwise.
// The rounding costs less than one huge page per block.
constexpr size_t huge_page = size_t{2} << 20;

// The new block, or null when there is no memory for it.
uint8_t* new_block(size_t bytes, std::optional<uint8_t> fill) {
    const size_t huge_bytes = (bytes + huge_page - 1) / huge_page * huge_page;
    const bool large = bytes >= huge_page;
    auto* block = static_cast<uint8_t*>(large ? std::aligned_alloc(huge_page, huge_bytes) : std::malloc(bytes));
    if (!block) return nullptr;
    if (large) (void)madvise(block, huge_bytes, MADV_HUGEPAGE);
    if (fill) std::memset(block, *fill, bytes);
    return block;
}

}  // namespace

// Shared with every block given out, so that a block let go after the pool
// is gone still has somewhere to go.
struct SamplePool::FreeList {
    std::mutex lock;
    std::vector<std::unique_ptr<uint8_t[], FreeBlock>> blocks;
    size_t block_bytes = 0;  // the size of every block kept; another size empties the list
    size_t capacity = 0;
};

// The deleter of a block given out: back to the list while it has room for
// a block of its size, freed otherwise.
struct SamplePool::GiveBack {
    std::shared_ptr<FreeList> free;
    size_t bytes = 0;

    void operator()(uint8_t* block) const {
        std::unique_ptr<uint8_t[], FreeBlock> owned(block);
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
    std::unique_ptr<uint8_t[], FreeBlock> block;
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
        block.reset(new_block(bytes, fill));
        if (!block) throw std::bad_alloc();
    }
    return {block.release(), GiveBack{free_, bytes}};
}

size_t SamplePool::free_blocks() const {
    std::lock_guard guard(free_->lock);
    return free_->blocks.size();
}

}  // namespace slx
