#pragma once

// A libva status as a result: 0 is success, anything else InvalidData
// "VA-API {operation} failed: {libva's words}". Callers put their own message
// in its place before it leaves the decoder.

#include "core/error.hpp"
#include "vaapi/entry_points.hpp"

namespace slx::vaapi {

MediaResult<void> check_status(const VaEntryPoints& va, const char* operation, VAStatus status);

}  // namespace slx::vaapi
