// The CABAC context initialisation, one context at a time.

#include <algorithm>

#include "h264/dsp/kernels_impl.hpp"

namespace slx::h264::dsp {

void init_cabac_contexts_scalar(const int8_t* ms, const int8_t* ns, int qp, uint8_t* contexts) {
    for (size_t i = 0; i < 1024; ++i) {
        const int m = ms[i], n = ns[i];
        const int pre = std::clamp(((m * qp) >> 4) + n, 1, 126);
        contexts[i] = static_cast<uint8_t>(pre <= 63 ? (63 - pre) * 2 : (pre - 64) * 2 + 1);
    }
}

}  // namespace slx::h264::dsp
