#pragma once

// ffprobe's packet lists beside the fixtures, as the make.sh scripts write
// them with "-of csv=p=0": one packet a line, the fields in the order the
// -show_entries option named them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace slx::test {

using FfprobeRow = std::vector<std::string>;

// Every non-empty line of a committed list, split at its commas.
std::vector<FfprobeRow> read_ffprobe_rows(std::string_view relative);

// Seconds with six decimals ("-0.007000") as exact microseconds; nullopt for "N/A".
std::optional<int64_t> ffprobe_micros(std::string_view text);

// Whether a flags field ("K_", "__", "K_D") marks a key packet.
inline bool ffprobe_key(std::string_view flags) { return flags.starts_with('K'); }

}  // namespace slx::test
