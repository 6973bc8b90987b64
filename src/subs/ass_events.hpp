#pragma once

// ASS/SSA dialogue events, from a whole script or from Matroska blocks, as
// styled and positioned cues.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "subs/ass_script.hpp"
#include "subs/cue.hpp"

namespace slx::ass {

// The fields of one dialogue event as they stand in its line.
struct DialogueFields {
    std::string_view layer;
    std::string_view style;
    std::string_view margin_l;
    std::string_view margin_r;
    std::string_view margin_v;
    std::string_view text;
};

// The Dialogue lines of a script's events section, in file order (at most
// max_cues); the caller sorts them.
std::vector<Cue> parse_script(std::string_view text);

// One Matroska ASS block (ReadOrder, Layer, Style, Name, MarginL, MarginR,
// MarginV, Effect, Text) shown from `start` for `duration`.
std::optional<Cue> parse_block(const AssScript& script, std::span<const uint8_t> payload, int64_t start,
                               int64_t duration);

// The cue of one event, or nothing when the event shows nothing.
std::optional<Cue> dialogue_to_cue(const AssScript& script, int64_t start, int64_t end, const DialogueFields& fields);

}  // namespace slx::ass
