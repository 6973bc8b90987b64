#pragma once

// The deblocking filter of a picture: boundary strengths from the macroblock
// records and motion, found once per picture (in bands of rows), then a job
// for the luma plane and one for both chroma planes, which share their
// edges, for thresholds and edge order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "h264/records.hpp"

namespace slx::h264 {

struct DeblockControls {
    uint8_t disable_deblocking_filter_idc = 0;
    int8_t filter_offset_a = 0;
    int8_t filter_offset_b = 0;
};

// The bS of one macroblock's edges: [edge][segment], edge 0 the left or top
// macroblock edge, 1..3 the internal edges; all 0 on an edge not filtered.
struct MbEdges {
    using Strengths = std::array<std::array<uint8_t, 4>, 4>;
    Strengths vertical;
    Strengths horizontal;
    uint8_t filtered;  // bit e: vertical[e] has a non-zero bS; bit 4 + e: horizontal[e]
    // The macroblock's record as the filter reads it, kept here so that
    // filtering reads these compact entries rather than the records.
    uint8_t qp, qp_cb, qp_cr;
    uint16_t slice_number;
};

// The two filtering jobs of a picture: each writes only its own planes, so
// they may run at the same time and in either order.
enum class DeblockPlanes : uint8_t { Luma, Chroma };

struct DeblockJob {
    std::array<std::span<uint8_t>, 3> planes;  // Y, Cb, Cr; an empty plane is left as it is
    std::array<size_t, 3> strides{};
    size_t width_mbs = 0;
    size_t height_mbs = 0;
    const MotionField* motion = nullptr;
    const MbInfo* mb_info = nullptr;
    std::vector<DeblockControls> slice_controls;  // by slice_number - 1
    std::vector<MbEdges> edges;                   // W·H, filled by find_strengths before the plane jobs
};

namespace deblock {

// Fills job.edges for the macroblock rows first_row .. first_row + rows - 1
// (job.edges must hold W·H entries). Bands of rows may run at the same time.
void find_strengths(DeblockJob& job, size_t first_row, size_t rows);
// Filters the luma plane, or both chroma planes, with the strengths of job.edges.
void filter_planes(const DeblockJob& job, DeblockPlanes which);
// bS 0 or 1 between two inter blocks without coefficients.
uint8_t motion_edge_strength(const MotionField& motion, size_t px4, size_t py4, size_t qx4, size_t qy4);

}  // namespace deblock
}  // namespace slx::h264
