/*
 * Exercises the dialog card with Google Test: the geometry layout gives, how the first focus is
 * chosen and when it resets, the Commands that keys and presses produce, hint texts and timing,
 * the field's visible tail, and drawing. The Card helper feeds events through handle_input with a
 * clock that advances 1000 per event. Most geometry checks compare against plain logical numbers,
 * so they rely on the default scale being 1. The drawing cases compare UI state or pixels with a
 * second drawing rather than with stored images.
 */
#include "ui/sheets/dialog.hpp"

#include <gtest/gtest.h>

#include "testing/player_screens.hpp"
#include "ui/kit/paint_kit_impl.hpp"
#include "ui/kit/tooltip_card.hpp"
#include "ui/player/input_test_impl.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

using Cmds = std::vector<Command>;
using KeyKind = Key::Kind;

// Builds a card titled "Card" with one short paragraph, `rows` unchecked rows named "Row i" that
// each carry a note, and the given buttons, written as {label}, {label, primary} or {label,
// primary, enabled}.
DialogModel with_buttons(std::vector<DialogButton> buttons, size_t rows = 0) {
    DialogModel m;
    m.title = "Card";
    m.paragraphs = {"Short."};
    for (size_t i = 0; i < rows; ++i) m.rows.push_back({"Row " + std::to_string(i), "A note.", false});
    m.buttons = std::move(buttons);
    return m;
}

// Two short buttons fit on one line, right-aligned at the 28-unit padding with an 8-unit gap
// between them. The settings dialog's seven buttons stack at full inner width with a 50-unit
// pitch.
TEST(DialogLayout, ButtonsStandOnOneLineOrStack) {
    UiState ui(false);
    const DialogModel fits = with_buttons({{"Later"}, {"Update now", true}});
    auto l = dialog::layout(ui, fits);
    ASSERT_EQ(l.buttons.size(), 2u);
    const float right = l.card.x + l.card.width - 28;
    EXPECT_FLOAT_EQ(l.buttons[1].x + l.buttons[1].width, right);
    EXPECT_FLOAT_EQ(l.buttons[0].x + l.buttons[0].width + 8, l.buttons[1].x);
    EXPECT_FLOAT_EQ(l.buttons[0].y, l.buttons[1].y);
    EXPECT_FLOAT_EQ(l.buttons[0].width, 96);  // short labels take the least width

    const DialogModel stacked = test::settings_dialog();
    l = dialog::layout(ui, stacked);
    ASSERT_EQ(l.buttons.size(), 7u);
    for (size_t i = 0; i < l.buttons.size(); ++i) {
        EXPECT_FLOAT_EQ(l.buttons[i].x, l.card.x + 28);
        EXPECT_FLOAT_EQ(l.buttons[i].width, l.card.width - 56);
        EXPECT_FLOAT_EQ(l.buttons[i].height, 42);
        if (i > 0) {
            EXPECT_FLOAT_EQ(l.buttons[i].y - l.buttons[i - 1].y, 50);
        }
    }
    // The card ends 28 units below the last stacked button's 50-unit slot.
    EXPECT_FLOAT_EQ(l.card.y + l.card.height, l.buttons.back().y + 50 + 28);
}

// Once the title needs more than 460 units, its width decides the card, and the test checks that
// the title then fits untruncated in the space draw gives it. A 400-wide window clamps the card to
// 400 - 32 = 368.
TEST(DialogLayout, ALongTitleWidensTheCardSoItShowsWhole) {
    UiState ui(false);
    ui.set_viewport(1280, 720, 1);
    DialogModel m = with_buttons({{"No thanks"}, {"Set as default", true}});
    m.title = "Make Solvane your default media player?";
    const auto l = dialog::layout(ui, m);
    EXPECT_GT(l.card.width, 460);
    EXPECT_EQ(ui.caches.fonts.fit_text(ui::kit::bold, m.title, 20, l.card.width - 56 - 44), m.title);
    // A short title keeps the usual width; a narrow window still bounds the card.
    EXPECT_FLOAT_EQ(dialog::layout(ui, with_buttons({{"Later"}})).card.width, 460);
    ui.set_viewport(400, 720, 1);
    EXPECT_FLOAT_EQ(dialog::layout(ui, m).card.width, 368);
}

