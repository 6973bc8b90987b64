#pragma once

// The keys the track and video orders share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "library/browse/orders.hpp"

namespace slx {

class Library;

namespace library {

// v in decimal, padded on the left with zeros to at least `width` digits.
std::string padded(uint64_t v, size_t width);
// The natural key of the folded display title.
std::string title_key(std::string_view display_title);
// Play count, title and id; for tracks and videos alike.
std::string plays_key(const Library& lib, uint32_t id, std::string_view display_title);
// Last played time, title and id.
std::string last_played_key(const Library& lib, uint32_t id, std::string_view display_title);

// The (key, id) rows of the readable videos in the order's keys, one at a
// time, in the library's order.
class VideoRows {
public:
    VideoRows(const Library& lib, VideoSort mode) : lib_(lib), mode_(mode) {}
    std::optional<SortRow> next();

private:
    const Library& lib_;
    VideoSort mode_;
    size_t at_ = 0;
};

inline VideoRows video_rows(const Library& lib, VideoSort mode) { return VideoRows(lib, mode); }

}  // namespace library
}  // namespace slx
