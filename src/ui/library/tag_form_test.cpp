/*
 * Tests the tag form's own functions without the input router. They cover typing limits, focus
 * movement, what a save carries, cover choices, read-only behaviour, layout rectangles at several
 * scales and widths, and the JSON snapshot. Each test opens a form on the fixture's UiState with
 * open_tag_form, then drives it with tag_form_key, tag_form_text and tag_form_button. It then
 * checks the form's edits, its focus and the queued library requests.
 */
#include "ui/library/tag_form.hpp"

#include <gtest/gtest.h>

#include "core/utf8.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

// The starting texts of a track form, in key order.
TagFormSpec track_spec(std::vector<std::string> texts = {}) {
    // Track form with all ten keys in order, so a field's index equals its key value. The resize
    // pads a shorter text list with empty strings.
    TagFormSpec spec{"Edit tags", "a.mp3", {}, std::nullopt, TagFormKind::Track, 42, 0};
    texts.resize(10);
    for (uint8_t key = 0; key < 10; ++key) spec.fields.push_back({texts[key], static_cast<TagFieldKind>(key), false});
    return spec;
}

TagFormSpec album_spec() {
    // Album form with six fields in this order; only Artist is mixed. Its Album kind and id 7
    // reappear in saves.
    TagFormSpec spec{"Edit album tags", "3 songs · Blue", {}, std::nullopt, TagFormKind::Album, 7, 0};
    for (const TagFieldKind key : {TagFieldKind::Artist, TagFieldKind::Album, TagFieldKind::AlbumArtist,
                                   TagFieldKind::Genre, TagFieldKind::Year, TagFieldKind::DiscTotal}) {
        spec.fields.push_back({"", key, key == TagFieldKind::Artist});
    }
    return spec;
}

struct TagFormTest : ::testing::Test {
    UiState ui{false};

    // Decodes the text with utf8::next and sends one character key per code point, with no
    // modifiers.
    void type(std::string_view text) {
        for (size_t pos = 0; pos < text.size();) {
            lib_ui::tag_form_key(ui, Key::character(utf8::next(text, pos)), {});
        }
    }
    void press(Key key, Modifiers modifiers = {}) { lib_ui::tag_form_key(ui, key, modifiers); }
    // Button clicks and field clicks share one entry point, told apart by the hit kind. A field
    // click puts the field index in the hit's index member.
    void click(TagButton button) { lib_ui::tag_form_button(ui, {HitKind::TagButton, static_cast<uint8_t>(button)}); }
    void focus(uint64_t field) { lib_ui::tag_form_button(ui, {HitKind::TagField, 0, field}); }
    std::vector<lib_request::SaveTagEdit> saves() const {
        std::vector<lib_request::SaveTagEdit> out;
        for (const LibraryRequest& r : ui.lib.requests) {
            if (const auto* save = std::get_if<lib_request::SaveTagEdit>(&r)) out.push_back(*save);
        }
        return out;
    }
};

TEST_F(TagFormTest, NumberFieldsTakeFourDigitsAndTextFieldsTwoHundredCharacters) {
    lib_ui::open_tag_form(ui, track_spec());
    // Field 5 is track_no, a number field: the letter is dropped and a fifth digit is refused.
    focus(5);
    type("12a5");
    EXPECT_EQ(ui.lib.tag_form->edits[5], "125");
    type("67");
    EXPECT_EQ(ui.lib.tag_form->edits[5], "1256");
    focus(0);
    // A 300-character text is cut to 200.
    lib_ui::tag_form_text(ui, std::string(300, 'x'));
    EXPECT_EQ(ui.lib.tag_form->edits[0], std::string(200, 'x'));
    // Characters, not bytes; control characters never enter.
    press(Key::named("Backspace"));
    // After one Backspace there is room for one character. Of \x01, é, U+0085 and é, the two
    // control characters are dropped and the first é fills the room, so the second é is refused.
    lib_ui::tag_form_text(ui, "\x01\u00e9\u0085\u00e9");
    EXPECT_EQ(ui.lib.tag_form->edits[0], std::string(199, 'x') + "\u00e9");
    // Backspace removes the whole two-byte é, not a single byte.
    press(Key::named("Backspace"));
    EXPECT_EQ(ui.lib.tag_form->edits[0], std::string(199, 'x'));
    // Ctrl with a letter types nothing.
    press(Key::character(U'y'), {.ctrl = true});
    EXPECT_EQ(ui.lib.tag_form->edits[0].size(), 199u);
    // Extra Backspaces on an empty field do nothing.
    for (int i = 0; i < 1000; ++i) press(Key::named("Backspace"));
    EXPECT_EQ(ui.lib.tag_form->edits[0], "");
    press(Key(Key::Kind::Space));
    EXPECT_EQ(ui.lib.tag_form->edits[0], " ");
}

