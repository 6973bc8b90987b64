#pragma once

// Recycles the buffers of slice decoding whose size follows the picture: slice
// results (with their coefficients) and motion fields. They are filled on the
// slice threads and let go on others; fresh ones for every picture would
// spread over the allocator's per-thread arenas and make the peak grow with
// the stream's length. Recycled, steady decoding allocates none of them.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "h264/records.hpp"

namespace slx::h264 {

struct SliceResult;
class SliceBufferPool;

// Hands a slice result back to its pool, or deletes it when it has none.
struct SliceResultRecycler {
    std::shared_ptr<SliceBufferPool> pool;
    void operator()(SliceResult* result) const;
};
using SliceResultPtr = std::unique_ptr<SliceResult, SliceResultRecycler>;

class SliceBufferPool : public std::enable_shared_from_this<SliceBufferPool> {
public:
    // Spares kept: motion fields for the largest DPB and the picture being
    // decoded, results for the pictures queued between parsing and the engine.
    static constexpr size_t motion_capacity = 17;
    static constexpr size_t result_capacity = 8;

    SliceBufferPool();
    ~SliceBufferPool();

    // A result as a new one (no slices, coefficients or samples, every
    // MbInfo of the width x height macroblocks at its default), back here
    // when dropped. The pool must be held by a shared_ptr.
    SliceResultPtr slice_result(size_t width_mbs, size_t height_mbs);
    // The same, but its records hold whatever they held before, for a writer
    // that writes or blanks every record (the slice job): clearing a
    // picture's records ahead of the writer doubled the traffic over them.
    SliceResultPtr slice_result_to_fill(size_t width_mbs, size_t height_mbs);
    // A motion field without motion, as inter_mb::new_motion_field gives,
    // back here when its last holder lets go.
    std::shared_ptr<MotionField> motion_field(size_t width_mbs, size_t height_mbs);
    // A motion field of the size holding whatever motion it held before, for
    // a writer that stores every macroblock's motion (the slice job).
    std::shared_ptr<MotionField> motion_field_to_fill(size_t width_mbs, size_t height_mbs);

    size_t spare_results() const;
    size_t spare_motion_fields() const;

private:
    friend struct SliceResultRecycler;
    void give_back(std::unique_ptr<SliceResult> result);
    void give_back(std::unique_ptr<MotionField> field);

    mutable std::mutex lock_;
    std::vector<std::unique_ptr<SliceResult>> results_;
    std::vector<std::unique_ptr<MotionField>> motion_fields_;
};

}  // namespace slx::h264
