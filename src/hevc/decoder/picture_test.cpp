#include "hevc/decoder/picture.hpp"

#include <gtest/gtest.h>

namespace slx::hevc {
namespace {

// The three planes of a 4K picture are one block starting on a huge page,
// each plane after the end of the one before.
TEST(HevcPicture, PlanesShareOneBlockOnHugePages) {
    HevcSps sps;
    sps.pic_width_in_luma_samples = 3840;
    sps.pic_height_in_luma_samples = 2160;
    hevc_frame::FramePool pool;
    const std::shared_ptr<HevcPicture> picture = pool.get(sps);
    HevcPlane& luma = picture->luma;
    HevcPlane& cb = picture->cb;
    HevcPlane& cr = picture->cr;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(luma.samples.data()) % (size_t{2} << 20), 0u);
    EXPECT_EQ(luma.samples.size(), size_t{3840} * 2160);
    EXPECT_EQ(cb.samples.size(), size_t{1920} * 1080);
    EXPECT_EQ(cr.samples.size(), size_t{1920} * 1080);
    EXPECT_GE(cb.samples.data(), luma.samples.data() + luma.samples.size());
    EXPECT_GE(cr.samples.data(), cb.samples.data() + cb.samples.size());
    // The last sample of each plane is its own (the sanitizer build checks).
    for (HevcPlane* plane : {&luma, &cb, &cr}) plane->samples.back() = 1;
}

}  // namespace
}  // namespace slx::hevc
