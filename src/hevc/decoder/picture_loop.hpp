#pragma once

// Decoding all slice segments of one picture into its buffer.

#include <cstdint>
#include <vector>

#include "core/error.hpp"
#include "hevc/decoder/picture.hpp"
#include "hevc/dpb.hpp"
#include "hevc/params/pps.hpp"
#include "hevc/params/slice_header.hpp"
#include "hevc/params/sps.hpp"

namespace slx::hevc {

struct SliceSegment {
    HevcSliceHeader header;
    std::vector<uint8_t> nal;
    RefPicLists lists;
};

struct HevcPicContext;

struct PictureJob {
    std::vector<SliceSegment> slices;
    const HevcSps* sps = nullptr;
    const HevcPps* pps = nullptr;
    HevcPicture* picture = nullptr;
    // The reference table the slices' lists point into.
    std::vector<HevcRefPicture> refs;
    int32_t poc = 0;
    // The tables of an earlier picture, reused when given.
    HevcPicContext* pic_context = nullptr;
    // The output frame, written a CTB row at a time as soon as the row is
    // final, while its samples are still in the cache; none for a picture
    // that is not output.
    const FrameTarget* frame = nullptr;
};

namespace hevc_pic {

MediaResult<void> decode_picture(const PictureJob& job);

}  // namespace hevc_pic
}  // namespace slx::hevc
