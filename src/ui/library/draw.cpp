/*
 * Paints the library face for one frame. draw() first computes the layout with geometry() and
 * stores it in ui.lib, clearing the hit lists (buttons, panel buttons, visible rows) before any
 * painter refills them. It then picks the visualizer view, the list views or the Now playing view,
 * and adds the header, rail and bottom bar. draw_overlays paints the layers that must sit on top
 * in a fixed order and chooses at most one hint. toast_anchor is shared with the tests, which
 * check that the message stays clear of the visualizer's controls.
 */
#include "ui/library/draw.hpp"

#include <utility>

#include "core/arith.hpp"

#include "library/library.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/library/bar_draw.hpp"
#include "ui/library/geometry.hpp"
#include "ui/library/header_draw.hpp"
#include "ui/library/hints.hpp"
#include "ui/library/lines_draw.hpp"
#include "ui/library/now_playing_view.hpp"
#include "ui/library/paint_impl.hpp"
#include "ui/library/prompt_draw.hpp"
#include "ui/library/tag_form.hpp"
#include "ui/library/tag_form_draw.hpp"
#include "ui/library/visualizer_view.hpp"
#include "ui/menus/draw.hpp"
#include "ui/now_playing.hpp"
#include "ui/player/draw_player.hpp"
#include "ui/sheets/audio_panel.hpp"
#include "ui/sheets/dialog.hpp"
#include "ui/sheets/help.hpp"

namespace slx::lib_ui {

namespace {

// The library element's hint once it has stayed the same for the delay.
// Nothing under an open dialog, help page, panel or menu gives a hint.
std::optional<Tooltip> element_tip(UiState& ui, const Library& lib, const NowPlaying& np) {
    // Hints are suppressed entirely while a dialog or any overlay is open.
    if (np.dialog || ui.overlay_open()) return std::nullopt;
    const LibHit target = hint_target(ui);
    // The target must be the one last seen and must have stayed there at least hint_delay_us since
    // hint_seen_time; any change of target restarts the wait.
    if (target.kind == HitKind::None || !same_target(target, ui.lib.hint_seen) ||
        sat_sub(ui.now, ui.lib.hint_seen_time) < ui_timing::hint_delay_us)
        return std::nullopt;
    std::optional<Tooltip> tip = library_hint(ui, target, np, lib);
    // keep_clear is only set on a hint that exists.
    if (tip) tip->keep_clear = hint_keep_clear(ui, target, np, lib);
    return tip;
}

void draw_overlays(UiState& ui, Canvas& c, const Library& lib, const NowPlaying& np, float W, float H) {
    const float s = ui.scale;
    // The message is the first overlay painted, so drop outlines, menus, panels and dialogs cover
    // it.
    ui::draw_toast(ui, c, toast_anchor(ui.lib.drawn_geometry));
    if (ui.file_hover && ui.pointer_known) ui::draw_drop_outline(ui, c, W, H);
    // The menus leave the state while they paint, since painting reads it.
    MenuStack menus = std::move(ui.menus);
    for (const Menu& menu : menus) draw::menu(ui, c, menu, s);
    ui.menus = std::move(menus);
    audio_panel::draw(ui, c, np);
    help::draw(ui, c, np);
    draw_prompt(ui, c);
    draw_tag_form(ui, c, lib, W, H);
    // The snapshot is recorded every frame, even when no form is open.
    ui.lib.tag_form_snapshot = tag_form_snapshot(ui, W, H);
    dialog::draw(ui, c, np);
    // Hint precedence: the library element first, then the dialog, then the audio panel.
    std::optional<Tooltip> tip = element_tip(ui, lib, np);
    if (!tip) tip = dialog::hint(ui, np);
    if (!tip) tip = audio_panel::tooltip(ui);
    // ui.lib.hint is kept only when the tooltip actually painted; otherwise it is cleared, so a
    // stale hint never survives.
    if (tip && tooltip::draw(ui, c, *tip, W, H)) {
        ui.lib.hint = std::pair{tip->key_hint, tip->text};
    } else {
        ui.lib.hint.reset();
    }
}

}  // namespace

// Uses the same test as geometry's compact mode: at s=1 a 599-wide window gets 152, and a 600-wide
// one gets 96.
float bottom_bar_height(float width, float s) { return 600 * s > width ? 152 * s : 96 * s; }

ui::ToastAnchor toast_anchor(const LibGeometry& g) {
    const float s = g.scale;
    // At 1280×720 and s=1: 720 - 96 - 52 = 572.
    float top = g.height - bottom_bar_height(g.width, s) - 52 * s;
    // The pill reaches 8 above its controls; the message's box ends 36 below its top.
    for (const CodeRect& control : g.viz_controls) top = std::min(top, control.rect.y - 8 * s - 12 * s - 36 * s);
    return {s, g.width, top};
}

void draw(UiState& ui, Canvas& c, const NowPlaying& np, const LibDrawContext& ctx) {
    const Library& lib = ctx.library;
    LibUi& st = ui.lib;
    // The facts are the queue length, whether anything is loaded (state not Idle), and whether a
    // job reports progress.
    const FrameFacts facts{np.queue_rows->size(), np.state != PlaybackState::Idle, ctx.job_progress.has_value()};
    const LibGeometry g = geometry(ui, facts, lib);
    st.refresh_view(lib, np, g);
    st.drawn_geometry = g;
    // The hit lists are emptied before painting, so only what this frame paints can be hit.
    st.drawn_buttons.clear();
    st.panel_buttons.clear();
    st.visible_rows.clear();

    const float W = float(ui.viewport_width);
    const float H = float(ui.viewport_height);
    bool animating = false;
    // The visualizer's bottom bar fades with controls_visibility; the other sections always draw
    // it at full visibility.
    if (st.section == LibSection::Visualizer) {
        draw_visualizer_view(ui, c, g, np, ctx.visualizer, ctx.visualizer_behind);
        draw_bottom_bar(ui, c, g, lib, np, ui.controls_visibility);
    } else {
        // The Now playing view shows only in its own section with nothing open; an open item shows
        // as list lines instead.
        if (st.section != LibSection::NowPlaying || st.open.kind != OpenItemKind::None) {
            animating = draw_view_lines(ui, c, g, np, lib, ctx.watch_progress);
        } else {
            draw_now_playing(ui, c, g, np, lib, ctx.cover_picture, ctx.picture, ctx.visualizer_behind);
        }
        draw_header(ui, c, g, lib, np);
        if (!g.compact) draw_rail(ui, c, g, lib, ctx.job_progress);
        draw_bottom_bar(ui, c, g, lib, np, 1);
        // In compact mode the rail is painted a second time, above the bar, over a 62% ink_900
        // scrim covering the whole window.
        if (g.compact && g.rail.width > 0) {
            c.fill_rounded_rect({0, 0, W, H}, kit::solid(ColorKey::ink_900), 0, 0.62f);
            draw_rail(ui, c, g, lib, ctx.job_progress);
        }
    }
    draw_overlays(ui, c, lib, np, W, H);
    // Only draw_view_lines can report animation; the visualizer and Now playing views leave this
    // false.
    st.list_animating = animating;
}

}  // namespace slx::lib_ui
