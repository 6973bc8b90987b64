#pragma once

// Memory for the samples of pictures. A block of a huge page or more is
// made of whole huge pages, aligned and advised as such: a new picture's
// first touch then costs a few page faults rather than one per 4 KiB, and
// reads across its rows miss the TLB less.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/error.hpp"

namespace slx {

struct FreeSampleBlock {
    void operator()(uint8_t* block) const { std::free(block); }
};

using SampleBlock = std::unique_ptr<uint8_t[], FreeSampleBlock>;

// A block of `bytes` left as the allocator gives it; empty when there is no
// memory for it.
SampleBlock new_sample_block(size_t bytes);

// What a decoder answers when the memory of a picture of this size, or of
// what goes with it, cannot be had.
MediaError picture_memory_refusal(size_t width, size_t height);

// For tests: blocks this check answers true for are refused as if there were
// no memory for them; nullptr refuses none. Memory that runs out cannot be
// brought about on purpose in a process that still has to report on it.
using SampleBlockRefusal = bool (*)(size_t bytes);
void refuse_sample_blocks(SampleBlockRefusal refuse);

}  // namespace slx