TEST(DialogLayout, LowWindowsShrinkRowsDownTo24) {
    // At 720 high, five rows fit at 60. At 400 high the card needs 179 + 5 × rh ≤ 384, so rh stops
    // at 40. At 200 high nothing fits, and the height stops at its floor of 24.
    const std::pair<uint32_t, float> cases[] = {{720, 60}, {400, 40}, {200, 24}};
    for (const auto& [height, row_height] : cases) {
        UiState ui(false);
        ui.set_viewport(1280, height, 1);
        const DialogModel m = with_buttons({{"Close", true}}, 5);
        const auto l = dialog::layout(ui, m);
        EXPECT_FLOAT_EQ(l.row_height, row_height);
        EXPECT_FLOAT_EQ(l.rows[1].row.y - l.rows[0].row.y, row_height);
        EXPECT_FLOAT_EQ(l.rows[0].row.height, row_height - 4);
        EXPECT_FLOAT_EQ(l.rows[0].toggle.y, l.rows[0].row.y + (row_height - 4) / 2 - 14);
        // 72 + one body line of 21, then 4 to the rows.
        EXPECT_FLOAT_EQ(l.rows[0].row.y - l.card.y, 97);
        EXPECT_EQ(ui.dialog_body_lines, std::vector<std::string>{"Short."});
    }
}

TEST(DialogLayout, FieldProgressAndBack) {
    UiState ui(false);
    DialogModel m = with_buttons({{"Preview", true}});
    m.paragraphs = {"One.", "Two."};
    m.text_field = DialogTextField{"Link or CSS", "", "https://…"};
    m.progress = 500;
    m.back_label = "Settings";
    const auto l = dialog::layout(ui, m);
    // Two paragraphs give a 122-unit text header. The bar sits 8 units below it; the field sits 24
    // further for the bar plus its own 24; the button comes after the field's 70 units and the
    // 12-unit gap.
    const float hdr = 72 + 21 * 2 + 8;  // two lines, two paragraphs
    ASSERT_TRUE(l.progress && l.text_box && l.back);
    EXPECT_FLOAT_EQ(l.progress->y - l.card.y, hdr + 8);
    EXPECT_FLOAT_EQ(l.text_box->y - l.card.y, hdr + 24 + 24);
    EXPECT_FLOAT_EQ(l.buttons[0].y - l.card.y, hdr + 24 + 70 + 12);
    EXPECT_FLOAT_EQ(l.back->x, l.card.x + 28);
    ASSERT_EQ(l.line_tops.size(), 2u);
    EXPECT_FLOAT_EQ(l.line_tops[1] - l.line_tops[0], 21 + 8);

    // progress_fill clamps 65535 to full width, gives half at 500, and keeps 8 units per scale at
    // 0.
    const Rect bar{10, 20, 300, 8};
    EXPECT_FLOAT_EQ(dialog::progress_fill(bar, 65535, 1).width, 300);
    EXPECT_FLOAT_EQ(dialog::progress_fill(bar, 1000, 1).width, 300);
    EXPECT_FLOAT_EQ(dialog::progress_fill(bar, 500, 1).width, 150);
    EXPECT_FLOAT_EQ(dialog::progress_fill(bar, 0, 2).width, 16);
}

