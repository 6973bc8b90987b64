#pragma once

// What the keyboard and the pointer do to the library screen's rows and
// buttons: activating a row, its play area and heart, the header, page and
// panel buttons, the list's columns, the bottom bar, the visualizer's
// controls, the up-next rows, and the context menu. Most of it becomes
// Commands for the application; navigation changes the screen's state.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/actions/library_menus.hpp"
#include "ui/command.hpp"
#include "ui/library/input_context.hpp"

namespace slx {

class LibUi;
class UiState;

namespace lib_ui {

// How a row is activated: PlayMode's values, 0 opening or playing it.
void activate_row(UiState& ui, uint64_t row, PlayMode how, const InputContext& cx, std::vector<Command>& out);
// The play area of a row or tile.
void row_play(const LibUi& st, uint64_t row, const Library& lib, std::vector<Command>& out);
// The track or video a row's heart names, if any.
std::optional<uint32_t> favorite_target(const ViewRow& row, const Library& lib, const NowPlaying& np);
// A header, item page, About or empty-panel button by its action code.
void header_button(UiState& ui, uint8_t code, const InputContext& cx, std::vector<Command>& out);
void sort_by_column(LibUi& st, uint8_t column);
// A bottom-bar control by its ControlKind code.
void bar_button(UiState& ui, uint8_t code, const InputContext& cx, std::vector<Command>& out);
void visualizer_control(uint8_t code, std::vector<Command>& out);
// The selected row's menu at the row, else the library menu at the pointer.
void open_context_menu(UiState& ui, const LibGeometry& g, const InputContext& cx);

// The rows of the cached view as the menus read them; none without a view.
std::optional<ShownList> shown_list(const LibUi& st);

}  // namespace lib_ui
}  // namespace slx
