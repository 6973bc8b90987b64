/*
 * Derives the names that screens show from a path and tags: the part of a path after or before its
 * last slash, a title that falls back to the file name without a short extension, and artist and
 * album text that fall back to the unknown placeholders. The Track and VideoEntry members forward
 * to these functions. Their results view the strings passed in, so they live only as long as those
 * strings.
 */
#include "library/index/names.hpp"

namespace slx::library {
namespace {

constexpr size_t max_extension_bytes = 5;

}  // namespace

std::string_view file_name(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view folder_of(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

std::string_view display_title(const Track& track) { return title_or_file_name(track.title, track.path); }

std::string_view title_or_file_name(std::string_view title, std::string_view path) {
    if (!title.empty()) return title;
    const std::string_view name = file_name(path);
    const size_t dot = name.rfind('.');
    // A dot at index 0 marks a hidden name, kept whole. An extension over 5 bytes counts as part
    // of the name: "notes.backup" stays whole, "song.flac" gives "song", and a trailing dot is
    // dropped.
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 > max_extension_bytes) return name;
    return name.substr(0, dot);
}

std::string_view artist_text(const Track& track) {
    return track.artist.empty() ? unknown_artist : std::string_view(track.artist);
}

std::string_view album_text(const Track& track) {
    return track.album.empty() ? unknown_album : std::string_view(track.album);
}

}  // namespace slx::library

namespace slx {

std::string_view Track::display_title() const { return library::display_title(*this); }

std::string_view Track::file_name() const { return library::file_name(path); }

std::string_view VideoEntry::display_title() const { return library::title_or_file_name(title, path); }

}  // namespace slx
