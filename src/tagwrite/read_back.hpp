#pragma once

// An edit made as the tag editor makes it: the tags written into a copy of
// the file, and the copy read back against the original before anything
// reaches the disk. The copy must hold the same tracks and packets, keep the
// length the library knows, and read with every field the edit leaves as
// before and every field it names as edited.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/tags.hpp"
#include "tagwrite/tag_edit.hpp"

namespace slx::tagwrite {

// Why a copy that does not open as the same media is not written.
inline constexpr std::string_view no_read_back_text = "the edited file would not read back, so nothing was written";

// What writes the tags into the copy; tests put faulty writers in its place.
using Writer = TagWriteResult (*)(TagFileKind, std::string_view, std::span<const uint8_t>, const TagEdit&);

// The copy's bytes, or the user's sentence for why nothing is written.
using CheckedEdit = std::expected<std::vector<uint8_t>, std::string>;

// `name` is the path the copy keeps; `expected_length_us` the length the
// library knows of the file, 0 when it knows none.
CheckedEdit edit_and_read_back(TagFileKind kind, std::string_view name, std::vector<uint8_t> file, const TagEdit& edit,
                               int64_t expected_length_us, Writer writer = write_tags);

// Whether the copy's length agrees with the library's: either unknown (0),
// or within a fiftieth of the expected length and 100 ms.
bool length_agrees(int64_t expected_us, int64_t length_us);

// Whether `after` is what readers of the kind take from `before` with the
// edit applied: fields left alone read the same (the cover by its bytes),
// fields set read as set, fields cleared or set to nothing read absent.
bool reads_as_edited(TagFileKind kind, const MediaTags& before, const MediaTags& after, const TagEdit& edit);

}  // namespace slx::tagwrite
