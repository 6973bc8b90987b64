#pragma once

// The job that parses every slice of one picture, and its published result.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/spin_lock.hpp"
#include "h264/rbsp.hpp"
#include "h264/records.hpp"
#include "h264/slice/buffer_pool.hpp"

namespace slx::h264 {

struct SliceResult {
    std::vector<MbInfo> mb_info;
    std::vector<SliceEntry> slices;
    std::vector<int16_t> coefficients;
    std::vector<uint8_t> pcm;
    std::optional<int32_t> concealment_ref;
    std::shared_ptr<const MotionField> motion;
    size_t width_mbs = 0;
    size_t height_mbs = 0;
    int32_t picture_id = no_picture;
    bool cancelled = false;
};

// Where a slice job publishes its result and the engine takes it.
struct ResultSlot {
    par::SpinLock lock;
    SliceResultPtr result;
};

struct SliceJob {
    std::vector<SliceRecord> slices;
    std::optional<int32_t> concealment_ref;
    std::shared_ptr<MotionFieldCell> motion_slot;
    std::shared_ptr<ResultSlot> result_slot;
    std::shared_ptr<H264Counters> counters;
    std::shared_ptr<Generation> generation;
    std::shared_ptr<SliceBufferPool> buffers;
    size_t width_mbs = 0;
    size_t height_mbs = 0;
    uint64_t generation_at_spawn = 0;
    int32_t picture_id = no_picture;
};

// Parses every slice of the job's picture and publishes the result and the
// motion field; the first error of a slice is answered after publishing.
H264Result<void> decode_slice(SliceJob job);

// A slice job handed to an executor. It publishes exactly once: its result
// when it runs, or, when it is destroyed unrun (its executor went away first),
// a cancelled result and a motion field without motion, so that neither the
// engine nor a B picture waiting for co-located motion waits forever.
class QueuedSliceJob {
public:
    explicit QueuedSliceJob(SliceJob job) : job_(std::move(job)) {}
    QueuedSliceJob(QueuedSliceJob&& other) noexcept : job_(std::exchange(other.job_, std::nullopt)) {}
    QueuedSliceJob& operator=(QueuedSliceJob&&) = delete;
    ~QueuedSliceJob();

    void operator()();

private:
    std::optional<SliceJob> job_;
};

namespace slice {

// Why a slice whose macroblocks go past the picture's last one is refused.
inline constexpr const char* past_end = "slice runs past the end of the picture";

// slice_data() of a CAVLC slice.
H264Result<void> decode_cavlc_slice_data(SliceContext& ctx, RbspReader& r);
// slice_data() of a CABAC slice starting at byte `start` of the RBSP.
H264Result<void> decode_cabac_slice_data(SliceContext& ctx, std::span<const uint8_t> data, size_t start);

}  // namespace slice
}  // namespace slx::h264
