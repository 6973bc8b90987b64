#include <algorithm>

#include "h264/cabac/cabac.hpp"

namespace slx::h264 {

void CabacDecoder::init_engine(size_t start) {
    pos = start;
    value = 0;
    overread = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | next_byte();
    bits = 23;
    range = 510;
}

void CabacDecoder::init(int slice_qp, int column, size_t start) {
    const int qp = std::clamp(slice_qp, 0, 51);
    for (size_t i = 0; i < 1024; ++i) {
        const int m = cabac_tables::CABAC_INIT_MN[i][column][0], n = cabac_tables::CABAC_INIT_MN[i][column][1];
        const int pre = std::clamp(((m * qp) >> 4) + n, 1, 126);
        contexts[i] = static_cast<uint8_t>(pre <= 63 ? (63 - pre) * 2 : (pre - 64) * 2 + 1);
    }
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

H264Result<uint32_t> decode_exp_golomb_bypass(CabacDecoder& d, unsigned k) {
    uint32_t v = 0;
    while (d.decode_bypass()) {
        v += 1u << k;
        if (++k == 25) return fail_invalid("CABAC value out of range");
    }
    while (k > 0) v += static_cast<uint32_t>(d.decode_bypass()) << --k;
    return v;
}

}  // namespace cabac_syntax
}  // namespace slx::h264