TEST_F(TagFormTest, FocusWrapsBothWays) {
    lib_ui::open_tag_form(ui, album_spec());
    // Up from the first of six fields wraps to the last. Tab from the last wraps to the first, and
    // Shift+Tab wraps back again.
    press(Key(Key::Kind::ArrowUp));
    EXPECT_EQ(ui.lib.tag_form->focused, 5u);
    press(Key::named("Tab"));
    EXPECT_EQ(ui.lib.tag_form->focused, 0u);
    press(Key::named("Tab"), {.shift = true});
    EXPECT_EQ(ui.lib.tag_form->focused, 5u);
    // Focusing an index past the end leaves focus where it was.
    focus(99);
    EXPECT_EQ(ui.lib.tag_form->focused, 5u);
}

TEST_F(TagFormTest, SavingSendsOnlyWhatChanged) {
    lib_ui::open_tag_form(ui, track_spec({"Song", "Ann", "", "", "", "3", "", "", "", "1999"}));
    focus(1);
    press(Key(Key::Kind::Space));  // only a space more: no change
    focus(9);
    // Four Backspaces clear the year "1999". The cleared field is sent as nullopt, not as an empty
    // string.
    for (int i = 0; i < 4; ++i) press(Key::named("Backspace"));
    focus(0);
    type("!");
    press(Key(Key::Kind::Enter));
    EXPECT_FALSE(ui.lib.tag_form);
    // Only title and year are sent. The artist, which only gained a space, is not.
    const std::vector<FieldEdit> edits = {{0, "Song!"}, {9, std::nullopt}};
    EXPECT_EQ(saves(), (std::vector<lib_request::SaveTagEdit>{{CoverAction::Keep, TagFormKind::Track, 42, edits}}));

    ui.lib.requests.clear();
    // Saving an unchanged form closes it without queueing any request.
    lib_ui::open_tag_form(ui, track_spec({"Song"}));
    click(TagButton::Save);
    EXPECT_FALSE(ui.lib.tag_form);
    EXPECT_TRUE(ui.lib.requests.empty());

    // An album form names the album with its own flag, not a library target.
    lib_ui::open_tag_form(ui, album_spec());
    // "Cy" goes into the album form's first field. The save carries kind Album and id 7 from the
    // spec.
    type("Cy");
    click(TagButton::Save);
    ASSERT_EQ(saves().size(), 1u);
    EXPECT_EQ(saves()[0].kind, TagFormKind::Album);
    EXPECT_EQ(saves()[0].id, 7u);
}

TEST_F(TagFormTest, TheCoverIsKeptRemovedOrReplaced) {
    lib_ui::open_tag_form(ui, track_spec());
    // Two presses of Remove toggle the cover back to Keep.
    click(TagButton::Remove);
    click(TagButton::Remove);
    EXPECT_EQ(ui.lib.tag_form->cover_action, CoverAction::Keep);
    click(TagButton::Replace);
    // Replace only asks for a picture. The action becomes Replace once choose_tag_cover delivers a
    // name.
    EXPECT_TRUE(std::holds_alternative<lib_request::ChooseCover>(ui.lib.requests.at(0)));
    lib_ui::choose_tag_cover(ui, "front.jpg");
    EXPECT_EQ(ui.lib.tag_form->cover_action, CoverAction::Replace);
    // Remove after a chosen picture switches to Remove and forgets the chosen name.
    click(TagButton::Remove);
    EXPECT_EQ(ui.lib.tag_form->cover_action, CoverAction::Remove);
    EXPECT_EQ(ui.lib.tag_form->chosen_cover, "");
    click(TagButton::Save);
    EXPECT_EQ(saves().at(0).cover_action, CoverAction::Remove);
    // A cover change alone is saved with an empty edit list.
    EXPECT_TRUE(saves().at(0).edits.empty());
}

TEST_F(TagFormTest, AReadOnlyFormOnlyCloses) {
    TagFormSpec spec = track_spec({"Song"});
    spec.save_block = "Solvane may only read this folder.";
    lib_ui::open_tag_form(ui, spec);
    // Typing and Backspace change nothing on a read-only form.
    type("x");
    press(Key::named("Backspace"));
    EXPECT_EQ(ui.lib.tag_form->edits[0], "Song");
    const auto layout = lib_ui::tag_form_layout(ui, 1920, 1080);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->buttons.size(), 1u);
    EXPECT_EQ(layout->buttons[0].label, "Close");
    // Four rows of 70 hold the ten track fields: title, two pairs and five numbers. The sum is
    // 558, 40 more than the editable track form's 518 at the same size.
    EXPECT_EQ(layout->card.height, 124 + 4 * 70 + 84 + 70);
    press(Key(Key::Kind::Enter));
    EXPECT_FALSE(ui.lib.tag_form);
    EXPECT_TRUE(ui.lib.requests.empty());
}

