#pragma once

// What the scan's read jobs hand back to the library.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/tags.hpp"
#include "library/scan/walk_result.hpp"
#include "library/thumbs/thumb.hpp"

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

// What a video file's header tells the library.
struct VideoInfo {
    std::string title;
    std::string video_codec;
    std::string audio_codec;  // empty without sound
    int64_t duration = 0;     // µs
    uint32_t width = 0;
    uint32_t height = 0;
};

struct AudioReadResult {
    FoundFile file;
    uint16_t root = 0;
    MediaResult<AudioInfo> info;
};

struct VideoReadResult {
    FoundFile file;
    uint16_t root = 0;
    MediaResult<VideoInfo> info;
};

struct PosterResult {
    uint32_t id = 0;
    std::optional<Thumb> poster;
};

struct PictureReadResult {
    std::string folder;  // relative to the library folder
    uint16_t root = 0;
    std::optional<std::vector<uint8_t>> bytes;
};

}  // namespace slx
