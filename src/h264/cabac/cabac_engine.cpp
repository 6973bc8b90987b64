#include <algorithm>

#include "h264/cabac/cabac.hpp"
#include "h264/dsp/kernels.hpp"

namespace slx::h264 {

void CabacDecoder::init_engine(size_t start) {
    pos = start;
    value = 0;
    overread = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | next_byte();
    bits = 23;
    range = 510;
}

namespace {

// The (m, n) pairs of every table column as two rows of 1,024 values, as the
// kernel reads them: 16 contexts load with one read each.
struct SplitColumns {
    int8_t m[4][1024];
    int8_t n[4][1024];
};

const SplitColumns& split_columns() {
    static const SplitColumns split = [] {
        SplitColumns s{};
        for (size_t c = 0; c < 4; ++c)
            for (size_t i = 0; i < 1024; ++i) {
                s.m[c][i] = cabac_tables::cabac_init_mn[i][c][0];
                s.n[c][i] = cabac_tables::cabac_init_mn[i][c][1];
            }
        return s;
    }();
    return split;
}

}  // namespace

void CabacDecoder::init_contexts(uint8_t* contexts, int qp, int column) {
    const SplitColumns& split = split_columns();
    kernels().init_cabac_contexts(split.m[column], split.n[column], qp, contexts);
}

void CabacDecoder::init(int slice_qp, int column, size_t start) {
    init_contexts(contexts, std::clamp(slice_qp, 0, 51), column);
    // end_of_slice_flag: pStateIdx 63, valMPS 0.
    contexts[276] = 126;
    init_engine(start);
}

namespace cabac_syntax {

int decode_terminate(CabacDecoder& d) {
    d.refill();
    d.range -= 2;
    if (d.value >= uint64_t{d.range} << d.bits) return 1;
    if (d.range < 256) {
        d.range <<= 1;
        --d.bits;
    }
    return 0;
}

}  // namespace cabac_syntax
}  // namespace slx::h264