// Compares within 0.01 so float sums such as 224.8 pass.
void expect_field_rect(const Rect& r, Rect want) {
    EXPECT_NEAR(r.x, want.x, 0.01);
    EXPECT_NEAR(r.y, want.y, 0.01);
    EXPECT_NEAR(r.width, want.width, 0.01);
    EXPECT_NEAR(r.height, want.height, 0.01);
}

TEST_F(TagFormTest, LayoutOfATrackFormInAFullHdWindow) {
    lib_ui::open_tag_form(ui, track_spec());
    const auto layout = lib_ui::tag_form_layout(ui, 1920, 1080);
    ASSERT_TRUE(layout);
    // At scale 1 the card is 700 wide and centred across the width: (1920 − 700) / 2 = 610. The
    // inner width is 700 − 2·28 = 644. Paired fields are 315 + 14 + 315 = 644, and rows sit 70
    // apart.
    expect_field_rect(layout->card, {610, 224.8f, 700, 518});
    expect_field_rect(layout->boxes[0], {638, 328.8f, 644, 38});
    expect_field_rect(layout->boxes[1], {638, 398.8f, 315, 38});
    expect_field_rect(layout->boxes[2], {967, 398.8f, 315, 38});
    // Five numbers share the inner width: (644 - 4 * 14) / 5, below the 120 at most.
    expect_field_rect(layout->boxes[5], {638, 538.8f, 117.6f, 38});
    const LabelButton& save = layout->buttons[0];
    EXPECT_EQ(save.label, "Save");
    // Save ends at the inner right edge: 1162 + 120 = 1282 = 638 + 644. Cancel ends 10 to its
    // left: 1042 + 110 = 1152.
    expect_field_rect(save.rect, {1162, 684.8f, 120, 38});
    EXPECT_EQ(layout->buttons[1].label, "Cancel");
    expect_field_rect(layout->buttons[1].rect, {1042, 684.8f, 110, 38});
    expect_field_rect(layout->cover, {638, 224.8f + 84 + 280 + 22, 56, 56});
}

