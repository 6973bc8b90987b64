#pragma once

#include <string>
#include <string_view>

namespace slx::subs {

// The plain text of a SubRip, WebVTT, timed-text or plain-text cue: tags and
// "{\...}" blocks removed, carriage returns dropped, character references
// decoded, every line trimmed and empty lines dropped. May be empty.
std::string clean_text(std::string_view text);

}  // namespace slx::subs
