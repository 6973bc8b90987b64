#pragma once

// One video file of the library, stored fields in the videos file's order.

#include <cstdint>
#include <string>
#include <string_view>

namespace slx {

struct VideoEntry {
    uint32_t id = 0;
    uint16_t root = 0;
    std::string path;  // relative to the root, "/"-joined
    uint64_t size = 0;
    uint64_t mtime = 0;  // ms since the Unix epoch, 0 when unknown
    std::string title;
    int64_t duration = 0;  // µs
    uint32_t width = 0;
    uint32_t height = 0;
    std::string video_codec;
    std::string audio_codec;
    uint64_t poster = 0;  // the poster thumbnail's art key, 0 while none
    bool poster_failed = false;
    bool unreadable = false;
    // Not stored: the absolute path, set when the folder's walk is merged.
    std::string file_path;

    // The title, or the file name without an extension of at most 5 bytes.
    std::string_view display_title() const;
    bool operator==(const VideoEntry&) const = default;
};

}  // namespace slx