TEST(DialogFocus, FirstFocusAndResets) {
    struct Case {
        std::optional<size_t> focus;
        std::vector<DialogButton> buttons;
        size_t rows;
        std::optional<size_t> expected;
    };
    // An enabled default button wins (2 rows + 1 = 3). A disabled default falls to the primary (2
    // + 2 = 4). A disabled primary is skipped for the next enabled primary. An out-of-range
    // default with no primary gives 0, and no rows or buttons leave the focus invalid.
    const Case cases[] = {
        {1, {{"A"}, {"B"}, {"C", true}}, 2, 3},
        {1, {{"A"}, {"B", false, false}, {"C", true}}, 2, 4},  // the default is disabled: the primary
        {std::nullopt, {{"A"}, {"B", true, false}, {"C", true}}, 0, 2},
        {7, {{"A"}, {"B"}}, 1, 0},
        {std::nullopt, {}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        UiState ui(false);
        DialogModel m = with_buttons(c.buttons, c.rows);
        m.focus = c.focus;
        dialog::sync_focus(ui, m);
        EXPECT_EQ(ui.dialog_focus.valid, c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(ui.dialog_focus.index, *c.expected);
        }
    }
    // Rows come before buttons, matching the combined focus index.
    EXPECT_EQ(dialog::focus_order(2, 1), (std::vector<std::pair<DialogPart, size_t>>{
                                             {DialogPart::Row, 0}, {DialogPart::Row, 1}, {DialogPart::Button, 0}}));

    // A focus set by hand survives a change of paragraphs, which the signature ignores, but a
    // changed button label resets it to the primary at index 1.
    UiState ui(false);
    DialogModel m = with_buttons({{"A"}, {"B", true}});
    dialog::sync_focus(ui, m);
    EXPECT_EQ(ui.dialog_focus.index, 1u);
    ui.dialog_focus.index = 0;
    m.paragraphs = {"Other text"};  // not part of the signature
    dialog::sync_focus(ui, m);
    EXPECT_EQ(ui.dialog_focus.index, 0u);
    m.buttons[0].label = "A2";
    dialog::sync_focus(ui, m);
    EXPECT_EQ(ui.dialog_focus.index, 1u);
}

// Keeps one UiState and model across events; each event advances the clock by 1000, so
// handle_input always sees increasing times.
struct Card {
    UiState ui{false};
    DialogModel m;
    int64_t t = 1'000'000;
    explicit Card(DialogModel model) : m(std::move(model)) {}
    Cmds send(const UiEvent& e) { return dialog::handle_input(ui, e, t += 1000, m); }
    Cmds key(KeyKind kind, Modifiers mods = {}) { return send(test::key_press(Key(kind), mods)); }
    dialog::DialogLayout layout() { return dialog::layout(ui, m); }
};

TEST(DialogInput, BackspaceEscapeAndBack) {
    struct Case {
        bool field, back;
        UiEvent event;
        Cmds expected;
    };
    // Backspace erases when there is a field, goes back when there is no field but a Back, and
    // otherwise, or with Ctrl, does nothing. Escape goes back when Back exists and closes
    // otherwise, with or without a field.
    const Case cases[] = {
        {true, true, test::named_press("Backspace"), {cmd::EraseText{}}},
        {true, false, test::named_press("Backspace"), {cmd::EraseText{}}},
        {false, true, test::named_press("Backspace"), {cmd::DialogBack{}}},
        {false, false, test::named_press("Backspace"), {}},
        {true, true, test::named_press("Backspace", test::ctrl()), {}},
        {true, true, test::key_press(Key(KeyKind::Escape)), {cmd::DialogBack{}}},
        {false, false, test::key_press(Key(KeyKind::Escape)), {cmd::CloseDialog{}}},
        {true, false, test::key_press(Key(KeyKind::Escape)), {cmd::CloseDialog{}}},
        {true, true, test::key_press(Key(KeyKind::ArrowLeft), {.alt = true}), {cmd::DialogBack{}}},
    };
    for (const Case& c : cases) {
        DialogModel m = with_buttons({{"Close", true}});
        if (c.field) m.text_field = DialogTextField{"Link", "abc", ""};
        if (c.back) m.back_label = "Settings";
        Card card(m);
        EXPECT_EQ(card.send(c.event), c.expected);
    }
}

TEST(DialogInput, TypingIntoTheField) {
    DialogModel m = with_buttons({{"Close", true}});
    m.text_field = DialogTextField{"Link", "", ""};
    // Ctrl and Super block typing but Alt does not. Control characters and the C1 range are
    // refused, while 0xA0 up to 0x10FFFF are typed.
    const std::tuple<char32_t, Modifiers, bool> cases[] = {
        {U'a', {}, true},
        {U'A', test::shift(), true},
        {U'a', test::ctrl(), false},
        {U'a', {.super = true}, false},
        {U'a', {.alt = true}, true},
        {0x0, {}, false},
        {0x1F, {}, false},
        {0x7F, {}, false},
        {0x9F, {}, false},
        {0xA0, {}, true},
        {0x10FFFF, {}, true},
        {U'é', {}, true},
    };
    for (const auto& [c, mods, typed] : cases) {
        Card card(m);
        const Cmds expected = typed ? Cmds{cmd::TypeText{uint32_t(c)}} : Cmds{};
        EXPECT_EQ(card.send(test::char_press(c, mods)), expected) << uint32_t(c);
    }
    Card card(m);
    EXPECT_EQ(card.key(KeyKind::Space), Cmds{cmd::TypeText{U' '}});
    // Backspace keeps erasing however often it is sent, since the model's value is never changed
    // here.
    for (int i = 0; i < 10'000; ++i) ASSERT_EQ(card.send(test::named_press("Backspace")), Cmds{cmd::EraseText{}});
}

TEST(DialogInput, KeysMoveTheFocusWithWrapAround) {
    // Two rows and two buttons, with the primary "B" focused first at 3. ArrowRight wraps to 0,
    // ArrowUp goes back to 3, Shift+Tab goes to 2 and Tab to 3. Enter presses button 1, two
    // ArrowDowns reach 1, and Space toggles row 1.
    Card card(with_buttons({{"A"}, {"B", true}}, 2));
    dialog::sync_focus(card.ui, card.m);
    EXPECT_EQ(card.ui.dialog_focus.index, 3u);
    card.key(KeyKind::ArrowRight);
    EXPECT_EQ(card.ui.dialog_focus.index, 0u);
    card.key(KeyKind::ArrowUp);
    EXPECT_EQ(card.ui.dialog_focus.index, 3u);
    card.send(test::named_press("Tab", test::shift()));
    EXPECT_EQ(card.ui.dialog_focus.index, 2u);
    card.send(test::named_press("Tab"));
    EXPECT_EQ(card.ui.dialog_focus.index, 3u);
    EXPECT_EQ(card.key(KeyKind::Enter), Cmds{cmd::ApplySetting{1}});
    card.key(KeyKind::ArrowDown);
    card.key(KeyKind::ArrowDown);
    EXPECT_EQ(card.key(KeyKind::Space), Cmds{cmd::ToggleDialogRow{1}});
}

TEST(DialogInput, DisabledButtonsTakeFocusButSendNothing) {
    // The only primary is disabled and there are no rows, so the first focus is index 0, that same
    // button. Pressing it still moves the focus there but sends nothing, and so does Enter.
    Card card(with_buttons({{"Update now", true, false}, {"Later"}}));
    const auto l = card.layout();
    const Rect b = l.buttons[0];
    EXPECT_EQ(card.send(test::press(b.x + 2, b.y + 2)), Cmds{});
    EXPECT_EQ(card.ui.dialog_focus.index, 0u);
    EXPECT_EQ(card.key(KeyKind::Enter), Cmds{});
    const Rect later = l.buttons[1];
    EXPECT_EQ(card.send(test::press(later.x + 2, later.y + 2)), Cmds{cmd::ApplySetting{1}});
    // A press with button 1 is expected to send nothing.
    EXPECT_EQ(card.send(test::press(later.x + 2, later.y + 2, 1)), Cmds{});  // right button
}

TEST(DialogInput, PressesOnCloseBackRowsAndNothing) {
    // Close sends CloseDialog, a row toggles and takes the focus, Back goes back and invalidates
    // the focus, and an empty spot sends nothing. Moves set the hover to Back, to a row, or to
    // none.
    DialogModel m = with_buttons({{"Close", true}}, 3);
    m.back_label = "Settings";
    Card card(m);
    const auto l = card.layout();
    EXPECT_EQ(card.send(test::press(l.close.x + 1, l.close.y + 1)), Cmds{cmd::CloseDialog{}});
    EXPECT_EQ(card.send(test::press(l.rows[2].row.x + 1, l.rows[2].row.y + 1)), Cmds{cmd::ToggleDialogRow{2}});
    EXPECT_EQ(card.ui.dialog_focus.index, 2u);
    EXPECT_EQ(card.send(test::press(l.back->x + 1, l.back->y + 1)), Cmds{cmd::DialogBack{}});
    EXPECT_FALSE(card.ui.dialog_focus.valid);
    EXPECT_EQ(card.send(test::press(1, 1)), Cmds{});  // outside the card: nothing
    card.send(test::move(l.back->x + 1, l.back->y + 1));
    EXPECT_EQ(card.ui.dialog_hover.kind, DialogPart::Back);
    card.send(test::move(l.rows[1].row.x + 1, l.rows[1].row.y + 1));
    EXPECT_EQ(card.ui.dialog_hover.kind, DialogPart::Row);
    EXPECT_EQ(card.ui.dialog_hover.index, 1);
    card.send(test::move(1, 1));
    EXPECT_EQ(card.ui.dialog_hover.kind, DialogPart::None);
}

TEST(DialogInput, EntriesPastTheCommandByteSendNothing) {
    // Three hundred compact rows in a 16384-high window all lie inside it, so row 299 can be
    // pressed. Past the command byte, it takes the focus but sends nothing, by press or by Space.
    // Row 255 still toggles, and hovering row 299 reports no hover.
    Card card(with_buttons({{"Close", true}}, 300));
    card.m.compact = true;
    card.ui.set_viewport(1280, 16384, 1);
    const auto l = card.layout();
    const Rect last = l.rows[299].row;
    EXPECT_EQ(card.send(test::press(last.x + 1, last.y + 1)), Cmds{});
    EXPECT_EQ(card.ui.dialog_focus.index, 299u);
    EXPECT_EQ(card.key(KeyKind::Space), Cmds{});
    const Rect r255 = l.rows[255].row;
    EXPECT_EQ(card.send(test::press(r255.x + 1, r255.y + 1)), Cmds{cmd::ToggleDialogRow{255}});
    card.send(test::move(last.x + 1, last.y + 1));
    EXPECT_EQ(card.ui.dialog_hover.kind, DialogPart::None);
}

TEST(DialogHint, ButtonTexts) {
    // Closing, postponing and refusing words map to fixed texts by case-insensitive prefix. Other
    // labels drop a trailing ellipsis and gain a full stop.
    const std::pair<const char*, const char*> cases[] = {
        {"Close", "Close this dialog."},
        {"Done", "Close this dialog."},
        {"Later", "Not now: nothing changes."},
        {"Cancel", "Not now: nothing changes."},
        {"No thanks", "No, and do not ask again."},
        {"Audio settings\u2026", "Audio settings."},
        {"Update now", "Update now."},
        {"CLOSE ALL", "Close this dialog."},
    };
    for (const auto& [label, text] : cases) EXPECT_EQ(dialog::button_hint(label), text);
}

TEST(DialogHint, FollowsFocusOrHoverAfterTheDelay) {
    // With the focus shown, the hint waits for sync_focus and for the rest delay, then names the
    // primary button with Enter. With the focus hidden it follows the hovered row or Back, and
    // turning tooltips off hides it.
    UiState ui(false);
    NowPlaying np;
    np.dialog = with_buttons({{"Later"}, {"Update now", true}}, 1);
    np.dialog->back_label = "Settings";
    ui.focus_visible = true;
    ui.tick(1'000'000, np);
    EXPECT_FALSE(dialog::hint(ui, np));  // the focus is not synchronised yet
    dialog::sync_focus(ui, *np.dialog);
    ui.tick(1'100'000, np);
    EXPECT_FALSE(dialog::hint(ui, np));
    ui.tick(1'549'999, np);
    EXPECT_FALSE(dialog::hint(ui, np));
    EXPECT_TRUE(ui.tick(1'550'000, np));
    auto tip = dialog::hint(ui, np);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->text, "Update now.");
    EXPECT_EQ(tip->key_hint, "Enter");

    ui.focus_visible = false;
    ui.dialog_hover = {DialogPart::Row, 0};
    ui.tick(2'000'000, np);
    ui.tick(2'450'000, np);
    tip = dialog::hint(ui, np);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->text, "Row 0. A note.");
    EXPECT_EQ(tip->key_hint, "Space");

    ui.dialog_hover = {DialogPart::Back, 0};
    ui.tick(3'000'000, np);
    ui.tick(3'450'000, np);
    tip = dialog::hint(ui, np);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->text, "Back to Settings.");
    EXPECT_EQ(tip->key_hint, "Esc / Backspace");
    ui.tooltips_enabled = false;
    EXPECT_FALSE(dialog::hint(ui, np));
}

