#pragma once

// The audio settings panel: crossfade and its length, automatic levelling,
// its target and whether it levels tracks or albums. A modal sheet over
// either screen that changes nothing itself: every edit is a Command, and
// none is made when the value would not change.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/input_event.hpp"
#include "ui/command.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/kit/tooltip_card.hpp"
#include "ui/now_playing.hpp"

namespace slx {

class UiState;

namespace audio_panel {

// Items 0-5 are also the keyboard rows; Back shows only when the panel was
// opened from the settings dialog.
enum class PanelItem : uint8_t {
    CrossfadeSwitch = 0,
    CrossfadeLength = 1,
    AutoLevelSwitch = 2,
    Target = 3,
    LevelMode = 4,
    Done = 5,
    Back = 6,
};

inline constexpr uint8_t none = 255;  // no item hovered or dragged

struct PanelEntry {
    PanelItem item;
    Rect rect;   // takes the pointer
    Rect inner;  // the switch, segmented control, button, or a slider's track
};

struct PanelLayout {
    std::vector<PanelEntry> items;  // in item order
    Rect panel;
    Rect close_box;
    float x0 = 0, iw = 0, xr = 0;  // inner left, width and right
    float r0 = 0, r1 = 0, sep = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0;

    const PanelEntry* find(PanelItem item) const;
};

inline constexpr int min_secs = 2, max_secs = 10;
inline constexpr int min_lufs = -23, max_lufs = -10;

PanelLayout layout(const UiState& ui);

// The item under the point: the last in list order that holds it.
std::optional<PanelItem> item_at(const PanelLayout& layout, float x, float y);

// The slider's value (seconds or LUFS) under pointer x.
int slider_value(PanelItem slider, const PanelLayout& layout, float x);

int step(int value, int step, int minimum, int maximum);

// Presses the item: flips a switch or the level mode, or closes the panel.
void activate(UiState& ui, PanelItem item, const NowPlaying& np, std::vector<Command>& out);

// The line beside Done: the measured gain, or why there is none.
std::string explanation(const NowPlaying& np);

std::vector<Command> handle_input(UiState& ui, const UiEvent& event, int64_t now, const NowPlaying& np);

// The hint of the focused or hovered item, once it has rested 450 ms.
std::optional<Tooltip> tooltip(const UiState& ui);

// One slider row: label, value text, track, fill and knob.
void draw_slider_row(UiState& ui, Canvas& canvas, const PanelLayout& layout, float row_top, const PanelEntry& entry,
                     const std::string& label, const std::string& value, float fraction, bool dimmed, bool active);

// Draws the panel while it is open.
void draw(UiState& ui, Canvas& canvas, const NowPlaying& np);

}  // namespace audio_panel
}  // namespace slx
