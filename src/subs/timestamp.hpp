#pragma once

// The one reader of written subtitle times, shared by SubRip, WebVTT and ASS.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace slx::subs {

// "[hours:]minutes:seconds" then "," or "." and 1 to 9 fraction digits, in
// microseconds; the fraction counts its first six digits (centiseconds read as
// hundredths). Seconds and minutes 0..99, hours 0..10,000.
std::optional<int64_t> parse_timestamp(std::string_view text);

// "start --> end [settings]": the start before the first "-->", the end its
// first word after it.
std::optional<std::pair<int64_t, int64_t>> parse_timing_line(std::string_view line);

}  // namespace slx::subs
