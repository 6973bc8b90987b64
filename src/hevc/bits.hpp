#pragma once

// Bit-level reading of HEVC NAL units: the RBSP reader and the removal of
// emulation-prevention bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/error.hpp"

namespace slx::hevc {

// Reads an RBSP most significant bit first; a read past the end fails with
// UnexpectedEof and leaves the position where it was.
class HevcBitReader {
public:
    explicit HevcBitReader(std::span<const uint8_t> data) : data_(data) {}

    uint64_t position() const { return position_; }
    uint64_t bits_left() const { return data_.size() * 8 - position_; }
    std::span<const uint8_t> data() const { return data_; }

    // u(n) for n of at most 32, without the bounds check.
    uint32_t take(unsigned n) {
        uint32_t value = 0;
        for (unsigned i = 0; i < n; ++i, ++position_)
            value = (value << 1) | ((data_[position_ >> 3] >> (7 - (position_ & 7))) & 1);
        return value;
    }
    void skip(uint64_t n) { position_ += n; }

private:
    std::span<const uint8_t> data_;
    uint64_t position_ = 0;
};

namespace hevc_bits {

MediaResult<uint32_t> read_bits(HevcBitReader& reader, unsigned n);
MediaResult<bool> read_flag(HevcBitReader& reader);
MediaResult<uint32_t> read_ue(HevcBitReader& reader);
MediaResult<int32_t> read_se(HevcBitReader& reader);
MediaResult<void> skip_bits(HevcBitReader& reader, uint64_t n);
MediaResult<void> byte_alignment(HevcBitReader& reader);

// Copies a NAL unit without its emulation-prevention bytes into rbsp and the
// positions of the dropped bytes (in nal) into removed; both are cleared first.
void unescape(std::span<const uint8_t> nal, std::vector<uint8_t>& rbsp, std::vector<size_t>& removed);

}  // namespace hevc_bits

// Early return of a failed read: `HEVC_TRY(value, hevc_bits::read_ue(r));`
#define HEVC_TRY(var, expr)                                          \
    auto var##_result = (expr);                                      \
    if (!var##_result) return std::unexpected(var##_result.error()); \
    auto var = *var##_result
#define HEVC_CHECK(expr)                                                                 \
    do {                                                                                 \
        if (auto checked_ = (expr); !checked_) return std::unexpected(checked_.error()); \
    } while (false)

}  // namespace slx::hevc
