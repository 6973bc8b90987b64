#pragma once

// Pictures for tests of the HEVC decoder's block and prediction steps.

#include <algorithm>
#include <memory>

#include "hevc/decoder/picture.hpp"

namespace slx::test {

// A picture made as the decoder makes one, its samples 0 and its motion grid
// sized and without motion, so that a test sets only what it reads.
inline std::shared_ptr<hevc::HevcPicture> zeroed_hevc_picture(const hevc::HevcSps& sps) {
    std::shared_ptr<hevc::HevcPicture> picture = hevc::hevc_pic::alloc_frame_for_overwrite(sps);
    for (hevc::HevcPlane* plane : {&picture->luma, &picture->cb, &picture->cr}) std::ranges::fill(plane->samples, 0);
    picture->motion.assign(picture->motion_stride * ((picture->luma.height + 15) / 16), hevc::HevcColMotion{});
    return picture;
}

}  // namespace slx::test