TEST(DialogHint, AButtonsHintLeavesTheTypedTextReadable) {
    // The theme card after Preview: the focus stays on Preview, right under
    // the field, with Apply beside or below it.
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{800, 500}, std::pair{640, 720}}) {
        UiState ui(false);
        ui.viewport_width = width;
        ui.viewport_height = height;
        NowPlaying np;
        np.dialog = with_buttons({{"Preview"}, {"Apply", true}, {"Reset to Moonflax"}, {"Close"}});
        np.dialog->paragraphs = {"Now: Moonflax.", "Paste the link to a design system, or its CSS.",
                                 "Previewing Dusk: the accent was darkened to stay readable."};
        np.dialog->text_field = DialogTextField{"Link or CSS", ":root { --accent: #ff8800; }", "https://…"};
        np.dialog->back_label = "Settings";
        ui.focus_visible = true;
        dialog::sync_focus(ui, *np.dialog);
        ui.dialog_focus.index = 0;
        ui.tick(1'000'000, np);
        ui.tick(1'450'000, np);
        const auto tip = dialog::hint(ui, np);
        ASSERT_TRUE(tip);
        ASSERT_EQ(tip->text, "Preview.");
        const auto card = tooltip::layout(ui, *tip, float(width), float(height));
        const auto box = dialog::layout(ui, *np.dialog).text_box;
        ASSERT_TRUE(box);
        EXPECT_FALSE(card.shown && overlaps(card.card, *box)) << width << "x" << height;
    }
}

