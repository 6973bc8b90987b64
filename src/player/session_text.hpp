#pragma once

// Small decisions the session makes over tags and cues.

#include <optional>
#include <string>
#include <vector>

#include "core/tags.hpp"
#include "subs/cue.hpp"

namespace slx {

// Whether the next item continues the current one on a gapless album, so the
// two are joined without a crossfade.
bool continues_album(const MediaTags& current, const MediaTags& next);

namespace cues {

// The non-empty texts joined by line feeds; none when nothing remains.
std::optional<std::string> join_text(const std::vector<Cue>& cues);

}  // namespace cues
}  // namespace slx
