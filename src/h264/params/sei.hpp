#pragma once

// The one SEI message the decoder reads: the recovery point, where a stream
// entered without an IDR picture starts to give correct pictures.

#include <cstdint>
#include <optional>
#include <span>

namespace slx::h264::h264_params {

// recovery_frame_cnt of the first recovery point message in an SEI RBSP, or
// none when the unit holds none (or is too damaged to tell).
std::optional<uint32_t> recovery_frame_cnt(std::span<const uint8_t> rbsp);

}  // namespace slx::h264::h264_params