TEST(DialogField, TailKeepsTheLastCharactersThatFit) {
    UiState ui(false);
    // A short value stays whole, the digits keep exactly the last four that fit, and width 0 keeps
    // one character. A 400000-byte value ending in a two-byte character is cut to its last 400
    // characters: 399 single bytes plus that one character.
    EXPECT_EQ(dialog::visible_tail(ui, "short", 1000), "short");
    const std::string digits = "0123456789";
    const std::string tail = dialog::visible_tail(ui, digits, ui.caches.fonts.measure_text(0, "6789", 14) + 0.01f);
    EXPECT_EQ(tail, "6789");
    EXPECT_EQ(dialog::visible_tail(ui, "wide", 0), "e");  // at least one character stays
    std::string huge(400'000, 'x');
    huge.replace(huge.size() - 1, 1, "\u00e9");
    const std::string cut = dialog::visible_tail(ui, huge, 100000);
    EXPECT_EQ(cut.size(), 399u + 2u);  // the last 400 characters
}

TEST(DialogDraw, WithoutAModelTheStateIsReset) {
    // Drawing with a model marks input active and sets the focus and the signature. Drawing
    // without one clears dialog_input, focus, hover, signature and body lines.
    UiState ui(false);
    Canvas canvas;
    canvas.resize(1280, 720);
    NowPlaying np;
    np.dialog = with_buttons({{"Close", true}}, 2);
    ui.dialog_hover = {DialogPart::Row, 1};
    dialog::draw(ui, canvas, np);
    EXPECT_TRUE(ui.dialog_input);
    EXPECT_TRUE(ui.dialog_focus.valid);
    EXPECT_FALSE(ui.dialog_signature.empty());
    np.dialog.reset();
    dialog::draw(ui, canvas, np);
    EXPECT_FALSE(ui.dialog_input);
    EXPECT_FALSE(ui.dialog_focus.valid);
    EXPECT_EQ(ui.dialog_hover.kind, DialogPart::None);
    EXPECT_TRUE(ui.dialog_signature.empty());
    EXPECT_TRUE(ui.dialog_body_lines.empty());
}

TEST(DialogDraw, HostileModelsAndWindows) {
    // Oversized labels, a million-byte paragraph, 300 rows, a 400000-byte field, an empty model
    // and progress values up to 65535 are drawn at window sizes from 1 × 1 to 16384 square and at
    // scales 0.5 and 4. The canvas is at most 640 × 360, and only completion with input active is
    // checked.
    DialogModel big = with_buttons({{std::string(4096, 'W'), true}, {"Later"}}, 300);
    big.paragraphs.assign(1000, "A paragraph of a few words.");
    big.paragraphs.push_back(std::string(1 << 20, 'p'));
    big.rows[3].label = std::string(4096, 'L');
    big.text_field = DialogTextField{"Link", std::string(400'000, 'v'), ""};
    big.back_label = "Sett\xef\xbf\xbdngs";
    DialogModel empty;
    std::vector<DialogModel> models{big, empty};
    for (uint16_t p : {0, 1000, 65535}) {
        DialogModel m = with_buttons({{"Cancel"}});
        m.progress = p;
        models.push_back(m);
    }
    for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{640u, 360u}, std::pair{16384u, 16384u}}) {
        for (float s : {0.5f, 4.0f}) {
            for (const DialogModel& m : models) {
                UiState ui(false);
                ui.set_viewport(w, h, s);
                ui.focus_visible = true;
                Canvas canvas;
                canvas.resize(std::min(w, 640u), std::min(h, 360u));  // the card may overflow it
                NowPlaying np;
                np.dialog = m;
                dialog::draw(ui, canvas, np);
                EXPECT_TRUE(ui.dialog_input);
            }
        }
    }
}

// The focus ring is drawn last, over the focused entry: the card with the
// focus shown equals the card without it with the ring drawn on top.
TEST(DialogDraw, TheFocusRingGoesOverTheFocusedEntry) {
    const DialogModel m = with_buttons({{"Later"}, {"Update now", true}}, 2);
    // Only the rows and the plain button are compared, since focus also adds the primary button's
    // shadow and its pixels would differ by more than the ring.
    for (size_t focus : {size_t(0), size_t(1), size_t(2)}) {  // rows and the plain button
        NowPlaying np;
        np.dialog = m;
        const auto draw = [&](bool shown) {
            UiState ui(false);
            ui.set_viewport(640, 480, 1);
            dialog::sync_focus(ui, m);
            ui.dialog_focus.index = focus;
            ui.focus_visible = shown;
            Canvas c;
            c.resize(640, 480);
            dialog::draw(ui, c, np);
            const dialog::DialogLayout l = dialog::layout(ui, m);
            // Returns the canvas and the focused entry's rectangle, counting rows first and then
            // buttons.
            return std::pair{c, focus < 2 ? l.rows[focus].row : l.buttons[focus - 2]};
        };
        const auto [focused, entry] = draw(true);
        auto [plain, same_entry] = draw(false);
        // Drawing the ring by hand on the unfocused card must give the same pixels as the focused
        // draw.
        ui::kit::focus_ring(plain, entry, 1, 1, true);
        EXPECT_TRUE(std::ranges::equal(focused.pixels(), plain.pixels())) << focus;
    }
}

}  // namespace
}  // namespace slx
