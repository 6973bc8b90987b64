#pragma once

// The short derived texts of the library rows: durations, relative days,
// the plays line of sorted lists and history, a video's details and the
// file name of an item without a title.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ui/library/records.hpp"

namespace slx {

class Library;
class LibUi;
struct VideoEntry;

namespace lib_ui {

// "--:--" for 0 and below; "m:ss" below an hour, "h:mm:ss" from one on.
std::string format_duration(int64_t us);

// "Today", "Yesterday", "5 Mar 2024", or "Earlier" when the time or the
// library's clock is unknown; local days of the library's offset.
std::string day_label(const Library& lib, int64_t t);

// The plays line of a history row, or of a row of a list sorted by plays or
// by last played; none in every other list.
std::optional<std::string> play_stats_text(const LibUi& state, const std::map<uint64_t, HistoryInfo>& history_info,
                                           uint64_t row, uint32_t id, const Library& lib);

// "1920x1080 · h264 · aac": the size when known, then the codecs.
std::string video_details(const VideoEntry& video);

// The part of the path after its last "/".
std::string file_name(std::string_view path);

}  // namespace lib_ui
}  // namespace slx
