#pragma once

// The sample blocks of decoded pictures, recycled. A decoder and the frames
// that show a picture share its block; the block comes back here when the
// last of them lets it go, on whichever thread that is, so that steady
// decoding allocates and clears no samples.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace slx {

class SamplePool {
public:
    explicit SamplePool(size_t capacity);

    // A block of `bytes`: one that came back, holding the samples of an
    // earlier picture, or a new one with every byte `fill`; empty when there
    // is no memory for a new one.
    std::shared_ptr<uint8_t[]> take(size_t bytes, uint8_t fill);
    // The same for a caller that writes every byte: a new block is left as
    // the allocator gives it.
    std::shared_ptr<uint8_t[]> take_for_overwrite(size_t bytes);
    // Blocks that came back and wait to be taken.
    size_t free_blocks() const;

private:
    struct FreeList;
    struct GiveBack;
    std::shared_ptr<uint8_t[]> take(size_t bytes, std::optional<uint8_t> fill);
    std::shared_ptr<FreeList> free_;
};

}  // namespace slx
