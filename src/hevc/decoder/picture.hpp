#pragma once

// Picture buffers of 16-bit samples, the pool they come from and their
// conversion into output frames.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/media_types.hpp"
#include "hevc/params/sps.hpp"

namespace slx::hevc {

struct HevcPlane {
    std::vector<uint16_t> samples;
    size_t stride = 0;
    size_t width = 0;
    size_t height = 0;

    uint16_t* row(size_t y) { return samples.data() + y * stride; }
    const uint16_t* row(size_t y) const { return samples.data() + y * stride; }
};

struct HevcPicture {
    HevcPlane luma;
    HevcPlane cb;
    HevcPlane cr;
    int32_t poc = 0;

    HevcPlane& plane(int c_idx) { return c_idx == 0 ? luma : c_idx == 1 ? cb : cr; }
};

// What output takes from the SPS a picture was decoded with.
struct OutputFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t left = 0;
    uint32_t top = 0;
    uint8_t bit_depth = 8;
    HevcVideoSignal video_signal;
};

namespace hevc_pic {

std::shared_ptr<HevcPicture> alloc_frame(const HevcSps& sps);
OutputFormat output_format(const HevcSps& sps);
VideoFrame to_frame(const HevcPicture& picture, const OutputFormat& format);
VideoFrame to_frame(const HevcPicture& picture, const HevcSps& sps);

}  // namespace hevc_pic

namespace hevc_frame {

// Spare picture buffers, reused by size.
class FramePool {
public:
    std::shared_ptr<HevcPicture> get(const HevcSps& sps);
    // Hands back a buffer nothing else holds any more.
    void give_back(std::shared_ptr<HevcPicture> picture);

private:
    std::vector<std::shared_ptr<HevcPicture>> spare_;
};

}  // namespace hevc_frame
}  // namespace slx::hevc
