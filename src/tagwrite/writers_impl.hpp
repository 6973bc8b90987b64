#pragma once

// What the writers of each kind share, and their entry points behind tagwrite::write_tags.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tagwrite/tag_edit.hpp"

namespace slx::tagwrite {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;
using TagWriteStatus = std::expected<void, TagWriteError>;

inline ByteView view_of(std::string_view text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }

inline std::string_view text_of(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

inline void append(Bytes& out, ByteView bytes) {
    if (!bytes.empty()) out.insert(out.end(), bytes.begin(), bytes.end());
}
inline void append(Bytes& out, std::string_view text) { append(out, view_of(text)); }

// Whether `bytes` holds `magic` at `offset`.
inline bool has_at(ByteView bytes, size_t offset, std::string_view magic) {
    return offset <= bytes.size() && magic.size() <= bytes.size() - offset &&
           text_of(bytes.subspan(offset, magic.size())) == magic;
}

inline uint32_t read_be32(ByteView bytes, size_t offset) {
    return uint32_t{bytes[offset]} << 24 | uint32_t{bytes[offset + 1]} << 16 | uint32_t{bytes[offset + 2]} << 8 |
           bytes[offset + 3];
}

// An unsigned 32-bit decimal: optional "+", then digits only, no overflow.
std::optional<uint32_t> read_unsigned(std::string_view text);

// A `Set` that carries something to write: a non-empty text.
inline bool sets_text(const Edit<std::string>& edit) { return edit.is_set() && !edit.value.empty(); }

// A `Set` year that counts: above 0.
inline bool sets_year(const Edit<int32_t>& edit) { return edit.is_set() && edit.value > 0; }

// The number a pair edit leaves: kept, cleared or set.
inline uint32_t edited_number(const Edit<uint32_t>& edit, uint32_t old) {
    switch (edit.kind) {
        case EditKind::Unchanged: return old;
        case EditKind::Clear: return 0;
        case EditKind::Set: return edit.value;
    }
    return old;
}

// Whether a picture of this type goes when a new front cover is set: only
// "other" and "front cover"; back covers, booklets and photos stay.
inline bool replaced_by_new_cover(uint32_t picture_type) { return picture_type == 0 || picture_type == 3; }

// `name` is the file's path: tagless audio is known by it alone.
TagWriteResult write_id3(ByteView file, const TagEdit& edit, std::string_view name);
TagWriteResult write_flac(ByteView file, const TagEdit& edit);
TagWriteResult write_ogg(ByteView file, const TagEdit& edit);
TagWriteResult write_mp4(ByteView file, const TagEdit& edit);

}  // namespace slx::tagwrite
