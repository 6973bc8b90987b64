/*
 * Reads and writes the shared encoding. Each reader pulls from a ByteCursor and adds its own check
 * on top of the primitive reads, so a failure returns one short error text and the caller stops.
 * Writers append to a byte vector and cannot fail. write_str repairs invalid UTF-8 and cuts long
 * text before writing its u16 length.
 */
#include "library/persist/encoding.hpp"

#include "core/utf8.hpp"

namespace slx::persist {
namespace {

// Any cursor failure becomes "truncated", whatever the cursor reported.
template <class T>
Result<T> from(MediaResult<T> value) {
    if (!value) return std::unexpected(truncated);
    return *value;
}

}  // namespace

Result<uint8_t> read_u8(ByteCursor& cursor) { return from(cursor.read_u8()); }
Result<uint16_t> read_u16(ByteCursor& cursor) { return from(cursor.read_u16_le()); }
Result<uint32_t> read_u32(ByteCursor& cursor) { return from(cursor.read_u32_le()); }
Result<uint64_t> read_u64(ByteCursor& cursor) { return from(cursor.read_u64_le()); }

Result<std::span<const uint8_t>> read_bytes(ByteCursor& cursor, size_t n) { return from(cursor.take(n)); }

Result<std::string> read_str(ByteCursor& cursor) {
    const auto length = read_u16(cursor);
    if (!length) return std::unexpected(length.error());
    // The u16 length caps a read string at 65535 bytes. They are copied into text before the UTF-8
    // check.
    const auto bytes = read_bytes(cursor, *length);
    if (!bytes) return std::unexpected(bytes.error());
    std::string text(bytes->begin(), bytes->end());
    if (!utf8::is_valid(text)) return std::unexpected(not_utf8);
    return text;
}

Result<uint32_t> read_count(ByteCursor& cursor, uint64_t min_record_bytes) {
    const auto count = read_u32(cursor);
    if (!count) return count;
    // Multiplied in 64 bits so the product cannot wrap: a count of 3 with a 40-byte floor needs at
    // least 120 bytes left. This only rejects counts that could not fit; each record is still read
    // and checked.
    if (uint64_t{*count} * min_record_bytes > cursor.remaining()) return std::unexpected(count_too_large);
    return count;
}

Result<uint8_t> read_header(ByteCursor& cursor, std::string_view magic, Error refusal, uint8_t first, uint8_t last) {
    const auto found = cursor.take(magic.size());
    if (!found) return std::unexpected(truncated);
    // The take succeeded, so found holds exactly magic.size() bytes.
    if (!std::equal(magic.begin(), magic.end(), found->begin())) return std::unexpected(refusal);
    const auto version = read_u8(cursor);
    if (!version) return version;
    if (*version < first || *version > last) return std::unexpected(refusal);
    return version;
}

void write_str(std::vector<uint8_t>& out, std::string_view text) {
    // A string that is not UTF-8 would make the whole file unreadable.
    std::string repaired;
    // repaired owns the fixed text that text then views, so it stays alive until the append.
    if (!utf8::is_valid(text)) text = repaired = utf8::decode_lossy(text);
    const std::string_view kept = utf8::truncate(text, max_str_bytes);
    write_u16(out, static_cast<uint16_t>(kept.size()));
    out.insert(out.end(), kept.begin(), kept.end());
}

void write_header(std::vector<uint8_t>& out, std::string_view magic, uint8_t version) {
    out.insert(out.end(), magic.begin(), magic.end());
    out.push_back(version);
}

}  // namespace slx::persist
