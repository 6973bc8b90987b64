/*
 * Drives route_library_input through the test::LibraryInput harness and checks the results in
 * UiState. It covers where pasted text lands and how much of it is kept, hover tracking, the help
 * page taking keys first, and a long flood of odd keys. A paste always yields no commands.
 */
#include "ui/library_input.hpp"

#include <gtest/gtest.h>

#include "testing/library_input.hpp"
#include "ui/actions/library_commands.hpp"

namespace slx {
namespace {

using Cmds = std::vector<Command>;

TEST(LibraryRouter, PastedTextGoesToThePromptOrTheSearchField) {
    struct Case {
        const char* name;
        bool prompt;
        std::string before;
        std::string pasted;
        std::string after;
    };
    const std::string hundred(100, 'p');
    const std::string megabyte(1 << 20, 'm');
    // The first two cases show the prompt keeps 80 characters. The 1 MB case shows a search paste
    // is cut to pasted_chars, 200.
    const Case cases[] = {
        {"100 into an empty prompt keep 80", true, "", hundred, std::string(80, 'p')},
        {"a prompt holding 78 takes 2", true, std::string(78, 'a'), "xyz", std::string(78, 'a') + "xy"},
        {"control characters are dropped", true, "", "a\nb\tc\x7f\xc2\x85", "abc"},
        {"only control characters", true, "", "\n\r\t", ""},
        {"invalid UTF-8 is decoded lossily", true, "", "a\xff", "a\xef\xbf\xbd"},
        {"1 MB is cut to 200 in the search field", false, "", megabyte, std::string(200, 'm')},
        {"search field", false, "ab", "c\nd", "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LibraryInput in;
        if (c.prompt) {
            // Opens a playlist-name prompt, then replaces its text with the case's starting text.
            in.ui.lib.prompt_playlist_name(in.ui, {});
            in.ui.lib.prompt->text = c.before;
        } else {
            in.ui.lib.focus = LibFocus::SearchField;
            in.ui.lib.search = c.before;
        }
        EXPECT_EQ(in.send(input::Paste{c.pasted}), Cmds{});
        EXPECT_EQ(c.prompt ? in.ui.lib.prompt->text : in.ui.lib.search, c.after);
        if (!c.prompt) {
            // Pasting into the search field also switches the section to Search.
            EXPECT_EQ(in.ui.lib.section, LibSection::Search);
        }
    }
    // Without a prompt or a focused search field a paste goes nowhere.
    test::LibraryInput in;
    in.send(input::Paste{"abc"});
    EXPECT_EQ(in.ui.lib.search, "");
    // Albums is the section a fresh harness starts in.
    EXPECT_EQ(in.ui.lib.section, LibSection::Albums);
}

TEST(LibraryRouter, HoverAndModalLayers) {
    test::LibraryInput in;
    const LibGeometry g = in.geometry();
    const Rect tracks = g.rail_entries[4].rect;
    in.now = 5;
    in.move(tracks.x + 5, tracks.y + 5);
    EXPECT_EQ(in.ui.lib.hover, (LibHit{HitKind::RailEntry, 3, 0, 0}));
    EXPECT_EQ(in.ui.hover_time, 5);
    in.now = 9;
    // A one-unit move inside the same rail entry keeps hover_time at 5, even though now is 9.
    in.move(tracks.x + 6, tracks.y + 5);
    EXPECT_EQ(in.ui.hover_time, 5);  // the same target

    // Over the seek bar the preview follows the pointer.
    in.move(g.seek_hit.x + 1, g.seek_hit.y + 1);
    EXPECT_TRUE(in.ui.hover_preview);

    // The help page takes keys before the library does.
    in.ui.toggle_help();
    // With help open the key never reaches the library, so the section stays Albums. In the next
    // test the same key switches to Tracks.
    in.chr(U'3');
    EXPECT_EQ(in.ui.lib.section, LibSection::Albums);
}

TEST(LibraryRouter, EventFloodsAndOddKeys) {
    test::LibraryInput in;
    const std::string big(1 << 20, 'k');
    const Key keys[] = {Key::character(0), Key::character(0x1f), Key::character(0x7f),   Key::character(0x10ffff),
                        Key::named(""),    Key::named(big),      Key::named("PageDown"), Key::named("ContextMenu")};
    // 1250 rounds of nine keys each make 11250 key events. The Escape in each round closes the
    // menu the ContextMenu key opened. The final '3' shows the screen still takes keys afterwards.
    for (int round = 0; round < 1250; ++round) {
        for (const Key& k : keys) in.key(k);
        in.key(Key(Key::Kind::Escape));  // closes the menu the context key opened
    }
    EXPECT_TRUE(in.ui.menus.empty());
    in.chr(U'3');
    EXPECT_EQ(in.ui.lib.section, LibSection::Tracks);
}

}  // namespace
}  // namespace slx
