/*
 * Implements the RBSP bit reader. The constructor finds the stop bit, and peek_64 fetches the 64
 * bits at any bit position with zeros past the end. read_bits, read_flag, read_ue and read_se all
 * read through that peek. Each returns eof or invalid before moving position, so a failed read
 * leaves the reader where it was.
 */
#include "h264/rbsp.hpp"

#include <bit>
#include <cstring>

#include "core/emulation_prevention.hpp"

namespace slx::h264 {

RbspReader::RbspReader(std::span<const uint8_t> bytes, size_t start_bit)
    : data(bytes.data()), length(bytes.size()), position(start_bit), stop(rbsp::stop_bit(bytes)) {}

namespace rbsp {

void extract(std::span<const uint8_t> payload, std::vector<uint8_t>& out) {
    emulation_prevention::remove(payload, out);
}

size_t stop_bit(std::span<const uint8_t> data) {
    for (size_t j = data.size(); j-- > 0;) {
        // Scans back to the last non-zero byte; its trailing zero count turns the byte index into
        // a bit index counted from the top. For {0x10, 0x00}, ctz(0x10) is 4, giving 0 + 7 - 4 =
        // 3.
        if (data[j] != 0) return 8 * j + 7 - static_cast<size_t>(__builtin_ctz(data[j]));
    }
    return 0;
}

uint64_t peek_64(const uint8_t* data, size_t length, size_t bit) {
    const size_t byte = bit >> 3;
    uint64_t v = 0;
    if (byte + 8 <= length) {
        std::memcpy(&v, data + byte, 8);
        // Byte-swapping on little-endian hosts puts the first byte in the top bits, as the slow
        // path below does.
        if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    } else {
        for (size_t i = 0; i < 8; ++i) v = (v << 8) | (byte + i < length ? data[byte + i] : 0);
    }
    const unsigned shift = bit & 7;
    if (shift == 0) return v;
    const uint64_t next = byte + 8 < length ? data[byte + 8] : 0;
    // The ninth byte supplies the low bits that the shift pulls in.
    return (v << shift) | (next >> (8 - shift));
}

H264Result<uint32_t> read_bits(RbspReader& r, unsigned n) {
    // Returning early also keeps the shift below under 32.
    if (n == 0) return 0u;
    if (r.position + n > r.bit_length()) return fail_eof();
    const uint32_t v = peek_bits(r) >> (32 - n);
    r.position += n;
    return v;
}

H264Result<bool> read_flag(RbspReader& r) {
    auto v = read_bits(r, 1);
    if (!v) return fail(v.error());
    return *v != 0;
}

H264Result<uint32_t> read_ue(RbspReader& r) {
    const uint32_t peek = peek_bits(r);
    unsigned zeros;
    // A 1 within the first 16 bits lets clz count the zeros directly. Otherwise the bits are
    // walked one by one so that the end of the data and the 32-zero cap are checked.
    if (peek >= (1u << 16)) {
        zeros = static_cast<unsigned>(__builtin_clz(peek));
    } else {
        zeros = 0;
        for (;;) {
            if (r.position + zeros >= r.bit_length()) return fail_eof();
            const uint64_t bits = peek_64(r.data, r.length, r.position + zeros);
            if (bits >> 63) break;
            if (++zeros == 32) return fail_invalid("exp-golomb code too long");
        }
    }
    if (r.position + 2 * zeros + 1 > r.bit_length()) return fail_eof();
    // zeros 0 is kept apart because shifting by 64 is undefined. For "00100", zeros is 2 and code
    // is 0, giving 4 - 1 + 0 = 3.
    const uint64_t code = zeros == 0 ? 0 : peek_64(r.data, r.length, r.position + zeros + 1) >> (64 - zeros);
    r.position += 2 * zeros + 1;
    return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + code);
}

H264Result<int32_t> read_se(RbspReader& r) {
    auto k = read_ue(r);
    if (!k) return fail(k.error());
    // Odd codes map to positive values and even codes to negative ones: k 3 gives 2, k 4 gives -2.
    const int64_t half = (static_cast<int64_t>(*k) + 1) / 2;
    return static_cast<int32_t>((*k & 1) ? half : -half);
}

}  // namespace rbsp
}  // namespace slx::h264
