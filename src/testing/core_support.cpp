/*
 * Finds and reads committed test fixtures, sizes long sweeps from the environment, and lets
 * GoogleTest print a MediaTags record.
 */
#include "testing/core_support.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace slx::test {

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string testdata(std::string_view relative) {
    const char* dir = std::getenv("SLX_TESTDATA_DIR");
    // SLX_TESTDATA_DIR in the environment wins over the path compiled in under the same name, so
    // fixtures can move without a rebuild.
    return std::string(dir ? dir : SLX_TESTDATA_DIR) + "/" + std::string(relative);
}

std::vector<uint8_t> read_testdata(std::string_view relative) { return read_file(testdata(relative)); }

std::vector<std::string> read_testdata_lines(std::string_view relative) {
    std::ifstream in(testdata(relative));
    std::vector<std::string> lines;
    // getline strips the '\n', but a '\r' from a CRLF file stays on the line; a missing file gives
    // no lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t sweep_size(size_t quick, size_t full) {
    const char* value = std::getenv("SLX_FULL_SWEEPS");
    // Only the exact value "1" selects the full size; any other value, or none, gives `quick`.
    return value && std::string_view(value) == "1" ? full : quick;
}

}  // namespace slx::test

namespace slx {

namespace {

template <class T>
void print_field(std::ostream& os, const char* name, const std::optional<T>& value) {
    // Empty fields print nothing, so the output lists only the tags that are present.
    if (value) os << name << "=" << *value << " ";
}

}  // namespace

void PrintTo(const MediaTags& tags, std::ostream* os) {
    *os << "{ ";
    print_field(*os, "title", tags.title);
    print_field(*os, "artist", tags.artist);
    print_field(*os, "album", tags.album);
    print_field(*os, "album_artist", tags.album_artist);
    print_field(*os, "genre", tags.genre);
    print_field(*os, "year", tags.year);
    print_field(*os, "track", tags.track.number);
    print_field(*os, "track_total", tags.track.total);
    print_field(*os, "disc", tags.disc.number);
    print_field(*os, "disc_total", tags.disc.total);
    print_field(*os, "track_lufs", tags.track_lufs);
    print_field(*os, "album_lufs", tags.album_lufs);
    print_field(*os, "track_peak", tags.track_peak);
    print_field(*os, "album_peak", tags.album_peak);
    if (tags.gapless) *os << "gapless ";
    // The cover prints as its MIME type and byte count, never its bytes.
    if (tags.cover) *os << "cover=" << tags.cover->mime << ":" << tags.cover->data.size() << "B ";
    *os << "}";
}

}  // namespace slx
