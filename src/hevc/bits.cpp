/*
 * Reads HEVC RBSP syntax elements from a HevcBitReader and checks the remaining bits before each
 * take. Exp-Golomb reads fail at 32 leading zeros, and unescape strips emulation-prevention bytes
 * into the caller's buffers.
 */
#include "hevc/bits.hpp"

#include "core/emulation_prevention.hpp"

namespace slx::hevc::hevc_bits {

MediaResult<uint32_t> read_bits(HevcBitReader& reader, unsigned n) {
    if (reader.bits_left() < n) return fail_eof();
    return reader.take(n);
}

MediaResult<bool> read_flag(HevcBitReader& reader) {
    if (reader.bits_left() < 1) return fail_eof();
    return reader.take(1) != 0;
}

MediaResult<uint32_t> read_ue(HevcBitReader& reader) {
    unsigned zeros = 0;
    for (;;) {
        if (reader.bits_left() < 1) return fail_eof();
        if (reader.take(1)) break;
        if (++zeros == 32) return fail_invalid("exp-golomb code too long");
    }
    if (reader.bits_left() < zeros) return fail_eof();
    // n leading zeros select the base 2^n - 1, and the next n bits are added to it; 00111 gives 3
    // + 3 = 6.
    const uint64_t value = ((uint64_t{1} << zeros) - 1) + reader.take(zeros);
    return static_cast<uint32_t>(value);
}

MediaResult<int32_t> read_se(HevcBitReader& reader) {
    HEVC_TRY(k, read_ue(reader));
    const int64_t half = (int64_t{k} + 1) / 2;
    // Odd codes map to positive values and even codes to negative ones: 1, 2, 3, 4 become 1, -1,
    // 2, -2.
    return static_cast<int32_t>((k & 1) ? half : -int64_t{k / 2});
}

MediaResult<void> skip_bits(HevcBitReader& reader, uint64_t n) {
    if (reader.bits_left() < n) return fail_eof();
    reader.skip(n);
    return {};
}

MediaResult<void> byte_alignment(HevcBitReader& reader) {
    HEVC_TRY(one, read_flag(reader));
    if (!one) return fail_invalid("byte_alignment starts with a zero bit");
    // The bits up to the boundary are skipped without checking their values; they all lie within
    // the byte of the bit just read.
    const uint64_t rest = (8 - reader.position() % 8) % 8;
    reader.skip(rest);
    return {};
}

void unescape(std::span<const uint8_t> nal, std::vector<uint8_t>& rbsp, std::vector<size_t>& removed) {
    rbsp.clear();
    removed.clear();
    emulation_prevention::remove(nal, rbsp, &removed);
}

}  // namespace slx::hevc::hevc_bits
