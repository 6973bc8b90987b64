#pragma once

// Picture buffers of 16-bit samples, the pool they come from and their
// conversion into output frames.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/media_types.hpp"
#include "core/picture/sample_block.hpp"
#include "core/picture/sample_pool.hpp"
#include "hevc/params/sps.hpp"

namespace slx::hevc {

// An allocator whose containers leave new elements uninitialised where no
// value is given: decoding writes every sample of a picture before anything
// reads it, so zeroing a new plane would only add a pass over its memory.
template <class T>
struct OverwriteAllocator : std::allocator<T> {
    using value_type = T;
    OverwriteAllocator() = default;
    template <class U>
    OverwriteAllocator(const OverwriteAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A plane of a picture: its samples lie in the block the picture owns.
struct HevcPlane {
    std::span<uint16_t> samples;
    size_t stride = 0;
    size_t width = 0;
    size_t height = 0;

    uint16_t* row(size_t y) { return samples.data() + y * stride; }
    const uint16_t* row(size_t y) const { return samples.data() + y * stride; }
};

// A motion vector in quarter luma samples.
struct HevcMv {
    int16_t x = 0;
    int16_t y = 0;

    friend bool operator==(const HevcMv&, const HevcMv&) = default;
};

namespace col_flag {
inline constexpr uint8_t pred_l0 = 1;
inline constexpr uint8_t pred_l1 = 2;
inline constexpr uint8_t long_term_l0 = 4;
inline constexpr uint8_t long_term_l1 = 8;
}  // namespace col_flag

// The motion of one 4x4 block kept with a decoded picture, read when the
// picture is the collocated picture of a later one. Flags 0: no motion.
struct HevcColMotion {
    HevcMv mv[2];
    int32_t ref_poc[2] = {};
    uint8_t flags = 0;
};

struct HevcPicture {
    // The three planes share one block, so that a picture is one run of
    // huge pages.
    SampleBlock block;
    HevcPlane luma;
    HevcPlane cb;
    HevcPlane cr;
    // One entry per 16x16 area, the motion of its top-left 4x4 block: the
    // only motion a later picture reads of its collocated picture.
    std::vector<HevcColMotion> motion;
    size_t motion_stride = 0;
    int32_t poc = 0;

    // The entry of the area holding luma sample (x, y); none past the grid.
    const HevcColMotion* col_motion_at(uint32_t x, uint32_t y) const {
        const size_t index = size_t{y >> 4} * motion_stride + (x >> 4);
        return (x >> 4) < motion_stride && index < motion.size() ? &motion[index] : nullptr;
    }

    HevcPlane& plane(int c_idx) { return c_idx == 0 ? luma : c_idx == 1 ? cb : cr; }
    const HevcPlane& plane(int c_idx) const { return c_idx == 0 ? luma : c_idx == 1 ? cb : cr; }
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

// The output frame of a picture while decoding writes it a band of rows at
// a time: the window of the planes it shows and the block its three planes
// share.
struct FrameTarget {
    std::shared_ptr<uint8_t[]> block;
    size_t left = 0;
    size_t top = 0;
    size_t width = 0;
    size_t height = 0;
    bool wide = false;

    size_t bytes_per_sample() const { return wide ? 2 : 1; }
    size_t luma_bytes() const { return width * height * bytes_per_sample(); }
    size_t chroma_bytes() const { return width / 2 * (height / 2) * bytes_per_sample(); }
};

namespace hevc_pic {

// A picture whose samples are left as the allocator gives them and whose
// motion grid is left empty, for a picture that decoding writes whole; none
// when there is no memory for its samples.
std::shared_ptr<HevcPicture> alloc_frame_for_overwrite(const HevcSps& sps);
OutputFormat output_format(const HevcSps& sps);
// The refusal of a picture of the SPS's size whose memory cannot be had.
MediaError memory_refusal(const HevcSps& sps);
// The colour matrix of a matrix_coeffs code: BT.601, BT.2020 or else BT.709.
ColorMatrix matrix_of(uint8_t matrix_coeffs);
// The frame of a picture of the given size, its block taken from `blocks`
// and not yet written; the block is empty when there is no memory for it.
FrameTarget frame_target(size_t luma_width, size_t luma_height, const OutputFormat& format, SamplePool& blocks);
// Writes the window's part of luma rows [top, end) and of the chroma rows
// beside them, once they hold their final samples.
void write_frame_rows(const HevcPicture& picture, size_t top, size_t end, const FrameTarget& target);
// The frame whose rows have all been written.
VideoFrame frame_of(const FrameTarget& target, const OutputFormat& format);

}  // namespace hevc_pic

namespace hevc_frame {

// Spare picture buffers, reused by size.
class FramePool {
public:
    // None when no spare buffer fits and there is no memory for a new one.
    std::shared_ptr<HevcPicture> get(const HevcSps& sps);
    // Hands back a buffer nothing else holds any more.
    void give_back(std::shared_ptr<HevcPicture> picture);

private:
    std::vector<std::shared_ptr<HevcPicture>> spare_;
};

}  // namespace hevc_frame
}  // namespace slx::hevc
