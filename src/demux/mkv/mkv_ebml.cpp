/*
 * Decodes EBML in memory: vints with their marker bit stripped, element headers with the id's
 * marker bits kept, and the scalar payload types. read_children walks a payload once, failing on
 * the first bad or overlong child. The Children iterator then decodes the same headers again
 * through child_at, so iteration never fails and allocates nothing. A child of unknown size always
 * extends to the end of the payload.
 */
#include "demux/mkv/mkv_ebml.hpp"

#include <bit>
#include <string_view>

#include "core/utf8.hpp"

namespace slx::mkv {

namespace {

// Length of a vint or id from its first byte: leading zeros plus one.
unsigned coded_length(uint8_t first) { return static_cast<unsigned>(std::countl_zero(first)) + 1; }

// The byte range of the child at `offset`, after read_children accepted the payload.
struct ChildExtent {
    // `end` is one past the child's payload, which is where the next child starts.
    ElementHeader header;
    size_t payload_start = 0;
    size_t end = 0;
};

MediaResult<ChildExtent> child_at(std::span<const uint8_t> payload, size_t offset) {
    auto header = read_element_header(payload.subspan(offset));
    if (!header) return std::unexpected(std::move(header.error()));
    const size_t start = offset + header->header_len;
    if (!header->size_known) return ChildExtent{*header, start, payload.size()};
    // start is at most payload.size(), because read_vint refuses a size that runs past the bytes,
    // so the subtraction cannot wrap.
    if (header->size > payload.size() - start) return fail_eof();
    return ChildExtent{*header, start, start + static_cast<size_t>(header->size)};
}

}  // namespace

MediaResult<VintValue> read_vint(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return fail_eof();
    // A zero first byte has no marker bit within 8 bytes, which would mean a length of 9 or more.
    if (bytes[0] == 0) return fail_invalid("bad EBML variable-length integer");
    const unsigned len = coded_length(bytes[0]);
    if (len > bytes.size()) return fail_eof();
    // The mask drops the marker bit. For 0x40 0x02, len is 2, 0x40 & 0x3F is 0 and the value is 2.
    uint64_t value = bytes[0] & (0xFFu >> len);
    for (unsigned i = 1; i < len; ++i) value = (value << 8) | bytes[i];
    // When all 7 * len value bits are set, the size is unknown; for len 2 that is 0x3FFF.
    const uint64_t all_set = (uint64_t{1} << (7 * len)) - 1;
    return VintValue{value, value != all_set, static_cast<uint8_t>(len)};
}

MediaResult<ElementHeader> read_element_header(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return fail_eof();
    // A first byte below 0x10 would mean an id longer than 4 bytes, which does not fit uint32_t.
    if (bytes[0] < 0x10) return fail_invalid("bad EBML element id");
    const unsigned id_len = coded_length(bytes[0]);
    // At least one byte of the size vint must follow the id.
    if (bytes.size() < id_len + 1) return fail_eof();
    uint32_t id = 0;
    for (unsigned i = 0; i < id_len; ++i) id = (id << 8) | bytes[i];
    auto size = read_vint(bytes.subspan(id_len));
    if (!size) return std::unexpected(std::move(size.error()));
    return ElementHeader{id, size->value, size->known, static_cast<uint8_t>(id_len + size->len)};
}

Children::iterator::iterator(std::span<const uint8_t> payload, size_t offset) : payload_(payload), offset_(offset) {
    decode();
}

void Children::iterator::decode() {
    // The end position leaves child_ as it was; equality compares only offsets.
    if (offset_ >= payload_.size()) return;
    // read_children checked every child, so this cannot fail.
    const auto extent = child_at(payload_, offset_);
    child_ = {extent->header.id, payload_.subspan(extent->payload_start, extent->end - extent->payload_start)};
    next_ = extent->end;
}

Children::iterator& Children::iterator::operator++() {
    offset_ = next_;
    decode();
    return *this;
}

MediaResult<Children> read_children(std::span<const uint8_t> payload) {
    size_t offset = 0;
    while (offset < payload.size()) {
        auto extent = child_at(payload, offset);
        if (!extent) return std::unexpected(std::move(extent.error()));
        offset = extent->end;
    }
    return Children(payload);
}

uint64_t read_uint(std::span<const uint8_t> payload) {
    uint64_t v = 0;
    // Bytes past the eighth are ignored; an empty payload gives 0.
    for (const uint8_t b : payload.first(std::min<size_t>(payload.size(), 8))) v = (v << 8) | b;
    return v;
}

int64_t read_sint(std::span<const uint8_t> payload) {
    const size_t n = std::min<size_t>(payload.size(), 8);
    if (n == 0) return 0;
    // Starting from all ones sign-extends: {0xFF, 0xFE} gives -2.
    uint64_t v = (payload[0] & 0x80) ? ~uint64_t{0} : 0;
    for (const uint8_t b : payload.first(n)) v = (v << 8) | b;
    return static_cast<int64_t>(v);
}

double read_float(std::span<const uint8_t> payload) {
    if (payload.size() == 8) return std::bit_cast<double>(read_uint(payload));
    if (payload.size() == 4)
        return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(read_uint(payload))));
    return 0.0;
}

std::string read_text(std::span<const uint8_t> payload) {
    return utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

std::string trim_trailing_nuls(std::string text) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

}  // namespace slx::mkv
