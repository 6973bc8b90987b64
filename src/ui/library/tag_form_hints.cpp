/*
 * Chooses which element of the open tag form a tooltip describes, and builds that tooltip's
 * sentence, key text and anchor rectangle. tag_form_hint_target reads the UI state to pick a
 * field, a button or nothing. tag_form_hint turns that pick into a Tooltip. It uses the same
 * layout the form is drawn with, so each anchor is the box or button rectangle on screen.
 */
#include "ui/library/tag_form_hints.hpp"

#include <string>

#include "ui/library/tag_form.hpp"
#include "ui/ui_state.hpp"

namespace slx::lib_ui {
namespace {

// Indexed by a field key's numeric value, in the same key order as the snapshot's field names. A
// key at or past the end gets an empty sentence instead of reading out of range.
constexpr std::string_view field_sentences[] = {
    "The song's name.",
    "Who performs the song.",
    "The album the song belongs to.",
    "Who the album is by, when it differs from the song's artist.",
    "The kind of music.",
    "The song's place on its disc.",
    "How many songs the disc holds.",
    "Which disc of the set the song is on.",
    "How many discs the set has.",
    "The year the recording came out.",
};

// Appended to a mixed field's sentence. The leading space makes it read as a second sentence.
constexpr std::string_view mixed_suffix = " The songs differ here: type to give them all the same, or leave it.";

}  // namespace

LibHit tag_form_hint_target(const UiState& ui) {
    const LibUi& st = ui.lib;
    const LibHit none{HitKind::None};
    // Any one of these stops a hint: no form open, tooltips turned off, a menu showing, a drag
    // under way, or a press not yet released.
    if (!st.tag_form || !ui.tooltips_enabled || !ui.menus.empty() || st.drag != LibDrag::None ||
        st.press.kind != HitKind::None) {
        return none;
    }
    // In keyboard mode the focused field wins even while the pointer rests on a button. The
    // focused index goes into the hit's index member, which tag_form_hint reads.
    if (ui.focus_visible) {
        // With no fields there is nothing to point at, so this returns none rather than an index 0
        // that does not exist.
        if (st.tag_form->spec.fields.empty()) return none;
        return {HitKind::TagField, 0, st.tag_form->focused};
    }
    if (st.hover.kind == HitKind::TagField || st.hover.kind == HitKind::TagButton) return st.hover;
    return none;
}

std::optional<Tooltip> tag_form_hint(UiState& ui, const LibHit& target, float width, float height) {
    // Without a layout there is nothing to anchor to. The form is dereferenced only after this
    // check.
    const std::optional<TagFormLayout> layout = tag_form_layout(ui, width, height);
    if (!layout) return std::nullopt;
    const TagForm& form = *ui.lib.tag_form;
    if (target.kind == HitKind::TagField) {
        // Indices past the field list give no hint; index 99 on a four-field form returns none.
        if (target.index >= form.spec.fields.size()) return std::nullopt;
        const FormField& field = form.spec.fields[target.index];
        const auto key = static_cast<size_t>(field.key);
        std::string text(key < std::size(field_sentences) ? field_sentences[key] : std::string_view());
        if (field.mixed) text += mixed_suffix;
        return Tooltip{std::move(text), "Tab", layout->boxes[target.index]};
    }
    if (target.kind != HitKind::TagButton) return std::nullopt;
    // A button hint is found by matching the hit's sub against each laid-out button's action. A
    // button the layout leaves out, such as Save on a read-only form, therefore gives no hint.
    for (const LabelButton& b : layout->buttons) {
        if (b.action != target.sub) continue;
        switch (static_cast<TagButton>(b.action)) {
            case TagButton::Save:
                return Tooltip{"Write these tags into the file or files. Nothing is changed until you do.", "Enter",
                               b.rect};
            case TagButton::Cancel:
                // A read-only form keeps only this button, so its text drops the mention of
                // saving.
                return Tooltip{form.spec.save_block ? "Close this." : "Close without saving.", "Esc", b.rect};
            case TagButton::Replace: return Tooltip{"Choose a JPEG or PNG picture for the cover.", "", b.rect};
            case TagButton::Remove:
                return Tooltip{"Take the cover picture out of the file or files, or put it back.", "", b.rect};
        }
    }
    // Reached when no laid-out button carries the hit's action.
    return std::nullopt;
}

}  // namespace slx::lib_ui
