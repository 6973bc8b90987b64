/*
 * Keeps the UiState record up to date when the window changes size or the help page or audio panel
 * opens, and computes the playback speed ladder. A viewport change, opening help and opening the
 * panel each clear the open menus and set redraw, so the next frame lays out from the new values.
 */
#include "ui/ui_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace slx {

UiState::UiState(bool reduce_motion) : reduce_motion(reduce_motion), lib(reduce_motion) {}

void UiState::reset_caches(std::unique_ptr<FontLoader> loader) { caches.reset(std::move(loader)); }

void UiState::set_viewport(uint32_t width, uint32_t height, float new_scale) {
    // The values as given are compared, so a 0 x 0 window counts as a change
    // from the 1 x 1 stored for it; a NaN scale alone changes nothing.
    const bool scale_changed = std::fabs(new_scale - scale) > 0.001f;
    if (width == viewport_width && height == viewport_height && !scale_changed) return;
    viewport_width = std::max(width, 1u);
    viewport_height = std::max(height, 1u);
    // NaN fails the comparison and isfinite rejects infinity; e.g. 0.3 becomes 0.5, while 1e30 is
    // kept.
    scale = std::isfinite(new_scale) && new_scale >= 0.5f ? new_scale : 0.5f;
    menus.clear();
    redraw = true;
}

void UiState::toggle_help() {
    menus.clear();
    help_state = help_state == help::HelpState::Closed ? help::HelpState::Idle : help::HelpState::Closed;
    help_scroll = 0;
    redraw = true;
}

// Both panel openers share this: hover and drag go back to 255 and focus to item 0, so nothing
// from an earlier opening carries over.
static void open_panel(UiState& ui, PanelMode mode) {
    ui.menus.clear();
    ui.panel_hover = 255;
    ui.panel_drag = 255;
    ui.panel_mode = mode;
    ui.panel_focus = 0;
    ui.redraw = true;
}

void UiState::open_audio_panel() { open_panel(*this, PanelMode::Open); }

void UiState::open_audio_panel_from_settings() { open_panel(*this, PanelMode::OpenWithBack); }

namespace ui {

float speed_step(int8_t steps, float current) {
    static constexpr std::array<float, 8> ladder{0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 4.0f};
    // Index 3 is 1.0, used when current matches no rung; NaN never matches.
    int index = 3;
    for (size_t i = 0; i < ladder.size(); ++i) {
        if (std::fabs(ladder[i] - current) <= 0.001f) {
            index = int(i);
            break;
        }
    }
    // From 4.0 (index 7), steps -128 gives -121, clamped to index 0, that is 0.25.
    return ladder[size_t(std::clamp(index + steps, 0, int(ladder.size()) - 1))];
}

}  // namespace ui
}  // namespace slx
