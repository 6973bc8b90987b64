/*
 * Drives the prompt through test::LibraryInput, which sends key and character events into a
 * UiState. A table of key scripts checks which create or rename requests are queued and what text
 * stays in a still-open field. Further tests cover refused characters and keys, reopening over an
 * open prompt, and the card's geometry at two window sizes.
 */
#include "ui/library/prompt.hpp"

#include <gtest/gtest.h>

#include <array>

#include "testing/library_input.hpp"

namespace slx {
namespace {

using Requests = std::vector<LibraryRequest>;

void type(test::LibraryInput& in, std::string_view ascii) {
    // Each ASCII byte becomes its own character event.
    for (const char c : ascii) in.chr(static_cast<char32_t>(c));
}

TEST(LibraryPrompt, KeysAndLimits) {
    struct Case {
        const char* name;
        bool rename;
        std::string typed;  // "\n" presses Enter, "\x1b" Escape, "\b" Backspace
        Requests requests;
        std::optional<std::string> left_open;
    };
    // Eighty is the prompt's cap, so the trailing "y" is refused and only the 80 x's are
    // requested.
    const std::string eighty(80, 'x');
    // left_open is the field's text when the prompt stays open; it is empty when Enter or Escape
    // closed the prompt.
    const Case cases[] = {
        {"81st character refused", false, eighty + "y\n", Requests{lib_request::CreatePlaylist{{}, eighty}}, {}},
        {"spaces confirm empty", false, "   \n", Requests{lib_request::CreatePlaylist{{}, ""}}, {}},
        {"trimmed", false, "  Road trip \n", Requests{lib_request::CreatePlaylist{{}, "Road trip"}}, {}},
        {"Escape leaves no request", false, "abc\x1b", Requests{}, std::nullopt},
        {"Backspace", false, "ab\bc\n", Requests{lib_request::CreatePlaylist{{}, "ac"}}, {}},
        {"unchanged rename still requested", true, "\n", Requests{lib_request::RenamePlaylist{1, "Mix"}}, {}},
        {"typing open", false, "ab", Requests{}, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LibraryInput in;
        if (c.rename) {
            in.ui.lib.prompt_rename_playlist(in.ui, 1, "Mix");
        } else {
            in.ui.lib.prompt_playlist_name(in.ui, {});
        }
        for (const char ch : c.typed) {
            if (ch == '\n') {
                in.key(Key(Key::Kind::Enter));
            } else if (ch == '\x1b') {
                in.key(Key(Key::Kind::Escape));
            } else if (ch == '\b') {
                in.named("Backspace");
            } else if (ch == ' ') {
                in.key(Key(Key::Kind::Space));
            } else {
                type(in, std::string(1, ch));
            }
        }
        EXPECT_EQ(in.ui.lib.requests, c.requests);
        EXPECT_EQ(in.ui.lib.prompt ? std::optional(in.ui.lib.prompt->text) : std::nullopt, c.left_open);
    }
}

TEST(LibraryPrompt, RefusedCharactersAndOtherKeys) {
    test::LibraryInput in;
    in.ui.lib.prompt_playlist_name(in.ui, {TargetKind::Album, 7});
    // Control characters from the C0 range, DEL and the C1 range are each sent; the final text "7"
    // shows that none was typed.
    for (const char32_t c : {U'\0', U'\n', U'\x1f', U'\x7f', U'\x9f'}) in.chr(c);
    // With Ctrl held the character is refused, as are F1 and ArrowDown below.
    in.chr(U'a', {.ctrl = true});
    in.chr(U'7');  // a digit is text here, not a section
    in.named("F1");
    in.key(Key(Key::Kind::ArrowDown));
    EXPECT_EQ(in.ui.lib.prompt->text, "7");
    // The section is still Albums, so the digit went into the text rather than changing section.
    EXPECT_EQ(in.ui.lib.section, LibSection::Albums);
    in.key(Key(Key::Kind::Enter));
    EXPECT_EQ(in.ui.lib.requests, (Requests{lib_request::CreatePlaylist{{TargetKind::Album, 7}, "7"}}));
}

TEST(LibraryPrompt, RenameReplacesNamingAndClosesMenus) {
    test::LibraryInput in;
    in.ui.lib.prompt_playlist_name(in.ui, {});
    in.chr(U'a');
    // A menu is opened while the prompt is up; opening the rename prompt must close it.
    in.ui.open_menu_at({MenuRow{}}, std::nullopt, {10, 10});
    in.ui.lib.prompt_rename_playlist(in.ui, 4, "Old");
    EXPECT_TRUE(in.ui.menus.empty());
    ASSERT_TRUE(in.ui.lib.prompt);
    EXPECT_EQ(in.ui.lib.prompt->title, "Rename playlist");
    EXPECT_EQ(in.ui.lib.prompt->text, "Old");
    EXPECT_EQ(in.ui.lib.prompt->target, (std::variant<LibraryTarget, RenameTarget>{RenameTarget{4}}));
    // Opening the create prompt again replaces the rename, with its title and an empty field.
    in.ui.lib.prompt_playlist_name(in.ui, {});
    EXPECT_EQ(in.ui.lib.prompt->title, "Name your playlist");
    EXPECT_EQ(in.ui.lib.prompt->text, "");
}

TEST(LibraryPrompt, CardLayout) {
    struct Case {
        float w, h, s;
        Rect card, confirm, cancel;
    };
    // At 1920 by 1080 and scale 2: card x (1920 - 920) / 2 = 500 and y (1080 - 420) * 0.4 = 264.
    // Buttons top 264 + 420 - 124 = 560, confirm x 500 + 920 - 48 - 240 = 1132, cancel x 1132 - 24
    // - 200 = 908.
    const Case cases[] = {
        {1280, 720, 1, {410, 204, 460, 210}, {726, 352, 120, 40}, {614, 352, 100, 40}},
        {1920, 1080, 2, {500, 264, 920, 420}, {1132, 560, 240, 80}, {908, 560, 200, 80}},
    };
    // Comparing the four coordinates as arrays reports every coordinate of a mismatched rectangle.
    const auto fields = [](const Rect& r) { return std::array{r.x, r.y, r.width, r.height}; };
    for (const Case& c : cases) {
        const lib_ui::PromptCard p = lib_ui::prompt_card(c.w, c.h, c.s);
        EXPECT_EQ(fields(p.card), fields(c.card));
        EXPECT_EQ(fields(p.confirm), fields(c.confirm));
        EXPECT_EQ(fields(p.cancel), fields(c.cancel));
    }
}

}  // namespace
}  // namespace slx
