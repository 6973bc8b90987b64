#include "hevc/decoder/picture.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "hevc/decoder/kernels.hpp"

namespace slx::hevc {
namespace {

// Copies rows [top, end) of a window of a plane into packed rows of one or
// two bytes per sample at dst; rows as wide as the plane are one run.
void copy_rows(const HevcPlane& plane, size_t left, size_t top, size_t end, size_t width, bool wide, uint8_t* dst) {
    const size_t bytes = wide ? 2 : 1;
    size_t run = width, runs = end - top;
    if (width == plane.stride) {
        run = width * runs;
        runs = runs ? 1 : 0;
    }
    for (size_t r = 0; r < runs; ++r) {
        const uint16_t* src = plane.row(top + r) + left;
        // Samples are held little-endian in the frame, as they are here.
        if (wide && std::endian::native == std::endian::little) {
            std::memcpy(dst, src, run * 2);
        } else if (wide) {
            for (size_t x = 0; x < run; ++x) {
                dst[2 * x] = static_cast<uint8_t>(src[x]);
                dst[2 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
            }
        } else {
            hevc_kernels().narrow_row(dst, src, run);
        }
        dst += run * bytes;
    }
}

// The rows of a window [first, first + count) that fall in [top, end),
// copied into the window's plane at dst.
void copy_window_rows(const HevcPlane& plane, size_t left, size_t first, size_t count, size_t width, size_t top,
                      size_t end, bool wide, uint8_t* dst) {
    const size_t from = std::max(top, first);
    const size_t to = std::min(end, first + count);
    if (from >= to) return;
    copy_rows(plane, left, from, to, width, wide, dst + (from - first) * width * (wide ? 2 : 1));
}

// Planes start on a cache line of their own.
size_t plane_bytes(size_t width, size_t height) { return (width * height * sizeof(uint16_t) + 63) & ~size_t{63}; }

}  // namespace

namespace hevc_pic {

std::shared_ptr<HevcPicture> alloc_frame_for_overwrite(const HevcSps& sps) {
    const size_t width = sps.pic_width_in_luma_samples;
    const size_t height = sps.pic_height_in_luma_samples;
    const size_t luma_bytes = plane_bytes(width, height);
    const size_t chroma_bytes = plane_bytes(width / 2, height / 2);
    SampleBlock block = new_sample_block(luma_bytes + 2 * chroma_bytes);
    if (!block) return nullptr;
    auto picture = std::make_shared<HevcPicture>();
    picture->block = std::move(block);
    uint8_t* next = picture->block.get();
    for (HevcPlane* plane : {&picture->luma, &picture->cb, &picture->cr}) {
        const bool luma = plane == &picture->luma;
        plane->width = plane->stride = luma ? width : width / 2;
        plane->height = luma ? height : height / 2;
        plane->samples = {reinterpret_cast<uint16_t*>(next), plane->width * plane->height};
        next += luma ? luma_bytes : chroma_bytes;
    }
    picture->motion_stride = (width + 15) / 16;
    return picture;
}

MediaError memory_refusal(const HevcSps& sps) {
    return picture_memory_refusal(sps.pic_width_in_luma_samples, sps.pic_height_in_luma_samples);
}

ColorMatrix matrix_of(uint8_t matrix_coeffs) {
    switch (matrix_coeffs) {
        case 5:
        case 6: return ColorMatrix::Bt601;
        case 9:
        case 10: return ColorMatrix::Bt2020;
        default: return ColorMatrix::Bt709;
    }
}

OutputFormat output_format(const HevcSps& sps) {
    OutputFormat format;
    format.width = sps.pic_width_in_luma_samples - sps.conf_win_left_offset - sps.conf_win_right_offset;
    format.height = sps.pic_height_in_luma_samples - sps.conf_win_top_offset - sps.conf_win_bottom_offset;
    format.left = sps.conf_win_left_offset;
    format.top = sps.conf_win_top_offset;
    format.bit_depth = sps.bit_depth_luma;
    format.video_signal = sps.video_signal;
    return format;
}

FrameTarget frame_target(size_t luma_width, size_t luma_height, const OutputFormat& format, SamplePool& blocks) {
    FrameTarget target;
    // The window stays inside the planes even for a format of another size.
    target.left = std::min<size_t>(format.left, luma_width) & ~size_t{1};
    target.top = std::min<size_t>(format.top, luma_height) & ~size_t{1};
    target.width = std::min<size_t>(format.width, luma_width - target.left) & ~size_t{1};
    target.height = std::min<size_t>(format.height, luma_height - target.top) & ~size_t{1};
    target.wide = format.bit_depth > 8;
    // The three planes share one block, written whole and so never zeroed.
    target.block = blocks.take_for_overwrite(target.luma_bytes() + 2 * target.chroma_bytes());
    return target;
}

void write_frame_rows(const HevcPicture& picture, size_t top, size_t end, const FrameTarget& target) {
    uint8_t* const luma = target.block.get();
    copy_window_rows(picture.luma, target.left, target.top, target.height, target.width, top, end, target.wide, luma);
    uint8_t* chroma = luma + target.luma_bytes();
    for (const HevcPlane* plane : {&picture.cb, &picture.cr}) {
        copy_window_rows(*plane, target.left / 2, target.top / 2, target.height / 2, target.width / 2, top / 2, end / 2,
                         target.wide, chroma);
        chroma += target.chroma_bytes();
    }
}

VideoFrame frame_of(const FrameTarget& target, const OutputFormat& format) {
    VideoFrame frame;
    const size_t luma_bytes = target.luma_bytes();
    const size_t chroma_bytes = target.chroma_bytes();
    uint8_t* const first = target.block.get();
    frame.planes[0] = PlaneBytes::shared(target.block, first, luma_bytes);
    frame.planes[1] = PlaneBytes::shared(target.block, first + luma_bytes, chroma_bytes);
    frame.planes[2] = PlaneBytes::shared(target.block, first + luma_bytes + chroma_bytes, chroma_bytes);
    const size_t bytes = target.bytes_per_sample();
    frame.strides = {target.width * bytes, target.width / 2 * bytes, target.width / 2 * bytes};
    frame.width = static_cast<uint32_t>(target.width);
    frame.height = static_cast<uint32_t>(target.height);
    frame.format = target.wide ? PixelFormat::Yuv420p10 : PixelFormat::Yuv420p8;
    frame.full_range = format.video_signal.video_full_range_flag;
    frame.matrix = hevc_pic::matrix_of(format.video_signal.matrix_coeffs);
    frame.transfer = transfer_curve(format.video_signal.transfer_characteristics);
    return frame;
}

}  // namespace hevc_pic

namespace hevc_frame {

std::shared_ptr<HevcPicture> FramePool::get(const HevcSps& sps) {
    for (size_t i = 0; i < spare_.size(); ++i) {
        HevcPicture& spare = *spare_[i];
        if (spare.luma.width != sps.pic_width_in_luma_samples || spare.luma.height != sps.pic_height_in_luma_samples)
            continue;
        std::shared_ptr<HevcPicture> picture = std::move(spare_[i]);
        spare_[i] = std::move(spare_.back());
        spare_.pop_back();
        // Left as it was: decoding the picture clears its motion grid and
        // zeroes whatever no slice covers.
        return picture;
    }
    // Nothing is read before decoding writes it, as with a spare buffer.
    return hevc_pic::alloc_frame_for_overwrite(sps);
}

void FramePool::give_back(std::shared_ptr<HevcPicture> picture) {
    constexpr size_t max_spare = 4;
    if (picture && picture.use_count() == 1 && spare_.size() < max_spare) spare_.push_back(std::move(picture));
}

}  // namespace hevc_frame
}  // namespace slx::hevc
