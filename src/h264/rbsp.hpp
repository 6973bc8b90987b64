#pragma once

// Raw byte sequence payloads: emulation-prevention removal and the bit reader
// with the u(n), ue(v) and se(v) descriptors.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "h264/error.hpp"

namespace slx::h264 {

// Reads an RBSP most significant bit first. Bits past the end peek as 0 but
// no descriptor consumes them.
struct RbspReader {
    const uint8_t* data = nullptr;
    size_t length = 0;
    size_t position = 0;  // next bit
    size_t stop = 0;      // bit position of the rbsp_stop_one_bit; 0 when no bit is 1

    RbspReader() = default;
    RbspReader(std::span<const uint8_t> bytes, size_t start_bit);

    size_t bit_length() const { return length * 8; }
    // more_rbsp_data()
    bool more_data() const { return position < stop; }
};

namespace rbsp {

// Appends the RBSP of a NAL unit payload (header byte excluded) to out.
void extract(std::span<const uint8_t> payload, std::vector<uint8_t>& out);
// Bit position of the last 1 bit of the data; 0 when there is none.
size_t stop_bit(std::span<const uint8_t> data);

// The 64 bits at `bit` (zeros past the end).
uint64_t peek_64(const uint8_t* data, size_t length, size_t bit);
// The 32 bits at the reader's position.
inline uint32_t peek_bits(const RbspReader& r) {
    return static_cast<uint32_t>(peek_64(r.data, r.length, r.position) >> 32);
}

// u(n), 0 <= n <= 32.
H264Result<uint32_t> read_bits(RbspReader& r, unsigned n);
H264Result<bool> read_flag(RbspReader& r);
H264Result<uint32_t> read_ue(RbspReader& r);
H264Result<int32_t> read_se(RbspReader& r);

}  // namespace rbsp
}  // namespace slx::h264