TEST_F(TagFormTest, LayoutAtDoubleScaleAndInANarrowWindow) {
    struct Case {
        float scale, width;
        Rect card, title, artist, first_number, save, cancel;
    };
    const Case cases[] = {
        // 1400 wide; rows of 139, the card's top held 12s from the window's.
        {2,
         1920,
         {260, 24, 1400, 1032},
         {316, 232, 1288, 76},
         {316, 371, 630, 76},
         {316, 649, 235.2f, 76},
         {1364, 940, 240, 76},
         {1124, 940, 220, 76}},
        // 468 wide: no pairs, six rows of 70.
        {1,
         500,
         {16, 168.8f, 468, 658},
         {44, 272.8f, 412, 38},
         {44, 342.8f, 412, 38},
         {44, 622.8f, 71.2f, 38},
         {336, 768.8f, 120, 38},
         {216, 768.8f, 110, 38}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ui.scale = c.scale;
        lib_ui::open_tag_form(ui, track_spec());
        const auto layout = lib_ui::tag_form_layout(ui, c.width, 1080);
        ASSERT_TRUE(layout);
        expect_field_rect(layout->card, c.card);
        expect_field_rect(layout->boxes[0], c.title);
        expect_field_rect(layout->boxes[1], c.artist);
        // Number width is (inner − 4 gaps) / 5. For the 500-wide case that is (412 − 56) / 5 =
        // 71.2, and at double scale (1288 − 112) / 5 = 235.2.
        expect_field_rect(layout->boxes[5], c.first_number);
        expect_field_rect(layout->buttons[0].rect, c.save);
        expect_field_rect(layout->buttons[1].rect, c.cancel);
    }
}

TEST_F(TagFormTest, NarrowCardsPutEveryTextFieldOnItsOwnRow) {
    // 540s and 560s wide cards: W − 32s.
    for (const auto& [scale, width, rows] : {std::tuple{1.0f, 572.0f, 6}, std::tuple{1.0f, 592.0f, 4},
                                             std::tuple{2.0f, 1184.0f, 4}, std::tuple{1.0f, 500.0f, 6}}) {
        // Cards of 540 (572 − 32) and 468 stack each text field on its own row: title, four text
        // fields and the numbers make six rows. Cards of 560, or 1120 at double scale, pair them
        // into four rows.
        ui.scale = scale;
        lib_ui::open_tag_form(ui, track_spec());
        const auto layout = lib_ui::tag_form_layout(ui, width, 1080);
        ASSERT_TRUE(layout);
        std::vector<float> tops;
        for (const Rect& box : layout->boxes) {
            if (std::ranges::find(tops, box.y) == tops.end()) tops.push_back(box.y);
        }
        EXPECT_EQ(tops.size(), static_cast<size_t>(rows)) << width << " at " << scale;
        // Below a card width of 460·scale the last button is drawn without a label. All four cases
        // here are wide enough to keep it.
        const bool labelled = layout->card.width >= 460 * scale;
        EXPECT_EQ(layout->buttons.back().label.empty(), !labelled);
    }
    // The album form pairs Artist with Album and Album Artist with Genre. Year and Disc Total
    // share a number row of their own.
    lib_ui::open_tag_form(ui, album_spec());
    ui.scale = 1;
    const auto album = lib_ui::tag_form_layout(ui, 1920, 1080);
    EXPECT_EQ(album->boxes[0].y, album->boxes[1].y);
    EXPECT_EQ(album->boxes[2].y, album->boxes[3].y);
    EXPECT_NE(album->boxes[3].y, album->boxes[4].y);
    EXPECT_EQ(album->boxes[4].y, album->boxes[5].y);
}

TEST_F(TagFormTest, TheSnapshotDescribesTheFormOnOneLine) {
    // No form open gives the literal null.
    EXPECT_EQ(lib_ui::tag_form_snapshot(ui, 1920, 1080), "null");
    TagFormSpec spec = album_spec();
    spec.subtitle = "2 songs · Blue";
    // The quotes and the backslash in this message come out escaped in the expected JSON.
    spec.save_block = "Solvane may only read \"this\" folder\\.";
    spec.fields[1].text = "Blue";
    spec.fields[4].text = "1999";
    lib_ui::open_tag_form(ui, spec);
    // Every field shows focus false because the form is read-only. The number fields reach their
    // 120 cap: 638 + 120 + 14 = 772.
    const std::string expected =
        R"({"title":"Edit album tags","subtitle":"2 songs · Blue","read_only":"Solvane may only read \"this\" )"
        R"(folder\\.","cover":"Keep","cover_name":"","card":{"x":610.0,"y":236.8,"w":700.0,"h":488.0},"fields":[)"
        R"({"key":"artist","value":"","orig":"","mixed":true,"focus":false,)"
        R"("rect":{"x":638.0,"y":380.8,"w":315.0,"h":38.0}},)"
        R"({"key":"album","value":"Blue","orig":"Blue","mixed":false,"focus":false,)"
        R"("rect":{"x":967.0,"y":380.8,"w":315.0,"h":38.0}},)"
        R"({"key":"album_artist","value":"","orig":"","mixed":false,"focus":false,)"
        R"("rect":{"x":638.0,"y":450.8,"w":315.0,"h":38.0}},)"
        R"({"key":"genre","value":"","orig":"","mixed":false,"focus":false,)"
        R"("rect":{"x":967.0,"y":450.8,"w":315.0,"h":38.0}},)"
        R"({"key":"year","value":"1999","orig":"1999","mixed":false,"focus":false,)"
        R"("rect":{"x":638.0,"y":520.8,"w":120.0,"h":38.0}},)"
        R"({"key":"disc_total","value":"","orig":"","mixed":false,"focus":false,)"
        R"("rect":{"x":772.0,"y":520.8,"w":120.0,"h":38.0}}],)"
        R"("buttons":[{"id":1,"label":"Close","rect":{"x":1172.0,"y":666.8,"w":110.0,"h":38.0}}]})";
    EXPECT_EQ(lib_ui::tag_form_snapshot(ui, 1920, 1080), expected);

    // Line breaks and other control characters become spaces.
    lib_ui::open_tag_form(ui, track_spec({"One\nTwo\x01"}));
    const std::string editable = lib_ui::tag_form_snapshot(ui, 1920, 1080);
    EXPECT_NE(editable.find(R"("value":"One Two ","orig":"One Two ","mixed":false,"focus":true)"), std::string::npos)
        << editable;
    click(TagButton::Remove);
    // After Remove, the button with id 3 reads Keep.
    EXPECT_NE(lib_ui::tag_form_snapshot(ui, 1920, 1080).find(R"("id":3,"label":"Keep")"), std::string::npos);
    // Escape closes the form, and the snapshot returns to null.
    press(Key(Key::Kind::Escape));
    EXPECT_EQ(lib_ui::tag_form_snapshot(ui, 1920, 1080), "null");
}

}  // namespace
}  // namespace slx
