#pragma once

// The motion of the picture being decoded and the reference pictures a slice
// predicts from.

#include <array>
#include <cstdint>

#include "hevc/decoder/picture.hpp"

namespace slx::hevc {

// The motion of one 4x4 block of the picture being decoded, and of one
// merge candidate. A list not in use has reference index -1 and vector 0.
// Sixteen bytes, so that a block's grid is filled with one store per entry.
struct alignas(16) HevcMotion {
    HevcMv mv[2];
    // The low 16 bits of the references' POCs (see short_poc).
    int16_t ref_poc[2] = {};
    int8_t ref_idx[2] = {-1, -1};
};
static_assert(sizeof(HevcMotion) == 16);

// A reference's POC as HevcMotion keeps it. The references of one picture
// lie less than 2^15 from its POC, so their low 16 bits still tell them
// apart; a stream breaking that only gets other deblocking strengths.
inline int16_t short_poc(int32_t poc) { return static_cast<int16_t>(static_cast<uint16_t>(poc)); }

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
