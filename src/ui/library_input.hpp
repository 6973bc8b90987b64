#pragma once

// The library face's input router: each queued event goes to the modal
// layers in front of the screen, else to the library screen's keys,
// pointer, wheel and text handlers; the Commands come back in order for the
// application to run.

#include <cstdint>
#include <vector>

#include "host/input_event.hpp"
#include "ui/command.hpp"
#include "ui/library/input_context.hpp"

namespace slx {

class UiState;

namespace ui {

// Pasted text the library's fields take at most at once.
inline constexpr size_t pasted_chars = 200;

std::vector<Command> route_library_input(UiState& ui, const UiEvent& event, int64_t now,
                                         const lib_ui::InputContext& cx);

}  // namespace ui
}  // namespace slx
