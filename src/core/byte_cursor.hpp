/*
 * Reads fixed-width unsigned integers, skips and sub-spans from a span it does not own, advancing
 * one position. Every read checks its length against what remains before touching a byte, so pos_
 * never passes the end.
 */
#pragma once

// A bounds-checked reader over bytes already in memory. Reading past the end
// is an UnexpectedEof value and leaves the position unchanged.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/error.hpp"

namespace slx {

class ByteCursor {
public:
    explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t position() const { return pos_; }
    size_t remaining() const { return bytes_.size() - pos_; }
    bool empty() const { return pos_ == bytes_.size(); }
    std::span<const uint8_t> rest() const { return bytes_.subspan(pos_); }

    MediaResult<uint8_t> read_u8() { return read_be<uint8_t, 1>(); }
    MediaResult<uint16_t> read_u16() { return read_be<uint16_t, 2>(); }
    MediaResult<uint32_t> read_u24() { return read_be<uint32_t, 3>(); }
    MediaResult<uint32_t> read_u32() { return read_be<uint32_t, 4>(); }
    MediaResult<uint64_t> read_u64() { return read_be<uint64_t, 8>(); }

    MediaResult<uint16_t> read_u16_le() { return read_le<uint16_t, 2>(); }
    MediaResult<uint32_t> read_u24_le() { return read_le<uint32_t, 3>(); }
    MediaResult<uint32_t> read_u32_le() { return read_le<uint32_t, 4>(); }
    MediaResult<uint64_t> read_u64_le() { return read_le<uint64_t, 8>(); }

    MediaResult<void> skip(size_t n) {
        // Comparing with remaining() rather than adding n to pos_ keeps a huge n from wrapping.
        if (n > remaining()) return fail_eof();
        pos_ += n;
        return {};
    }

    // The view points into the cursor's bytes and lives only as long as they do.
    MediaResult<std::span<const uint8_t>> take(size_t n) {
        if (n > remaining()) return fail_eof();
        auto view = bytes_.subspan(pos_, n);
        pos_ += n;
        return view;
    }

private:
    template <class T, size_t N>
    MediaResult<T> read_be() {
        if (N > remaining()) return fail_eof();
        T v = 0;
        // Each byte is shifted in below the earlier ones: 03 04 05 gives 0x030405.
        for (size_t i = 0; i < N; ++i) v = static_cast<T>((v << 8) | bytes_[pos_ + i]);
        pos_ += N;
        return v;
    }

    template <class T, size_t N>
    MediaResult<T> read_le() {
        if (N > remaining()) return fail_eof();
        T v = 0;
        // Walks from the last byte back to the first, so 06 07 gives 0x0706.
        for (size_t i = N; i-- > 0;) v = static_cast<T>((v << 8) | bytes_[pos_ + i]);
        pos_ += N;
        return v;
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

}  // namespace slx
