/*
 * Keeps spare slice results and motion fields in two stacks capped at fixed sizes and guarded by
 * one mutex, so their buffers' capacity carries over from picture to picture. A buffer is handed
 * out as the most recently returned spare, or a new one, with a deleter that holds a shared_ptr to
 * the pool; a buffer dropped after every other owner of the pool is gone still lands in it, and
 * the pool lives until then. Results return through SliceResultRecycler and motion fields through
 * their shared_ptr's deleter, both ending in give_back, which keeps a spare only below its
 * capacity.
 */
#include "h264/slice/buffer_pool.hpp"

#include <algorithm>
#include <utility>

#include "h264/slice/slice_job.hpp"

namespace slx::h264 {

namespace {

// Takes the last spare, if any.
template <typename T>
std::unique_ptr<T> take(std::mutex& lock, std::vector<std::unique_ptr<T>>& spares) {
    std::lock_guard guard(lock);
    if (spares.empty()) return nullptr;
    // Last in, first out: the spare returned most recently is handed out first.
    std::unique_ptr<T> spare = std::move(spares.back());
    spares.pop_back();
    return spare;
}

// Keeps a spare while there is room; a surplus one is freed outside the lock.
template <typename T>
void keep(std::mutex& lock, std::vector<std::unique_ptr<T>>& spares, std::unique_ptr<T> spare, size_t capacity) {
    {
        std::lock_guard guard(lock);
        if (spares.size() < capacity) {
            spares.push_back(std::move(spare));
            return;
        }
    }
    spare.reset();
}

}  // namespace

void SliceResultRecycler::operator()(SliceResult* result) const {
    // Owning it first deletes the result on every path that does not hand it back, including a
    // recycler with no pool.
    std::unique_ptr<SliceResult> owned(result);
    if (!pool) return;
    // Dropped here rather than held by a spare: the motion field goes back
    // to the pool by its own holder count.
    owned->motion.reset();
    // Only the slice list is emptied here; the coefficient and PCM buffers are emptied when the
    // spare is next taken.
    owned->slices.clear();
    pool->give_back(std::move(owned));
}

SliceBufferPool::SliceBufferPool() {
    // With room reserved up to each capacity, keep's push_back under the lock never reallocates.
    results_.reserve(result_capacity);
    motion_fields_.reserve(motion_capacity);
}

SliceBufferPool::~SliceBufferPool() = default;

SliceResultPtr SliceBufferPool::slice_result(size_t width_mbs, size_t height_mbs) {
    SliceResultPtr result = slice_result_to_fill(width_mbs, height_mbs);
    std::fill(result->mb_info.begin(), result->mb_info.end(), MbInfo{});
    return result;
}

SliceResultPtr SliceBufferPool::slice_result_to_fill(size_t width_mbs, size_t height_mbs) {
    std::unique_ptr<SliceResult> spare = take(lock_, results_);
    if (!spare) spare = std::make_unique<SliceResult>();
    // Every field as in a new result; only the buffers' capacity is kept.
    SliceResult fresh;
    // Moving just these four buffers into a default-built result sets every other field to its
    // default without naming them: a result returned with picture_id 12 and cancelled set comes
    // out with no_picture and false.
    fresh.mb_info = std::move(spare->mb_info);
    fresh.slices = std::move(spare->slices);
    fresh.coefficients = std::move(spare->coefficients);
    fresh.pcm = std::move(spare->pcm);
    // Records keep their old contents; from 4x2 to 3x2 this leaves 6 of the 8 old records in the
    // same storage, and only slice_result blanks them.
    fresh.mb_info.resize(width_mbs * height_mbs);
    fresh.slices.clear();
    fresh.coefficients.clear();
    fresh.pcm.clear();
    *spare = std::move(fresh);
    return SliceResultPtr(spare.release(), SliceResultRecycler{shared_from_this()});
}

std::shared_ptr<MotionField> SliceBufferPool::motion_field(size_t width_mbs, size_t height_mbs) {
    std::shared_ptr<MotionField> field = motion_field_to_fill(width_mbs, height_mbs);
    inter_mb::reset_motion_field(*field, width_mbs, height_mbs);
    return field;
}

std::shared_ptr<MotionField> SliceBufferPool::motion_field_to_fill(size_t width_mbs, size_t height_mbs) {
    std::unique_ptr<MotionField> spare = take(lock_, motion_fields_);
    if (!spare) spare = std::make_unique<MotionField>();
    // A field of the same size keeps its old motion, since the writer of motion_field_to_fill
    // overwrites every macroblock; motion_field resets it anyway.
    if (spare->width_mbs != width_mbs || spare->height_mbs != height_mbs)
        inter_mb::reset_motion_field(*spare, width_mbs, height_mbs);
    return std::shared_ptr<MotionField>(spare.release(), [pool = shared_from_this()](MotionField* field) {
        pool->give_back(std::unique_ptr<MotionField>(field));
    });
}

size_t SliceBufferPool::spare_results() const {
    std::lock_guard guard(lock_);
    return results_.size();
}

size_t SliceBufferPool::spare_motion_fields() const {
    std::lock_guard guard(lock_);
    return motion_fields_.size();
}

void SliceBufferPool::give_back(std::unique_ptr<SliceResult> result) {
    keep(lock_, results_, std::move(result), result_capacity);
}

void SliceBufferPool::give_back(std::unique_ptr<MotionField> field) {
    keep(lock_, motion_fields_, std::move(field), motion_capacity);
}

}  // namespace slx::h264
