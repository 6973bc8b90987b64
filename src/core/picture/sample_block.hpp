#pragma once

// Memory for the samples of pictures. A block of a huge page or more is
// made of whole huge pages, aligned and advised as such: a new picture's
// first touch then costs a few page faults rather than one per 4 KiB, and
// reads across its rows miss the TLB less.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace slx {

struct FreeSampleBlock {
    void operator()(uint8_t* block) const { std::free(block); }
};

using SampleBlock = std::unique_ptr<uint8_t[], FreeSampleBlock>;

// A block of `bytes` left as the allocator gives it; empty when there is no
// memory for it.
SampleBlock new_sample_block(size_t bytes);

}  // namespace slx
