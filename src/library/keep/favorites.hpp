#pragma once

// The rows of the favourites lists: (title key, NUL, ten-digit id; id) for
// every readable favourite, one at a time, in the library's order.

#include <optional>

#include "library/browse/orders.hpp"

namespace slx {

class Library;

namespace library {

class FavoriteTrackRows {
public:
    explicit FavoriteTrackRows(const Library& lib) : lib_(lib) {}
    std::optional<SortRow> next();

private:
    const Library& lib_;
    size_t at_ = 0;
};

inline FavoriteTrackRows favorite_track_rows(const Library& lib) { return FavoriteTrackRows(lib); }

class FavoriteVideoRows {
public:
    explicit FavoriteVideoRows(const Library& lib) : lib_(lib) {}
    std::optional<SortRow> next();

private:
    const Library& lib_;
    size_t at_ = 0;
};

inline FavoriteVideoRows favorite_video_rows(const Library& lib) { return FavoriteVideoRows(lib); }

}  // namespace library
}  // namespace slx
