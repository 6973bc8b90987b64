/*
 * Checks the key table from both ends. Every row must be reached by pressing its own key with its
 * own modifiers, and the rows must keep the shape the lookup relies on. Chosen presses and
 * commands must give the expected command or key text.
 */
#include "ui/actions/key_table.hpp"

#include <gtest/gtest.h>

namespace slx::actions {
namespace {

// Turns a bound key back into the Key that lookup_key maps to it. A value past the known names
// becomes Enter, which binds nothing.
Key key_for(BoundKey bound_key) {
    if (bound_key < first_named_key) return Key::character(char32_t(bound_key));
    switch (NamedKey(bound_key - first_named_key)) {
        case NamedKey::Space: return Key(Key::Kind::Space);
        case NamedKey::ArrowLeft: return Key(Key::Kind::ArrowLeft);
        case NamedKey::ArrowRight: return Key(Key::Kind::ArrowRight);
        case NamedKey::ArrowUp: return Key(Key::Kind::ArrowUp);
        case NamedKey::ArrowDown: return Key(Key::Kind::ArrowDown);
        case NamedKey::Home: return Key(Key::Kind::Home);
        case NamedKey::End: return Key(Key::Kind::End);
        case NamedKey::PageUp: return Key::named("PageUp");
        case NamedKey::PageDown: return Key::named("PageDown");
    }
    return Key(Key::Kind::Enter);
}

TEST(KeyTable, EveryRowIsFoundByItsKey) {
    // Asserting 43 keeps the span and the rows of the test in step.
    ASSERT_EQ(key_bindings().size(), 43u);
    for (size_t i = 0; i < key_bindings().size(); ++i) {
        const KeyBinding& row = key_bindings()[i];
        // An earlier row with the same key and modifiers but another command would be found first
        // and fail the EXPECT below.
        const auto found = command_for_key(key_for(row.key), Modifiers{.shift = row.shift, .ctrl = row.ctrl});
        ASSERT_TRUE(found) << "row " << i + 1;
        EXPECT_EQ(*found, row.command) << "row " << i + 1;
    }
}

// lookup_key ignores Shift for characters, so a character row marked Shift would match exactly the
// presses of its plain twin.
TEST(KeyTable, NoRowHasShiftAndCtrlAndNoCharacterRowHasShift) {
    for (const KeyBinding& row : key_bindings()) {
        EXPECT_FALSE(row.shift && row.ctrl);
        if (row.key < first_named_key) {
            EXPECT_FALSE(row.shift);
        }
    }
}

// Cases include Shift+L, which still seeks because Shift is ignored for letters, and é and Ж,
// which are not folded. U+10FFFF is the last code point, just below first_named_key, and binds
// nothing.
TEST(KeyTable, Lookups) {
    struct Case {
        const char* what;
        Key key;
        Modifiers modifiers;
        std::optional<Command> expected;
    };
    const Modifiers none{}, shift{.shift = true}, ctrl{.ctrl = true};
    const Case cases[] = {
        {"Shift+L", Key::character(U'L'), shift, cmd::SeekBy{10000}},
        {"O", Key::character(U'o'), none, cmd::OpenFile{}},
        {"Ctrl+O", Key::character(U'o'), ctrl, cmd::OpenFile{}},
        {"Alt+Space", Key(Key::Kind::Space), {.alt = true}, std::nullopt},
        {"Super+K", Key::character(U'k'), {.super = true}, std::nullopt},
        {"Ctrl+K", Key::character(U'k'), ctrl, std::nullopt},
        {"K", Key::character(U'K'), none, cmd::PlayPause{}},
        {"Shift+Right", Key(Key::Kind::ArrowRight), shift, cmd::SeekBy{30000}},
        {"Ctrl+Right", Key(Key::Kind::ArrowRight), ctrl, cmd::SeekBy{5000}},
        {"Shift+Ctrl+Right", Key(Key::Kind::ArrowRight), {.shift = true, .ctrl = true}, std::nullopt},
        {"Enter", Key(Key::Kind::Enter), none, std::nullopt},
        {"Escape", Key(Key::Kind::Escape), none, std::nullopt},
        {"é", Key::character(U'é'), none, std::nullopt},
        {"Ж", Key::character(U'Ж'), none, std::nullopt},
        {"Shift+Up", Key(Key::Kind::ArrowUp), shift, cmd::VolumeStep{5}},
        {"Shift+?", Key::character(U'?'), shift, cmd::ShowHelp{}},
        {"PageDown", Key::named("PageDown"), none, cmd::ChapterStep{1}},
        {"PageUp", Key::named("PageUp"), none, cmd::ChapterStep{-1}},
        {"Tab", Key::named("Tab"), none, std::nullopt},
        {"empty name", Key::named(""), none, std::nullopt},
        {"U+0000", Key::character(U'\0'), none, std::nullopt},
        {"U+10FFFF", Key::character(U'\U0010FFFF'), none, std::nullopt},
        {"Ctrl+F", Key::character(U'f'), ctrl, cmd::ToggleFavorite{}},
        {"Ctrl+Q", Key::character(U'Q'), ctrl, cmd::Quit{}},
        {"Ctrl+,", Key::character(U','), ctrl, cmd::OpenSettings{}},
    };
    for (const Case& c : cases) EXPECT_EQ(command_for_key(c.key, c.modifiers), c.expected) << c.what;
}

// Checks the join order ("Space / K", "H / ?") and the dropped Ctrl row of OpenFile and
// SeekBy{-5000}. SeekBy{7000} and SetVolume match no row, so they read empty.
TEST(KeyTable, KeyTexts) {
    struct Case {
        Command command;
        const char* text;
    };
    const Case cases[] = {
        {cmd::PlayPause{}, "Space / K"},
        {cmd::ShowHelp{}, "H / ?"},
        {cmd::SeekBy{-30000}, "Shift+Left"},
        {cmd::Quit{}, "Ctrl+Q"},
        {cmd::OpenSettings{}, "Ctrl+,"},
        {cmd::ToggleFavorite{}, "Ctrl+F"},
        {cmd::ChapterStep{1}, "Page Down"},
        {cmd::SpeedNormal{}, "\\"},
        {cmd::VolumeStep{-5}, "Down"},
        {cmd::FrameStep{-1}, ","},
        {cmd::OpenFile{}, "O"},
        {cmd::SeekBy{-5000}, "Left"},
        {cmd::SeekBy{7000}, ""},
        {cmd::SetVolume{0.5f}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(key_text(c.command), c.text) << c.text;
}

}  // namespace
}  // namespace slx::actions
