#pragma once

// The motion of the picture being decoded and the reference pictures a slice
// predicts from.

#include <array>
#include <cstdint>

#include "hevc/decoder/picture.hpp"

namespace slx::hevc {

// The motion of one 4x4 block of the picture being decoded, and of one
// merge candidate. A list not in use has reference index -1 and vector 0.
struct HevcMotion {
    HevcMv mv[2];
    int32_t ref_poc[2] = {};
    int8_t ref_idx[2] = {-1, -1};
};

struct HevcRefEntry {
    const HevcPicture* picture = nullptr;
    int32_t poc = 0;
    bool long_term = false;
};

// RefPicList0 and RefPicList1 of a slice with what prediction reads of
// their pictures.
struct SliceRefs {
    std::array<std::array<HevcRefEntry, 16>, 2> list{};
    std::array<uint8_t, 2> count{};
    const HevcPicture* collocated = nullptr;
    int32_t poc = 0;
    // No picture of either list follows the current one in output order.
    bool no_backward_pred = false;
};

}  // namespace slx::hevc
