#pragma once

// The byte encoding every library file shares: a 4-byte magic and a version,
// then little-endian integers, f32 bits as u32, strings as a u16 length and
// UTF-8, and u32 counts checked against the bytes left. Failures are short
// fixed texts.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_append.hpp"
#include "core/byte_cursor.hpp"

// Reads into `field` or leaves the enclosing function with the error.
#define SLX_READ(field, reader)                              \
    do {                                                     \
        auto value_ = (reader);                              \
        if (!value_) return std::unexpected(value_.error()); \
        field = std::move(*value_);                          \
    } while (0)

namespace slx::persist {

using Error = std::string_view;
template <class T>
using Result = std::expected<T, Error>;

inline constexpr Error truncated = "truncated";
inline constexpr Error not_utf8 = "not utf-8";
inline constexpr Error count_too_large = "count too large";

// A string is cut to at most this many bytes when written.
inline constexpr size_t max_str_bytes = 65535;

Result<uint8_t> read_u8(ByteCursor& cursor);
Result<uint16_t> read_u16(ByteCursor& cursor);
Result<uint32_t> read_u32(ByteCursor& cursor);
Result<uint64_t> read_u64(ByteCursor& cursor);
Result<std::string> read_str(ByteCursor& cursor);
Result<std::span<const uint8_t>> read_bytes(ByteCursor& cursor, size_t n);
// A u32 count, refused when count × min_record_bytes exceeds the bytes left.
Result<uint32_t> read_count(ByteCursor& cursor, uint64_t min_record_bytes);

// Checks the file header and answers its version: "truncated" before the
// magic or the version, `refusal` for another magic or a version outside
// first..last.
Result<uint8_t> read_header(ByteCursor& cursor, std::string_view magic, Error refusal, uint8_t first, uint8_t last);

inline void write_u8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
inline void write_u16(std::vector<uint8_t>& out, uint16_t v) { append_le(out, v, 2); }
inline void write_u32(std::vector<uint8_t>& out, uint32_t v) { append_le(out, v, 4); }
inline void write_u64(std::vector<uint8_t>& out, uint64_t v) { append_le(out, v, 8); }
// The u16 length and the bytes, cut at a character boundary to 65535 bytes.
void write_str(std::vector<uint8_t>& out, std::string_view text);
void write_header(std::vector<uint8_t>& out, std::string_view magic, uint8_t version);

}  // namespace slx::persist
