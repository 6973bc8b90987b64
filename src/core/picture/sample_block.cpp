/*
 * Allocates picture sample memory. Blocks under 2 MiB come from malloc. Larger ones are rounded up
 * to whole 2 MiB pages, aligned to 2 MiB and advised as huge pages. A test hook can make any
 * request fail as if memory had run out.
 */
#include "core/picture/sample_block.hpp"

#include <sys/mman.h>

#include <atomic>
#include <string>

namespace slx {
namespace {

// The rounding costs less than one huge page per block.
constexpr size_t huge_page = size_t{2} << 20;

// Atomic, so a test can set the hook while other threads allocate.
std::atomic<SampleBlockRefusal> refusal{nullptr};

}  // namespace

SampleBlock new_sample_block(size_t bytes) {
    // A refused request returns an empty block, the same as running out of memory.
    if (const SampleBlockRefusal refuse = refusal.load(std::memory_order_relaxed); refuse && refuse(bytes)) return {};
    if (bytes < huge_page) return SampleBlock(static_cast<uint8_t*>(std::malloc(bytes)));
    // Rounds up to whole huge pages, which aligned_alloc needs as a multiple of the alignment; 5
    // MiB becomes 6 MiB.
    const size_t huge_bytes = (bytes + huge_page - 1) / huge_page * huge_page;
    SampleBlock block(static_cast<uint8_t*>(std::aligned_alloc(huge_page, huge_bytes)));
    // The advice is a hint, so its failure is ignored. Blocks from malloc and from aligned_alloc
    // alike go back through std::free.
    if (block) (void)madvise(block.get(), huge_bytes, MADV_HUGEPAGE);
    return block;
}

MediaError picture_memory_refusal(size_t width, size_t height) {
    return MediaError::unsupported("cannot allocate a " + std::to_string(width) + "x" + std::to_string(height) +
                                   " picture");
}

void refuse_sample_blocks(SampleBlockRefusal refuse) { refusal.store(refuse, std::memory_order_relaxed); }

}  // namespace slx
