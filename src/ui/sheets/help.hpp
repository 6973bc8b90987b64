#pragma once

// The help page "Keyboard and mouse": every key of the player with what it
// does, derived from the key table so the two never disagree, the library's
// and the visualizer's extra keys, the mouse gestures and a few tips. A
// modal sheet that scrolls and closes itself; it gives no Commands.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/input_event.hpp"
#include "ui/actions/key_table.hpp"
#include "ui/command.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/now_playing.hpp"

namespace slx {

class UiState;

namespace help {

struct HelpRow {
    std::string keys;  // several joined with " / "
    std::string text;
    bool operator==(const HelpRow&) const = default;
};

struct HelpSection {
    std::string name;
    std::vector<HelpRow> rows;
};

struct ExtraHelpRow {
    const char* keys;
    const char* text;
    const char* section;
    bool needs_tag_editing = false;
};

struct HelpGeometry {
    Rect sheet;
    Rect close;
    Rect content;
    float pad = 0;  // the side inset
};

struct HelpItem {
    enum class Kind : uint8_t { Heading, Row, Tip, End };
    Kind kind = Kind::End;
    float y = 0;  // from the content top, before scrolling
    float h = 0;
    std::vector<std::string> keys;  // a heading's name is its only text line
    std::vector<std::string> text;
};

struct HelpLayout {
    std::vector<HelpItem> items;
    float total = 0;      // the content's height
    float key_width = 0;  // the key column
};

HelpGeometry geometry(const UiState& ui);

// The section and description of a command the page lists; none for the rest.
std::optional<std::pair<std::string, std::string>> describe_command(const Command& command);

std::string key_text(const actions::KeyBinding& binding);

// The 19 rows of the library's and the visualizer's own keys.
const std::vector<ExtraHelpRow>& library_rows();

// Adds the row to the named section, or appends the keys to the row there
// with the same text.
void add_row(std::vector<HelpSection>& sections, const std::string& section, const std::string& keys,
             const std::string& text);

// Playback, Library, Visualizer, App, Mouse and touch, filled in that order.
std::vector<HelpSection> sections(const NowPlaying& np);

std::vector<std::string> tips(const NowPlaying& np);

HelpLayout layout(UiState& ui, const NowPlaying& np);

// The scroll thumb at the visible offset; none when the content fits.
std::optional<Rect> scroll_thumb(const Rect& content, float total, float offset, float scale);

// Sets the scroll offset, clamped to the content.
void scroll_to(UiState& ui, const NowPlaying& np, float offset);

void draw(UiState& ui, Canvas& canvas, const NowPlaying& np);

// Scrolls or closes the page; never gives a Command.
std::vector<Command> handle_input(UiState& ui, const UiEvent& event, int64_t now, const NowPlaying& np);

}  // namespace help
}  // namespace slx
