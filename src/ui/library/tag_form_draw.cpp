/*
 * Paints the open tag form from the same TagFormLayout that tag_form_layout gives the hit test:
 * the dimmed window and card, the heading with any read-only notice, each field box, the cover
 * block and the buttons. Field labels come from tag_field_label, which reads the field kinds'
 * order. Focus ring, glow and caret appear only on an editable form. A border marks a field whose
 * trimmed text differs from its starting text.
 */
#include "ui/library/tag_form_draw.hpp"

#include <string>

#include "core/utf8.hpp"
#include "ui/icon/icon.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/library/cover_thumbs.hpp"
#include "ui/library/marks.hpp"
#include "ui/library/paint_impl.hpp"
#include "ui/library/tag_form.hpp"

namespace slx::lib_ui {
namespace {

// Indexed by TagFieldKind's value, so this table must follow that enum's order.
constexpr std::string_view field_labels[] = {"TITLE", "ARTIST", "ALBUM", "ALBUM ARTIST", "GENRE",
                                             "TRACK", "OF",     "DISC",  "OF",           "YEAR"};

constexpr uint32_t cover_seed = 7;
// A longer read-only notice is cut to four lines, drawn 20·s apart.
constexpr uint32_t max_notice_lines = 4;

void draw_card(UiState& ui, Canvas& c, const Rect& card, float width, float height) {
    const float s = ui.scale;
    // Dims the whole window before the card is painted over it.
    c.fill_rounded_rect({0, 0, width, height}, kit::solid(ColorKey::ink_900), 0, 0.6f);
    c.drop_shadow(card, kit::fixed(0x05020F, 190).draw_word(), 22 * s, 20 * s, 56 * s, 1);
    c.fill_rounded_rect(card, kit::solid(ColorKey::ink_800), 22 * s, 1);
    c.stroke_rounded_rect(card, kit::at(ColorKey::border_subtle), 22 * s, 1 * s, 1);
    c.fill_rounded_rect({card.x + 40 * s, card.y + 1 * s, card.width - 80 * s, 2 * s}, kit::brand_gradient(0.9f), 1 * s,
                        1);
}

void draw_heading(UiState& ui, Canvas& c, const TagForm& form, const TagFormLayout& l) {
    const float s = ui.scale;
    const float width = l.card.width - 56 * s;
    text_at(ui, c, kit::bold, form.spec.heading, kit::at(ColorKey::text_strong), 20 * s, l.text_x, l.title_y, width, 1,
            -0.2f * s);
    text_at(ui, c, kit::regular, form.spec.subtitle, kit::at(ColorKey::text_dim), 12.5f * s, l.text_x, l.subtitle_y,
            width);
    if (!form.spec.save_block) return;
    const std::vector<std::string> lines =
        ui::layout_text(ui, kit::regular, *form.spec.save_block, max_notice_lines, 13.5f * s, l.notice.width);
    for (size_t i = 0; i < lines.size(); ++i) {
        text_at(ui, c, kit::regular, lines[i], kit::at(ColorKey::warning), 13.5f * s, l.notice.x,
                l.notice.y + static_cast<float>(i) * 20 * s);
    }
}

}  // namespace

std::string tag_field_label(const TagForm& form, size_t field) {
    const std::vector<FormField>& fields = form.spec.fields;
    if (field >= fields.size()) return {};
    const auto key = static_cast<size_t>(fields[field].key);
    // A kind past the table gets no label rather than reading out of bounds.
    if (key >= std::size(field_labels)) return {};
    const bool total = fields[field].key == TagFieldKind::TrackTotal || fields[field].key == TagFieldKind::DiscTotal;
    // A total counts as beside its number when the field before it has the key just below its own,
    // as TrackNo before TrackTotal.
    const bool beside_number = field > 0 && static_cast<size_t>(fields[field - 1].key) + 1 == key;
    // Without its number before it, a total borrows that number's label: DiscTotal alone reads
    // "DISC OF".
    if (total && !beside_number) return std::string(field_labels[key - 1]) + " " + std::string(field_labels[key]);
    return std::string(field_labels[key]);
}

namespace {

void draw_field(UiState& ui, Canvas& c, const TagForm& form, size_t i, const Rect& box) {
    const float s = ui.scale;
    const FormField& field = form.spec.fields[i];
    const std::string& edit = form.edits[i];
    // The focus is hidden on a read-only form, so no ring, glow or caret appears there.
    const bool focused = i == form.focused && !form.spec.save_block;
    // Trimmed comparison matches save_tag_form, so a field is marked exactly when saving would
    // send it.
    const bool changed = utf8::trim(edit) != utf8::trim(field.text);
    text_at(ui, c, kit::bold, tag_field_label(form, i), kit::at(ColorKey::violet_400), 10.5f * s, box.x, box.y - 8 * s,
            -1, 1, 1.4f * s);
    if (focused) c.drop_shadow(box, kit::at(ColorKey::cyan_500), 10 * s, 0, 10 * s, 0.28f);
    c.fill_rounded_rect(box, kit::solid(ColorKey::ink_900), 10 * s, 1);
    // The ring wins over the changed border, which wins over the plain one.
    if (focused) {
        c.stroke_rounded_rect(box, kit::at(ColorKey::focus_ring), 10 * s, 2 * s, 1);
    } else if (changed) {
        c.stroke_rounded_rect(box, kit::at(ColorKey::violet_400, 0.9f), 10 * s, 1 * s, 1);
    } else {
        c.stroke_rounded_rect(box, kit::at(ColorKey::border_subtle), 10 * s, 1 * s, 1);
    }
    const float cy = box.y + box.height / 2;
    const float text_x = box.x + 12 * s;
    float caret_x = text_x;
    if (!edit.empty()) {
        caret_x =
            text_at(ui, c, kit::regular, edit, kit::at(ColorKey::text_strong), 14 * s, text_x, cy, box.width - 24 * s) +
            1 * s;
    } else if (field.mixed) {
        text_at(ui, c, kit::regular, "Different", kit::at(ColorKey::text_dim), 14 * s, text_x, cy, box.width - 24 * s);
    }
    const bool caret_on =
        (static_cast<uint64_t>(ui.now) / static_cast<uint64_t>(ui_timing::caret_half_period_us)) % 2 == 0;
    if (focused && caret_on)
        c.fill_rounded_rect({caret_x, cy - 9 * s, 1.5f * s, 18 * s}, kit::solid(ColorKey::cyan_400), 0, 1);
}

std::string cover_caption(const TagForm& form) {
    switch (form.cover_action) {
        case CoverAction::Replace: return "New cover: " + form.chosen_cover;
        case CoverAction::Remove: return "The cover will be removed.";
        case CoverAction::Keep: break;
    }
    // A nonzero cover_key means the item already has a cover.
    return form.spec.cover_key != 0 ? "The cover stays." : "No cover yet.";
}

void draw_cover_block(UiState& ui, Canvas& c, const Library& lib, const TagForm& form, const TagFormLayout& l) {
    const float s = ui.scale;
    const Rect& box = l.cover;
    text_at(ui, c, kit::bold, "COVER", kit::at(ColorKey::violet_400), 10.5f * s, box.x, box.y - 6 * s, -1, 1, 1.4f * s);
    // Under Replace or Remove the preview drops the current cover by passing key 0.
    const uint64_t key = form.cover_action == CoverAction::Keep ? form.spec.cover_key : 0;
    draw_cover(ui, c, lib, box, key, cover_seed, 8 * s, 1);
    if (form.cover_action == CoverAction::Replace) {
        icon::render(ui.caches.icons, c, Icon::Upload, box.x + box.width / 2, box.y + box.height / 2, 22 * s,
                     kit::at(ColorKey::cyan_400), false, 1);
    }
    text_at(ui, c, kit::regular, cover_caption(form), kit::at(ColorKey::text_muted), 13 * s, l.caption_x, l.caption_y,
            l.caption_width);
}

}  // namespace

void draw_tag_form(UiState& ui, Canvas& c, const Library& lib, float width, float height) {
    const std::optional<TagFormLayout> layout = tag_form_layout(ui, width, height);
    if (!layout) return;
    const TagForm& form = *ui.lib.tag_form;
    draw_card(ui, c, layout->card, width, height);
    draw_heading(ui, c, form, *layout);
    for (size_t i = 0; i < layout->boxes.size(); ++i) draw_field(ui, c, form, i, layout->boxes[i]);
    draw_cover_block(ui, c, lib, form, *layout);
    for (const LabelButton& b : layout->buttons) {
        // Hover and press compare against the same TagButton hit that the hit test reports, and a
        // press shows only while still hovered.
        const LibHit self{HitKind::TagButton, b.action};
        const bool hovered = same_target(ui.lib.hover, self);
        draw_pill_button(ui, c, b, hovered, hovered && same_target(ui.lib.press, self));
    }
}

}  // namespace slx::lib_ui
