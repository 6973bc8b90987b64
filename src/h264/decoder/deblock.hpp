#pragma once

// The deblocking filter of a picture, one job per colour plane: boundary
// strengths from the macroblock records and motion, thresholds, edge order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/spin_lock.hpp"
#include "h264/decoder/records.hpp"

namespace slx::h264 {

struct DeblockControls {
    uint8_t disable_deblocking_filter_idc = 0;
    int8_t filter_offset_a = 0;
    int8_t filter_offset_b = 0;
};

struct DeblockJob {
    struct Slot {
        int component = 0;
        std::span<uint8_t> plane;  // emptied by the job that takes it
        par::SpinLock lock;
    };
    std::array<Slot, 3> slots;
    std::array<size_t, 3> strides{};
    size_t width_mbs = 0;
    size_t height_mbs = 0;
    const MotionField* motion = nullptr;
    const MbInfo* mb_info = nullptr;
    std::vector<DeblockControls> slice_controls;  // by slice_number - 1
};

namespace deblock {

struct BlockMotion {
    int32_t ref[2] = {kNoPicture, kNoPicture};
    MotionField::Mv mv[2];
};

void filter_plane(DeblockJob& job, size_t index);
// The motion of 4x4 block (x4, y4) of the picture.
BlockMotion block_motion(const MotionField& motion, size_t x4, size_t y4);
// bS 0 or 1 between two inter blocks without coefficients.
uint8_t motion_edge_strength(const MotionField& motion, size_t px4, size_t py4, size_t qx4, size_t qy4);

}  // namespace deblock
}  // namespace slx::h264
