#pragma once

// The library screen's keys: the prompt, menus and search field first, the
// section keys, Escape's ladder, then the rail, the bottom bar or the list by
// the keyboard focus, and the key table for the rest.

#include <vector>

#include "host/input_event.hpp"
#include "ui/command.hpp"
#include "ui/library/input_context.hpp"

namespace slx {

class LibUi;
class UiState;

namespace lib_ui {

void handle_key(UiState& ui, const input::KeyPressed& e, const InputContext& cx, std::vector<Command>& out);
// Tab's ring: list, rail, bottom bar; the search field counts as the list.
void cycle_focus(LibUi& st, bool backwards);
void rail_key(UiState& ui, const Key& key, const std::vector<SectionRect>& entries);
void bar_key(UiState& ui, const Key& key, const std::vector<ControlRect>& buttons, const InputContext& cx,
             std::vector<Command>& out);
// The selection keys of the shown list; answers whether the key was used.
bool list_key(UiState& ui, const Key& key, const Modifiers& mods, const LibGeometry& g, const InputContext& cx,
              std::vector<Command>& out);

}  // namespace lib_ui
}  // namespace slx
