// The open tag form through the library face's input router: it takes every
// key, paste and click, and nothing behind it answers.

#include <gtest/gtest.h>

#include "testing/library_input.hpp"
#include "ui/library/hits.hpp"
#include "ui/library/tag_form.hpp"
#include "ui/library/tag_form_hints.hpp"

namespace slx {
namespace {

using Cmds = std::vector<Command>;

// Four-field track form whose title starts with the given text. Artist is marked mixed, which the
// hint test relies on. Id 42 comes back in the saved request.
TagFormSpec titled_track_spec(std::string title = "Song") {
    TagFormSpec spec{"Edit tags", "a.mp3", {}, std::nullopt, TagFormKind::Track, 42, 0};
    spec.fields.push_back({std::move(title), TagFieldKind::Title, false});
    spec.fields.push_back({"", TagFieldKind::Artist, true});
    spec.fields.push_back({"", TagFieldKind::Album, false});
    spec.fields.push_back({"", TagFieldKind::Year, false});
    return spec;
}

// Drives the form through test::LibraryInput at 1920×1080, so every key, paste and click passes
// through the full input router rather than the form's own functions.
struct FormInput : ::testing::Test {
    test::LibraryInput in{1920, 1080};

    void open(TagFormSpec spec) { lib_ui::open_tag_form(in.ui, std::move(spec)); }
    // Reads a field's current edit text; only valid while a form is open.
    std::string edit(size_t field) const { return in.ui.lib.tag_form->edits[field]; }
    // Collects every SaveTagEdit among the queued library requests, in order, skipping other
    // request kinds.
    std::vector<lib_request::SaveTagEdit> saves() const {
        std::vector<lib_request::SaveTagEdit> out;
        for (const LibraryRequest& r : in.ui.lib.requests)
            if (const auto* save = std::get_if<lib_request::SaveTagEdit>(&r)) out.push_back(*save);
        return out;
    }
    // Dereferences the layout unchecked, so a form must be open. The size matches the fixture's
    // window.
    TagFormLayout layout() { return *lib_ui::tag_form_layout(in.ui, 1920, 1080); }
    // Finds a button's rectangle by its action code. A missing button is recorded as a failure and
    // yields an empty rect.
    Rect button(TagButton code) {
        for (const LabelButton& b : layout().buttons)
            if (b.action == static_cast<uint8_t>(code)) return b.rect;
        ADD_FAILURE() << "no button " << int(code);
        return {};
    }
    Cmds click_in(const Rect& r) { return in.click(r.x + r.width / 2, r.y + r.height / 2); }
};

TEST_F(FormInput, KeysThatMeanSomethingElseOnTheFaceTypeIntoTheForm) {
    open(titled_track_spec());
    // "3" would switch to Tracks, "/" to Search and "e" would open another form.
    for (const char32_t c : {U'3', U'/', U'e', U' '}) EXPECT_EQ(in.chr(c), Cmds{});
    // All four characters land in the title, which has focus on opening, after its starting text
    // "Song".
    EXPECT_EQ(edit(0), "Song3/e ");
    EXPECT_EQ(in.ui.lib.section, LibSection::Albums);
    EXPECT_EQ(in.named("Tab"), Cmds{});
    // Tab moves focus from the title to the next field instead of acting on the face.
    EXPECT_EQ(in.ui.lib.tag_form->focused, 1u);
    // Ctrl+Q does not reach the key table while the form is open.
    EXPECT_EQ(in.chr(U'q', {.ctrl = true}), Cmds{});
    EXPECT_EQ(in.key(Key(Key::Kind::Enter)), Cmds{});
    ASSERT_EQ(saves().size(), 1u);
    // The saved title lacks the trailing space the edit shows, so a save compares and sends the
    // value without it.
    EXPECT_EQ(saves()[0].edits, (std::vector<FieldEdit>{{0, "Song3/e"}}));
    EXPECT_FALSE(in.ui.lib.tag_form);
}

TEST_F(FormInput, PastesGoToTheFocusedFieldBeforeTheSearchField) {
    struct Case {
        const char* name;
        uint64_t field;
        std::string pasted;
        std::string after;
    };
    // For the 1 MB paste, the title keeps its 4 characters plus 196 of the paste, 200 in all. The
    // year field (index 3) keeps only digits, so "19x9y9" becomes "1999".
    const Case cases[] = {
        {"1 MB keeps what the title has room for", 0, std::string(1 << 20, 'm'), "Song" + std::string(196, 'm')},
        {"line feeds dropped", 0, "a\nb", "Songab"},
        {"letters into the year", 3, "19x9y9", "1999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The search field holds keyboard focus before the form opens. The paste must still go to
        // the form and leave the search text empty.
        in.ui.lib.focus = LibFocus::SearchField;
        open(titled_track_spec());
        in.ui.lib.tag_form->focused = c.field;
        EXPECT_EQ(in.send(input::Paste{c.pasted}), Cmds{});
        EXPECT_EQ(edit(c.field), c.after);
        EXPECT_EQ(in.ui.lib.search, "");
    }
}

TEST_F(FormInput, ClicksReachOnlyTheFormsFieldsAndButtons) {
    open(titled_track_spec());
    const TagFormLayout l = layout();
    const LibGeometry g = in.geometry();
    const lib_ui::InputContext cx{in.np, in.lib, false};
    // A point inside a field box hits TagField. A point in the card's corner, inside the form but
    // on no control, hits Nothing.
    EXPECT_EQ(lib_ui::hit_test(in.ui, g, cx, l.boxes[2].x + 5, l.boxes[2].y + 5).kind, HitKind::TagField);
    EXPECT_EQ(lib_ui::hit_test(in.ui, g, cx, l.card.x + 5, l.card.y + 5).kind, HitKind::Nothing);

    click_in(l.boxes[2]);
    EXPECT_EQ(in.ui.lib.tag_form->focused, 2u);
    in.chr(U'B');
    // The rail's Tracks entry lies under the scrim: nothing happens.
    const Rect tracks = g.rail_entries[4].rect;
    EXPECT_EQ(in.click(tracks.x + 5, tracks.y + 5), Cmds{});
    EXPECT_EQ(in.ui.lib.section, LibSection::Albums);
    ASSERT_TRUE(in.ui.lib.tag_form);

    // Replace queues a ChooseCover request for the application rather than changing the cover
    // itself.
    click_in(button(TagButton::Replace));
    EXPECT_EQ(in.ui.lib.requests.back(), LibraryRequest(lib_request::ChooseCover{}));
    click_in(button(TagButton::Save));
    ASSERT_EQ(saves().size(), 1u);
    // Only field 2, where "B" was typed, is sent. The cover stays Keep because no picture was
    // delivered.
    EXPECT_EQ(saves()[0], (lib_request::SaveTagEdit{CoverAction::Keep, TagFormKind::Track, 42, {{2, "B"}}}));
    EXPECT_FALSE(in.ui.lib.tag_form);
}

TEST_F(FormInput, AReadOnlyFormAnswersOnlyToClose) {
    TagFormSpec spec = titled_track_spec();
    spec.save_block = "This folder is read-only.";
    open(spec);
    const TagFormLayout l = layout();
    // A read-only form lays out a single button, the one that closes it.
    ASSERT_EQ(l.buttons.size(), 1u);
    click_in(l.boxes[2]);
    // Clicking a field on a read-only form leaves focus on the title.
    EXPECT_EQ(in.ui.lib.tag_form->focused, 0u);
    in.send(input::Paste{"x"});
    // The paste is ignored too.
    EXPECT_EQ(edit(0), "Song");
    click_in(l.buttons[0].rect);
    EXPECT_FALSE(in.ui.lib.tag_form);
    // Closing a read-only form queues no request.
    EXPECT_TRUE(in.ui.lib.requests.empty());
}

TEST_F(FormInput, HintsNameTheFieldOrButtonAndTheirTexts) {
    TagFormSpec spec = titled_track_spec();
    open(spec);
    const TagFormLayout l = layout();
    // Hover over the Artist box, the field the spec marks mixed.
    in.move(l.boxes[1].x + 3, l.boxes[1].y + 3);
    const LibHit artist = lib_ui::tag_form_hint_target(in.ui);
    EXPECT_EQ(artist, (LibHit{HitKind::TagField, 0, 1, 0}));
    const auto mixed = lib_ui::tag_form_hint(in.ui, artist, 1920, 1080);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->key_hint, "Tab");
    EXPECT_TRUE(mixed->text.ends_with(" The songs differ here: type to give them all the same, or leave it."));
    // The tooltip is anchored on the hovered field's own box.
    EXPECT_EQ(mixed->anchor.y, l.boxes[1].y);
    const auto title = lib_ui::tag_form_hint(in.ui, {HitKind::TagField, 0, 0}, 1920, 1080);
    EXPECT_FALSE(title->text.ends_with("or leave it."));
    // An index past the four fields yields no tooltip.
    EXPECT_FALSE(lib_ui::tag_form_hint(in.ui, {HitKind::TagField, 0, 99}, 1920, 1080));

    const Rect save = button(TagButton::Save);
    in.move(save.x + 3, save.y + 3);
    const auto save_tip = lib_ui::tag_form_hint(in.ui, lib_ui::tag_form_hint_target(in.ui), 1920, 1080);
    ASSERT_TRUE(save_tip);
    EXPECT_EQ(save_tip->key_hint, "Enter");
    // Keyboard mode names the focused field, not the hovered button.
    in.named("Tab");
    // Tab moved focus to field 1, and that field is reported although the pointer still rests on
    // Save.
    EXPECT_EQ(lib_ui::tag_form_hint_target(in.ui), (LibHit{HitKind::TagField, 0, 1, 0}));
    in.ui.tooltips_enabled = false;
    EXPECT_EQ(lib_ui::tag_form_hint_target(in.ui).kind, HitKind::None);

    spec.save_block = "Read-only.";
    open(spec);
    // On a read-only form the only button is action 1, Cancel, and it reads "Close this.". Action
    // 0, Save, is not laid out, so it gives nothing.
    const auto close = lib_ui::tag_form_hint(in.ui, {HitKind::TagButton, 1}, 1920, 1080);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->text, "Close this.");
    EXPECT_FALSE(lib_ui::tag_form_hint(in.ui, {HitKind::TagButton, 0}, 1920, 1080)) << "no Save when read-only";
}

TEST_F(FormInput, TheCaretBlinksOnlyWhileTheFormTakesTyping) {
    NowPlaying np;
    in.ui.lib.face = LibFace::Library;
    for (const bool read_only : {false, true}) {
        TagFormSpec spec = titled_track_spec();
        if (read_only) spec.save_block = "Read-only.";
        open(spec);
        // The first two ticks set the blink going. The third starts a new half period, and tick
        // reports true only for the editable form, because a read-only form takes no typing.
        in.ui.tick(1'000'000, np);
        in.ui.tick(1'050'000, np);
        // The next half period of the blink begins.
        EXPECT_EQ(in.ui.tick(1'100'000, np), !read_only) << read_only;
    }
}

}  // namespace
}  // namespace slx
