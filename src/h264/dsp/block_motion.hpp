#pragma once

// The motion of a 4x4 block as the deblocking filter compares it, and the
// rule that gives bS 0 or 1 between two inter blocks without coefficients.

#include <cstddef>
#include <cstdint>

#include "h264/records.hpp"

namespace slx::h264::dsp {

// A list whose reference index is -1 or whose picture is unknown is unused:
// its id is no_picture and its vector 0, so that unused lists compare equal.
struct BlockMotion {
    int32_t ref[2] = {no_picture, no_picture};
    MotionField::Mv mv[2];
    bool operator==(const BlockMotion&) const = default;
};

// A motion field's arrays as plain pointers, for reading many blocks.
class MotionView {
public:
    explicit MotionView(const MotionField& f)
        : ref_idx_{f.ref_idx[0].data(), f.ref_idx[1].data()},
          ref_id_{f.ref_id[0].data(), f.ref_id[1].data()},
          mv_{f.mv[0].data(), f.mv[1].data()},
          width_mbs_(f.width_mbs) {}

    // The motion of 4x4 block (x4, y4) of the picture.
    BlockMotion at(size_t x4, size_t y4) const {
        BlockMotion b;
        const size_t block8 = (x4 / 2) + 2 * width_mbs_ * (y4 / 2);
        for (size_t l = 0; l < 2; ++l) {
            if (ref_idx_[l][block8] < 0 || ref_id_[l][block8] < 0) continue;
            b.ref[l] = ref_id_[l][block8];
            b.mv[l] = mv_[l][x4 + 4 * width_mbs_ * y4];
        }
        return b;
    }

private:
    const int8_t* ref_idx_[2];
    const int32_t* ref_id_[2];
    const MotionField::Mv* mv_[2];
    size_t width_mbs_;
};

inline BlockMotion block_motion(const MotionField& f, size_t x4, size_t y4) { return MotionView(f).at(x4, y4); }

// The rule for blocks whose motion is not the same.
uint8_t unequal_motion_strength(const BlockMotion& p, const BlockMotion& q);
// 1 when the blocks' reference pictures or vectors differ as the filter counts them, else 0.
inline uint8_t motion_strength(const BlockMotion& p, const BlockMotion& q) {
    return p == q ? 0 : unequal_motion_strength(p, q);
}

}  // namespace slx::h264::dsp
