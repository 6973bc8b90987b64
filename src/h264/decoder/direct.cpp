/*
 * Defines the direct prediction entry point declared in the header.
 */
#include "h264/decoder/direct.hpp"

namespace slx::h264::direct {

void predict_direct(SliceContext&, uint8_t) {}

}  // namespace slx::h264::direct
