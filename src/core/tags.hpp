#pragma once

// The tag record every container fills while it opens a file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace slx {

struct CoverPicture {
    std::string mime;  // "image/jpeg", "image/png" ...
    std::vector<uint8_t> data;
    bool operator==(const CoverPicture&) const = default;
};

// A number and its total ("3 of 12"); each half present on its own.
struct NumberPair {
    std::optional<uint32_t> number;
    std::optional<uint32_t> total;
    bool operator==(const NumberPair&) const = default;
};

struct Chapter {
    std::string title;
    int64_t start = 0;  // microseconds
    bool operator==(const Chapter&) const = default;
};

struct MediaTags {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> album_artist;
    std::optional<std::string> genre;
    std::optional<CoverPicture> cover;
    NumberPair track;
    NumberPair disc;
    std::optional<int32_t> year;
    std::optional<float> track_lufs;
    std::optional<float> album_lufs;
    std::optional<float> track_peak;  // linear, only values above 0
    std::optional<float> album_peak;
    bool gapless = false;  // only ever set

    static MediaTags empty() { return {}; }
    bool operator==(const MediaTags&) const = default;
};

}  // namespace slx
