// The theme dialog's text field and its theme buttons.

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/settings_item.hpp"
#include "core/utf8.hpp"
#include "testing/command_harness.hpp"
#include "ui/theming/palette.hpp"

namespace slx {
namespace {

using test::CommandHarness;

// A harness with the theme dialog open.
struct ThemeDialog : CommandHarness {
    // Tests the theme dialog through CommandHarness. Each test builds a ThemeDialog, changes
    // entry_text by commands or directly, and checks the text and the DialogModel that refresh
    // rebuilds. The tests cover typing, erasing and pasting against the control, scalar and
    // 400,000-character rules, plus the field's summary of long text and edits ignored under
    // another dialog. They also cover the Apply, Reset and leave paths, which act on
    // settings/theme, saved_theme, the preview and the live palette. The last test puts the
    // built-in theme and radius scale back.
    ThemeDialog() {
        app.reset_theme_import();
        refresh();
    }
    // model() assumes a dialog is open; field() also assumes that dialog has a text field.
    const DialogModel& model() const { return *app.now_playing.dialog; }
    std::string field() const { return model().text_field->value; }
    void paste(std::string_view text) {
        app.text_entry_paste(text);
        refresh();
    }
};

// Only the name, ink_900's red channel and the radius differ from the built-in, so tests can tell
// themes apart through the live palette and radius scale.
Theme theme_named(std::string name, uint8_t red) {
    Theme t = Theme::builtin();
    t.name = std::move(name);
    t.colors.ink_900 = Rgba{red, 0, 0, 0xFF};
    t.radius = 1.5f;
    return t;
}

// palette_word packs the colour with red in its top byte, so the shift reads the live red channel.
uint8_t live_ink_red() { return static_cast<uint8_t>(theme::palette_word(ColorKey::ink_900) >> 24); }

TEST(TextEntry, TheThemeDialog) {
    ThemeDialog h;
    const DialogModel& m = h.model();
    EXPECT_EQ(m.title, "Theme");
    EXPECT_EQ(m.paragraphs.at(0), "Now: Moonflax.");
    EXPECT_EQ(m.text_field, (DialogTextField{"Link or CSS", "", "https://\u2026 or :root { --background: #\u2026 }"}));
    ASSERT_EQ(m.buttons.size(), 4u);
    EXPECT_EQ(m.buttons[0], (DialogButton{"Preview", true, true}));
    EXPECT_EQ(m.buttons[1], (DialogButton{"Apply", false, false}));
    EXPECT_EQ(m.buttons[2], (DialogButton{"Reset to Moonflax", false, true}));
    EXPECT_EQ(m.buttons[3], (DialogButton{"Close", false, true}));
    EXPECT_EQ(m.back_label, "Settings");
    EXPECT_FALSE(m.compact);
    EXPECT_TRUE(m.rows.empty());
}

TEST(TextEntry, TypingAndErasing) {
    struct Row {
        uint32_t code_point;
        bool typed;
    };
    // 0xA0 is the first code point past the C1 range and 0x10FFFF the last scalar value; 9 and 10
    // show that Tab and newline are refused when typed.
    for (const Row row : {Row{'a', true}, Row{0xA0, true}, Row{0x10FFFF, true}, Row{0, false}, Row{9, false},
                          Row{10, false}, Row{0x7F, false}, Row{0x9F, false}, Row{0xD800, false}, Row{0xDFFF, false},
                          Row{0x110000, false}, Row{0xFFFFFFFF, false}}) {
        SCOPED_TRACE(row.code_point);
        ThemeDialog h;
        h.press(cmd::TypeText{row.code_point});
        EXPECT_EQ(h.app.dialogs().entry_text.empty(), !row.typed);
    }
    ThemeDialog h;
    h.press(cmd::EraseText{});
    EXPECT_EQ(h.app.dialogs().entry_text, "");
    // Iterating a U"" literal also visits its terminating zero, which is refused like the explicit
    // 0 pressed next.
    for (const char32_t c : U"a\U0001F600") h.press(cmd::TypeText{c});
    h.press(cmd::TypeText{0});
    EXPECT_EQ(h.app.dialogs().entry_text, "a\xF0\x9F\x98\x80");
    // One erase removes all four bytes of the emoji.
    h.press(cmd::EraseText{});
    EXPECT_EQ(h.app.dialogs().entry_text, "a");
    EXPECT_EQ(h.field(), "a");
}

TEST(TextEntry, TheTextHoldsAtMost400000Characters) {
    ThemeDialog h;
    // Filled directly to the limit; one erase frees exactly one character's room.
    h.app.dialogs().entry_text.assign(400'000, 'x');
    h.press(cmd::TypeText{'b'});
    EXPECT_EQ(h.app.dialogs().entry_text.size(), 400'000u);
    h.press(cmd::EraseText{});
    h.press(cmd::TypeText{'b'});
    EXPECT_EQ(h.app.dialogs().entry_text.size(), 400'000u);
    EXPECT_EQ(h.app.dialogs().entry_text.back(), 'b');

    ThemeDialog big;
    big.app.dialogs().entry_text = "\u00e9";
    // The é takes one of the 400,000 characters, so 399,999 of the 10,000,000 y's are added, and
    // the field then shows a summary instead of the text.
    big.paste(std::string(10'000'000, 'y'));
    EXPECT_EQ(utf8::count_code_points(big.app.dialogs().entry_text), 400'000u);
    EXPECT_TRUE(big.app.dialogs().entry_text.starts_with("\u00e9y"));
    EXPECT_EQ(big.field(), "400000 characters pasted (1 lines)");
}

TEST(TextEntry, Pasting) {
    struct Row {
        const char* name;
        std::string before;
        std::string pasted;
        std::string after;
    };
    // A link is kept verbatim, spaces included, and replaces the text; a space or brace inside
    // makes it plain text that is appended. "\xc2\x85" is U+0085, a C1 control, dropped like "\r"
    // and DEL. "\xff" decodes to U+FFFD.
    const Row rows[] = {
        {"a link replaces the text, its spaces kept", "old", "  https://example.org/theme  ",
         "  https://example.org/theme  "},
        {"a link with a space inside is text", "old", "https://example.org/a b", "oldhttps://example.org/a b"},
        {"a link with a brace is text", "", "https://x{", "https://x{"},
        {"carriage returns dropped", "", "a\r\nb\r\n", "a\nb\n"},
        {"a Tab kept", "", "a\tb", "a\tb"},
        {"control characters only", "keep", std::string("\x01\x02\r\x7f\xc2\x85", 6), "keep"},
        {"broken UTF-8 decoded", "",
         "a\xff"
         "b",
         "a\uFFFDb"},
        {"empty", "keep", "", "keep"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ThemeDialog h;
        h.app.dialogs().entry_text = row.before;
        h.paste(row.pasted);
        EXPECT_EQ(h.app.dialogs().entry_text, row.after);
    }
}

TEST(TextEntry, TheFieldShowsLongTextsAsASummary) {
    struct Row {
        std::string text;
        std::string shown;
    };
    // Up to 120 characters show as they are. More than that, or any newline, gives the summary;
    // its count includes newlines, and a trailing newline adds no line.
    const Row rows[] = {
        {std::string(120, 'a'), std::string(120, 'a')},
        {std::string(121, 'a'), "121 characters pasted (1 lines)"},
        {"a\nb", "3 characters pasted (2 lines)"},
        {"a\n", "2 characters pasted (1 lines)"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(services::entry_field_value(row.text), row.shown);
    }
}

TEST(TextEntry, EditsWithAnotherDialogOpenAreIgnored) {
    CommandHarness h;
    h.press(cmd::OpenSettings{});
    // Type, paste and erase each check for the theme dialog first, so none of them touches
    // entry_text while Settings is open.
    h.press(cmd::TypeText{'a'});
    h.app.text_entry_paste("text");
    EXPECT_EQ(h.app.dialogs().entry_text, "");
    h.app.dialogs().entry_text = "kept";
    h.press(cmd::EraseText{});
    EXPECT_EQ(h.app.dialogs().entry_text, "kept");
}

TEST(TextEntry, ApplyKeepsThePreviewOnlyOnce) {
    ThemeDialog h;
    const DialogModel before = h.model();
    // Without a preview, Apply (button 1) returns no message, leaves the model unchanged and
    // stores nothing.
    EXPECT_EQ(h.press(cmd::ApplySetting{1}), std::nullopt);
    EXPECT_EQ(h.model(), before);
    EXPECT_EQ(h.stored("settings/theme"), std::nullopt);

    const Theme preview = theme_named("Tide", 0x40);
    h.app.dialogs().theme_import.preview = preview;
    h.refresh();
    EXPECT_TRUE(h.model().buttons[1].enabled);
    EXPECT_EQ(h.press(cmd::ApplySetting{1}), "Theme: Tide");
    EXPECT_EQ(h.stored("settings/theme"), preview.to_text());
    EXPECT_EQ(h.app.dialogs().saved_theme->name, "Tide");
    EXPECT_EQ(h.model().paragraphs.at(0), "Now: Tide.");
    EXPECT_EQ(h.model().paragraphs.back(), "Tide is now your theme.");
    // A second Apply returns no message.
    EXPECT_EQ(h.press(cmd::ApplySetting{1}), std::nullopt);
}

TEST(TextEntry, ResetGoesBackToTheBuiltInTheme) {
    ThemeDialog h;
    h.app.dialogs().saved_theme = theme_named("Tide", 0x40);
    theme::install(*h.app.dialogs().saved_theme);
    theme::set_radius_scale(1.5f);
    settings_item::write(h.host.storage, "settings/theme", h.app.dialogs().saved_theme->to_text());
    // Button 2 is Reset. It removes settings/theme, reinstalls the built-in colours with radius
    // scale 1.0, clears saved_theme and keeps the dialog open.
    h.press(cmd::ApplySetting{2});
    EXPECT_EQ(h.stored("settings/theme"), std::nullopt);
    EXPECT_EQ(live_ink_red(), 0x07);
    EXPECT_EQ(theme::radius_scale(), 1.0f);
    EXPECT_EQ(h.app.dialogs().saved_theme, std::nullopt);
    EXPECT_EQ(h.model().paragraphs.back(), "Back to Moonflax.");
    EXPECT_EQ(h.app.dialogs().dialog.open, ServicesDialog::ThemeEntry);
}

TEST(TextEntry, LeavingTheDialogPutsTheKeptThemeBack) {
    // Close and Back each reinstall the saved theme over the installed preview, its radius scale
    // included, and clear the preview.
    for (const Command& leave : {Command{cmd::CloseDialog{}}, Command{cmd::DialogBack{}}}) {
        ThemeDialog h;
        h.app.dialogs().saved_theme = theme_named("Kept", 0x30);
        h.app.dialogs().theme_import.preview = theme_named("Trying", 0x90);
        theme::install(*h.app.dialogs().theme_import.preview);
        h.press(leave);
        EXPECT_EQ(live_ink_red(), 0x30);
        EXPECT_EQ(theme::radius_scale(), 1.5f);
        EXPECT_EQ(h.app.dialogs().theme_import.preview, std::nullopt);
    }
    // theme::install and the radius scale are global, so the built-in theme is put back for later
    // tests.
    theme::install(Theme::builtin());
    theme::set_radius_scale(1.0f);
}

}  // namespace
}  // namespace slx
