#pragma once

// What the scan's read jobs hand back to the library.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/tags.hpp"
#include "library/scan/walk_result.hpp"

namespace slx {

// What an audio file tells the library; texts empty and numbers 0 when the
// file does not say.
struct AudioInfo {
    std::string title;
    std::string artist;
    std::string album_artist;
    std::string album;
    std::string genre;
    std::string codec;
    std::optional<CoverPicture> cover;
    std::optional<float> track_loudness;
    std::optional<float> album_loudness;
    std::optional<float> track_peak;
    std::optional<float> album_peak;
    int64_t duration = 0;  // µs
    uint32_t year = 0;
    uint32_t sample_rate = 0;
    uint16_t track_no = 0;
    uint16_t track_total = 0;
    uint16_t disc_no = 0;
    uint16_t disc_total = 0;
    uint16_t channels = 0;
};

struct AudioReadResult {
    FoundFile file;
    uint16_t root = 0;
    MediaResult<AudioInfo> info;
};

struct PictureReadResult {
    std::string folder;  // relative to the library folder
    uint16_t root = 0;
    std::optional<std::vector<uint8_t>> bytes;
};

}  // namespace slx
