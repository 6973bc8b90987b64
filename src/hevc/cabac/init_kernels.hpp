#pragma once

// The forms of the kernel table's context initialisation entry.

#include <cstdint>

namespace slx::hevc {

void init_contexts_scalar(uint8_t* contexts, const uint8_t* init_values, unsigned count, int qp);

#ifdef __SSE2__
void init_contexts_sse2(uint8_t* contexts, const uint8_t* init_values, unsigned count, int qp);
#endif

}  // namespace slx::hevc
