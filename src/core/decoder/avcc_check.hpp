#pragma once

#include "core/error.hpp"
#include "core/media_types.hpp"

namespace slx::decoder {

// Refuses an H.264 High-profile track whose avcC record declares luma samples
// deeper than 8 bits, before a software decoder is made for it. Every other
// track, and every record too short to tell, passes.
MediaResult<void> check_avcc_bit_depth(const TrackInfo& track);

}  // namespace slx::decoder
