#pragma once

// Hints over the open tag form: which of its elements one is about, and
// what it says.

#include <optional>

#include "ui/kit/tooltip_card.hpp"
#include "ui/library/records.hpp"

namespace slx {

class UiState;

namespace lib_ui {

// The form's element a hint would describe: the focused field in keyboard
// mode, else the field or button under the pointer; kind None when no hint
// may show (tooltips off, a menu open, a drag or press running).
LibHit tag_form_hint_target(const UiState& ui);

// The key text, sentence and anchor of a field (kind 26) or button (kind 27)
// hint; none for other kinds, for elements the layout has not, or while no
// form is open.
std::optional<Tooltip> tag_form_hint(UiState& ui, const LibHit& target, float width, float height);

}  // namespace lib_ui
}  // namespace slx
