/*
 * Turns each context's initValue into its starting state at a slice QP, with the table picked by
 * slice type and cabac_init_flag; the per-value loop runs through the kernel table's init_contexts
 * entry.
 */
#include <algorithm>

#include "hevc/cabac/engine.hpp"
#include "hevc/cabac/init_kernels.hpp"
#include "hevc/decoder/kernels.hpp"

namespace slx::hevc {

void init_contexts_scalar(uint8_t* contexts, const uint8_t* init_values, unsigned count, int qp) {
    for (unsigned i = 0; i < count; ++i) {
        const int v = init_values[i];
        const int m = (v >> 4) * 5 - 45;
        const int n = ((v & 15) << 3) - 16;
        const int pre = std::clamp(((m * qp) >> 4) + n, 1, 126);
        // initValue 154 gives m 0, n 64 and pre 64, so pStateIdx 0 with valMps 1, stored as 1.
        contexts[i] = static_cast<uint8_t>(pre <= 63 ? (63 - pre) << 1 : ((pre - 64) << 1) | 1);
    }
}

namespace hevc_cabac {

void init_contexts(CabacContexts& contexts, uint8_t slice_type, bool cabac_init_flag, int32_t slice_qp_y) {
    const int init_type = slice_type == 2 ? 0 : slice_type == 1 ? (cabac_init_flag ? 2 : 1) : (cabac_init_flag ? 1 : 2);
    const int qp = std::clamp(slice_qp_y, 0, 51);
    hevc_kernels().init_contexts(contexts.data(), tables::init_values[init_type].data(), context_count, qp);
}

}  // namespace hevc_cabac
}  // namespace slx::hevc
