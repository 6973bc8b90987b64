#pragma once

// Subtitle side files: SubRip, WebVTT and ASS/SSA, told apart by content.

#include <string>
#include <string_view>
#include <vector>

#include "subs/cue.hpp"

namespace slx {

namespace subs {

// The cues of a whole side file, stably sorted by start. Never fails.
std::vector<Cue> parse_file(std::string_view text);

// Whether an ASS section name occurs in the first 2,048 characters, in any case.
bool looks_like_ass(std::string_view text);

}  // namespace subs

namespace srt {

std::vector<Cue> parse(std::string_view text);

// Turns one block of lines into at most one cue appended to `cues`, then empties the block.
void block_to_cue(std::vector<std::string_view>& block, std::vector<Cue>& cues);

}  // namespace srt

namespace vtt {

std::vector<Cue> parse(std::string_view text);

// As srt::block_to_cue, skipping the header (while `first_block` is set) and
// NOTE, STYLE and REGION blocks, and passing over an identifier line.
void block_to_cue(std::vector<std::string_view>& block, std::vector<Cue>& cues, bool& first_block);

}  // namespace vtt
}  // namespace slx
