#pragma once

// Play-list files: M3U, M3U8 and PLS texts read into entries and written
// back, and list entries resolved against the folder of their list. These
// work on texts only; reading and writing the files belongs to the library.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace slx {

struct ListEntry {
    std::optional<double> duration;  // seconds
    std::string path;                // as written in the list
    std::optional<std::string> title;

    bool operator==(const ListEntry&) const = default;
};

enum class ListKind : uint8_t { M3u = 0, Pls = 1, NotAList = 2 };

namespace listfile {

// A list yields at most this many entries; paths and titles are cut to
// this many bytes at a character boundary.
inline constexpr size_t max_entries = 100'000;
inline constexpr size_t max_field_bytes = 4096;

// Reads a PLS text when it opens with "[playlist]" (any ASCII case, after
// a byte order mark and white space), else M3U. Malformed lines are skipped;
// a path holding a NUL byte is skipped too.
std::vector<ListEntry> parse(std::string_view text);
std::vector<ListEntry> parse_m3u(std::string_view text);
std::vector<ListEntry> parse_pls(std::string_view text);

// The path or URL to open for an entry of the list at `list_path`: "file://"
// URLs become local paths, absolute paths and URLs stay as they are, and
// relative entries are joined to the list's folder and normalised.
std::string resolve_entry(std::string_view list_path, std::string_view entry);

// A path starting with "#" is written after "./", so it is not a comment.
std::string write_m3u(std::span<const ListEntry> entries);
std::string write_pls(std::span<const ListEntry> entries);

// Every carriage return and line feed replaced by a space.
std::string clean_line(std::string_view text);

// Whether a file name names a play list, by its ending in any ASCII case.
ListKind kind(std::string_view name);

}  // namespace listfile

}  // namespace slx
