#pragma once

#include <string_view>

namespace slx {

// True when the name ends in ".srt", ".vtt", ".ass" or ".ssa", in any ASCII
// case: such files handed over join the playing item as subtitles.
bool is_subtitle_file(std::string_view name);

}  // namespace slx
