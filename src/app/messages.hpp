#pragma once

// The sentences the user reads about a media problem. Media code reports in
// short lower-case phrases; these functions turn any of them into a plain
// sentence that says what happened and what to do next. None can fail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace slx {

// "1 track", "0 tracks", "12 tracks".
std::string plural(uint64_t count, std::string_view singular, std::string_view plural_word);

namespace messages {

std::string playback_problem_text(const MediaError& error);

// "Couldn't open {name}. {problem}", or "Couldn't open that. {problem}".
std::string open_failure_text(std::string_view name, const MediaError& error);

// Texts for the session's "video disabled (codec): error" and
// "audio disabled (codec): error" warnings.
std::string video_disabled_text(std::string_view warning);
std::string audio_disabled_text(std::string_view warning);

// The user-facing name of a codec word ("hevc" gives "HEVC (H.265)").
std::string codec_display_name(std::string_view word);

// The text between the first `open` and the first `close` after it.
std::optional<std::string_view> between(std::string_view text, char open, char close);

// "59 s" below a minute, else whole minutes: "1 min" for 60 and for 119.
std::string duration_text(uint16_t seconds);

}  // namespace messages
}  // namespace slx
