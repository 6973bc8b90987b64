#pragma once

// The rows the App turns into play-queue entries: for each id, in order, the
// display title, the id and the absolute path of a track (or video) whose
// folder was reached in this run.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace slx {

class Library;

namespace library {

struct TrackRow {
    std::string title;
    uint32_t id = 0;
    std::string path;
    bool operator==(const TrackRow&) const = default;
};

class TrackRows {
public:
    TrackRows(const Library& lib, std::span<const uint32_t> ids) : lib_(lib), ids_(ids) {}
    std::optional<TrackRow> next();

private:
    const Library& lib_;
    std::span<const uint32_t> ids_;
    size_t at_ = 0;
};

inline TrackRows track_rows(const Library& lib, std::span<const uint32_t> ids) { return TrackRows(lib, ids); }

}  // namespace library
}  // namespace slx
