#pragma once

// One picture as the driver decodes it: libva's picture, scaling-matrix and
// slice parameters filled from the parameter sets, slice headers and the
// picture's references, sent with the slices' bytes.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "hevc/params/pps.hpp"
#include "hevc/params/slice_header.hpp"
#include "hevc/params/sps.hpp"
#include "vaapi/context.hpp"
#include "vaapi/surfaces.hpp"

namespace slx::vaapi {

struct ReferenceEntry {
    std::shared_ptr<SurfaceLease> lease;
    int32_t poc = 0;
    bool long_term = false;
};

struct SliceRecord {
    hevc::HevcSliceHeader header;
    // RefPicList0 and RefPicList1 as positions in the picture's references.
    std::vector<uint32_t> list0;
    std::vector<uint32_t> list1;
    // The NAL unit as received: its header and emulation-prevention bytes
    // included, no length prefix.
    std::vector<uint8_t> nal;
};

struct PictureSubmission {
    std::vector<ReferenceEntry> references;
    // Positions in `references`.
    std::vector<uint32_t> curr_before;
    std::vector<uint32_t> curr_after;
    std::vector<uint32_t> curr_lt;
    std::vector<SliceRecord> slices;
    const hevc::HevcSps* sps = nullptr;
    const hevc::HevcPps* pps = nullptr;
    std::shared_ptr<SurfaceLease> lease;
    int32_t poc = 0;
};

// The up-right diagonal scan of an n x n block as (x, y) pairs.
std::vector<std::pair<uint8_t, uint8_t>> diagonal_scan(uint8_t n);

// The libva parameters of a picture, in the layouts the driver reads.
VAPictureParameterBufferHEVC picture_parameters(const PictureSubmission& picture);
VAIQMatrixBufferHEVC iq_matrix(const hevc::HevcScalingLists& lists);
std::vector<VASliceParameterBufferHEVC> slice_parameters(const PictureSubmission& picture);

// Decodes the picture into its lease's surface; the driver finishes it in
// the background. Any failure is "the GPU decoder rejected a picture".
MediaResult<void> submit_picture(VaDecoderState& state, const PictureSubmission& picture);

}  // namespace slx::vaapi
