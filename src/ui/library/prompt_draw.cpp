/*
 * Paints the open prompt from the UI state. A scrim over the whole viewport is painted first, then
 * the card at the rectangles prompt_card computes. The card holds the title, a field showing a
 * placeholder or the typed name with a blinking caret, and the confirm and cancel pill buttons.
 * The confirm label depends on whether the prompt renames or creates. Hover highlighting comes
 * from the library's hover hit.
 */
#include "ui/library/prompt_draw.hpp"

#include <variant>

#include "ui/icon/icon.hpp"
#include "ui/library/marks.hpp"
#include "ui/library/paint_impl.hpp"
#include "ui/library/prompt.hpp"

namespace slx::lib_ui {

void draw_prompt(UiState& ui, Canvas& c) {
    const LibUi& st = ui.lib;
    if (!st.prompt) return;
    const Prompt& prompt = *st.prompt;
    const float s = ui.scale;
    const float W = float(ui.viewport_width);
    const float H = float(ui.viewport_height);
    c.fill_rounded_rect({0, 0, W, H}, kit::solid(ColorKey::ink_900), 0, 0.6f);

    const PromptCard layout = prompt_card(W, H, s);
    const Rect& card = layout.card;
    c.drop_shadow(card, kit::fixed(0x05020F, 0xBE).draw_word(), 22 * s, 20 * s, 56 * s, 1);
    c.fill_rounded_rect(card, kit::solid(ColorKey::ink_800), 22 * s, 1);
    c.stroke_rounded_rect(card, kit::at(ColorKey::border_subtle), 22 * s, s, 1);
    c.fill_rounded_rect({card.x + 40 * s, card.y + s, 380 * s, 2 * s}, kit::brand_gradient(0.9f), s, 1);
    text_at(ui, c, kit::bold, prompt.title, kit::at(ColorKey::text_strong), 20 * s, card.x + 28 * s, card.y + 44 * s,
            -1, 1, -0.2f * s);

    const Rect field{card.x + 28 * s, card.y + 70 * s, 404 * s, 44 * s};
    const float cy = field.y + field.height / 2;
    c.drop_shadow(field, kit::at(ColorKey::cyan_500), 12 * s, 0, 12 * s, 0.3f);
    c.fill_rounded_rect(field, kit::solid(ColorKey::ink_900), 12 * s, 1);
    c.stroke_rounded_rect(field, kit::at(ColorKey::focus_ring), 12 * s, 2 * s, 1);
    const float text_x = field.x + 16 * s;
    float caret_x = text_x;
    // An empty name shows a dim placeholder, and the caret stays at the text's start.
    if (prompt.text.empty()) {
        text_at(ui, c, kit::regular, "Playlist name", kit::at(ColorKey::text_dim), 15 * s, text_x, cy);
    } else {
        // The name is clipped to the field's width minus both 16-unit paddings. The caret goes one
        // scale unit past the x that text_at returns, so it follows the visible text and stays
        // inside the field even for an 80-character name.
        caret_x = text_at(ui, c, kit::regular, prompt.text, kit::at(ColorKey::text_strong), 15 * s, text_x, cy,
                          field.width - 32 * s) +
                  s;
    }
    // The caret shows while ui.now divided by the half period is even. It is visible at time 0 and
    // hidden during the next half period.
    if ((uint64_t(ui.now) / uint64_t(ui_timing::caret_half_period_us)) % 2 == 0)
        c.fill_rounded_rect({caret_x, cy - 10 * s, 1.5f * s, 20 * s}, kit::solid(ColorKey::cyan_500), 0, 1);

    const bool rename = std::holds_alternative<RenameTarget>(prompt.target);
    // The confirm button reads "Rename" for a rename target and "Create" otherwise.
    const LabelButton confirm{rename ? "Rename" : "Create", layout.confirm, true, uint8_t(Icon::Check), 0};
    const LabelButton cancel{"Cancel", layout.cancel, false, uint8_t(Icon::Close), 1};
    // Neither button is ever drawn pressed here; only hover changes their look.
    draw_pill_button(ui, c, confirm, st.hover.kind == HitKind::PromptConfirm, false);
    draw_pill_button(ui, c, cancel, st.hover.kind == HitKind::PromptCancel, false);
}

}  // namespace slx::lib_ui
