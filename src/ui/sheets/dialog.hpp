#pragma once

// The one generic modal card: it lays out, draws and drives whatever
// DialogModel the application publishes (settings, updates, the theme
// field, offers, confirmations), and answers with the dialog Commands. The
// screens keep only the card's focus and hover; the model is the App's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/input_event.hpp"
#include "ui/command.hpp"
#include "ui/dialog_model.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/kit/tooltip_card.hpp"
#include "ui/ui_state.hpp"

namespace slx {

class UiState;
struct NowPlaying;

namespace dialog {

struct DialogRowBox {
    Rect row;
    Rect toggle;
};

struct DialogLayout {
    Rect card;
    Rect close;
    std::optional<Rect> back;
    std::optional<Rect> progress;
    std::optional<Rect> text_box;
    float body_top = 0;
    std::vector<float> line_tops;  // the top of each body line's box
    float row_height = 0;          // the fitted height, in logical units
    std::vector<DialogRowBox> rows;
    std::vector<Rect> buttons;
};

// Lays the card out; keeps the body lines in the UI state for the drawing.
DialogLayout layout(UiState& ui, const DialogModel& model);

// Every row as (0, i), then every button as (1, i).
std::vector<std::pair<DialogPart, size_t>> focus_order(size_t rows, size_t buttons);

// Resets the keyboard focus when the model's rows or buttons changed.
void sync_focus(UiState& ui, const DialogModel& model);

// Draws the card when `np` holds a model; without one it clears the card's UI state.
void draw(UiState& ui, Canvas& canvas, const NowPlaying& np);

// One event for the open card; the Commands it gives (none or one).
std::vector<Command> handle_input(UiState& ui, const UiEvent& event, int64_t now, const DialogModel& model);

// The hint of the focused or hovered row, button or Back, once it has rested.
std::optional<Tooltip> hint(UiState& ui, const NowPlaying& np);

// The filled part of the progress bar: at least 8s wide, full from 1000 on.
Rect progress_fill(const Rect& bar, uint16_t per_mille, float scale);

// The hint text a button's label gives.
std::string button_hint(const std::string& label);

// The last characters of the text field's value that fit `width` pixels.
std::string visible_tail(UiState& ui, const std::string& value, float width);

// Forgets the card's focus, hover, signature and body lines.
void reset(UiState& ui);

}  // namespace dialog
}  // namespace slx
