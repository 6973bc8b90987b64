#pragma once

// The About section's card: the logo, name and version, three short texts,
// the link buttons, the feedback sentence with its link words and the
// licence line. Painting and hit-testing share one walk, so the buttons a
// canvas-less call returns are the ones the painted card shows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gfx/canvas.hpp"
#include "ui/library/records.hpp"

namespace slx {

class UiState;
struct NowPlaying;

namespace lib_ui {

// Actions of the card's buttons; they are also the About link numbers.
enum class AboutLink : uint8_t { Website = 0, Social = 1, Licenses = 2, Shortcuts = 3, FeedbackSite = 4, Issues = 5 };

// The web address a link number opens; none for the licences and the shortcuts.
std::optional<std::string_view> about_link_address(uint8_t link);

struct FeedbackSpan {
    std::string text;
    bool link = false;
    uint8_t code = 0;    // the link number of a link span
    bool glued = false;  // no space before it
    bool operator==(const FeedbackSpan&) const = default;
};

// The feedback sentence word by word; without links the addresses follow
// their words in parentheses and no span is a link.
std::vector<FeedbackSpan> about_feedback_spans(bool links_offered);

// Paints the card in `card` when `c` is given, and returns its buttons (the
// pills and the feedback sentence's link words) either way.
std::vector<LabelButton> draw_about(UiState& ui, Canvas* c, const Rect& card, const NowPlaying& np);

}  // namespace lib_ui
}  // namespace slx
