#pragma once

// The tag writer: a whole media file in memory and an edit in, the complete
// new file or a reason out. It never touches a disk and never changes a byte
// of the audio; what the edit does not name is carried over as it was.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/tags.hpp"

namespace slx {

enum class EditKind : uint8_t { Unchanged, Clear, Set };

// One field of an edit: leave it, remove it, or replace it with `value`.
template <class T>
struct Edit {
    EditKind kind = EditKind::Unchanged;
    T value{};

    static Edit clear() { return {EditKind::Clear, T{}}; }
    static Edit set(T v) { return {EditKind::Set, std::move(v)}; }

    bool is_unchanged() const { return kind == EditKind::Unchanged; }
    bool is_set() const { return kind == EditKind::Set; }
};

// What the tag form hands to the writer.
struct TagEdit {
    Edit<std::string> title;
    Edit<std::string> artist;
    Edit<std::string> album;
    Edit<std::string> album_artist;
    Edit<std::string> genre;
    Edit<CoverPicture> cover;  // the front cover; Clear removes every embedded picture
    Edit<uint32_t> track_no;
    Edit<uint32_t> track_total;
    Edit<uint32_t> disc_no;
    Edit<uint32_t> disc_total;
    Edit<int32_t> year;
};

enum class TagFileKind : uint8_t { Id3, Flac, Ogg, Mp4 };

// Why a file was not rewritten. Messages are constant lower-case phrases.
struct TagWriteError {
    enum class Kind : uint8_t { CannotEdit, Damaged, TooBig };

    Kind kind = Kind::TooBig;
    std::string_view message;

    static TagWriteError cannot_edit(std::string_view m) { return {Kind::CannotEdit, m}; }
    static TagWriteError damaged(std::string_view m) { return {Kind::Damaged, m}; }
    static TagWriteError too_big() { return {Kind::TooBig, {}}; }

    bool operator==(const TagWriteError&) const = default;
};

using TagWriteResult = std::expected<std::vector<uint8_t>, TagWriteError>;

// A writer's answer for a file it found damaged.
inline std::unexpected<TagWriteError> damaged_file(std::string_view m) {
    return std::unexpected(TagWriteError::damaged(m));
}

namespace tagwrite {

// The largest input accepted (1 GiB).
inline constexpr size_t max_input_bytes = 0x40000000;

// What the caller says when no kind is recognised.
inline constexpr std::string_view unknown_kind_text = "tags in this kind of file cannot be written";

// The caller's sentence for an error, the same in the App and the tools.
std::string error_text(const TagWriteError& error);

// The kind of file from its path's ending and its first (at most 16) bytes.
std::optional<TagFileKind> detect_kind(std::string_view name, std::span<const uint8_t> head);

// The file with the edit applied, or why not. `file` is the whole file and
// `name` the path it keeps, by which its kind is detected the next time.
TagWriteResult write_tags(TagFileKind kind, std::string_view name, std::span<const uint8_t> file, const TagEdit& edit);

// "3/12" as (3, 12): unreadable pieces read as 0, a missing total is 0.
std::pair<uint32_t, uint32_t> parse_number_pair(std::string_view text);

// An unsigned number as decimal text.
std::string decimal(uint32_t value);

}  // namespace tagwrite
}  // namespace slx
