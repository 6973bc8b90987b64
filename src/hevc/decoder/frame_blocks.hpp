#pragma once

// The blocks that output frames' planes live in, reused once no frame holds
// them: a new block of a 4K frame is 12 MB whose pages the kernel would
// fault in and clear on first write, for every frame.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace slx::hevc::hevc_frame {

class FrameBlocks {
public:
    FrameBlocks();

    // A block of `size` bytes, left as it was: its frame writes every byte.
    // It goes back to the spares when its last holder lets go, on whatever
    // thread that is, and is freed instead once this pool is gone.
    std::shared_ptr<uint8_t[]> get(size_t size);
    // Spare blocks waiting to be used again.
    size_t spare_count() const;

private:
    struct Spares;
    struct GiveBack;
    std::shared_ptr<Spares> spares_;
};

}  // namespace slx::hevc::hevc_frame
