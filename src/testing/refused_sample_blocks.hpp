#pragma once

// Sample blocks refused as if there were no memory for them, while it lives.

#include "core/picture/sample_block.hpp"

namespace slx::test {

class RefusedSampleBlocks {
public:
    explicit RefusedSampleBlocks(SampleBlockRefusal refuse) { refuse_sample_blocks(refuse); }
    ~RefusedSampleBlocks() { refuse_sample_blocks(nullptr); }
    RefusedSampleBlocks(const RefusedSampleBlocks&) = delete;
    RefusedSampleBlocks& operator=(const RefusedSampleBlocks&) = delete;
};

}  // namespace slx::test
