#pragma once

// What the dialogue walk and the override-tag reader share while one event
// is turned into a cue.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "subs/ass_script.hpp"

namespace slx::ass {

// The look of the text being collected.
struct RunLook {
    subs::Rgba colour = 0xFFFFFFFF;
    float font_size = 20.0f;
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeout = 0;

    static RunLook of(const AssStyle& style) {
        return {style.primary_colour, style.font_size, style.bold, style.italic, style.underline, style.strikeout};
    }
};

struct EventState {
    RunLook look;
    bool drawing = false;  // vector drawing commands: text is dropped
    uint8_t alignment = 2;
    std::optional<std::pair<int32_t, int32_t>> pos;
};

// Applies the tags of one override block (the text between "{" and "}").
void apply_override_block(std::string_view block, EventState& state, const AssStyle& event_style,
                          const std::vector<AssStyle>& styles);

}  // namespace slx::ass
