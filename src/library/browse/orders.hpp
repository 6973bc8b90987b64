#pragma once

// The orders the library screens list tracks and videos in, and what a search
// finds. Every sorted list is made of (key, id) rows compared by the key's
// bytes, then by the id, so no two rows are ever equal.

#include <cstdint>
#include <string>
#include <vector>

namespace slx {

enum class SortMode : uint8_t { Title, Artist, Album, Length, Year, Added, Plays, LastPlayed };

enum class VideoSort : uint8_t { Title, Added, Length, Plays, LastPlayed };

struct SearchResult {
    std::vector<uint32_t> tracks;  // ids, in listing order
    std::vector<size_t> albums;    // indices into Library::albums
    std::vector<size_t> artists;   // indices into Library::artists
    std::vector<uint32_t> videos;  // ids, in videos order
    bool operator==(const SearchResult&) const = default;
};

namespace library {

struct SortRow {
    std::string key;
    uint32_t id = 0;
    bool operator<(const SortRow& other) const {
        if (const int c = key.compare(other.key); c != 0) return c < 0;
        return id < other.id;
    }
};

// The ids of the rows sorted ascending, or the exact mirror of that.
std::vector<uint32_t> sorted_ids(std::vector<SortRow> rows, bool ascending);

}  // namespace library
}  // namespace slx
