/*
 * Checks setup::parse on a table of texts and setup::to_text on a default state and a changed one.
 */
#include "app/setup_state.hpp"

#include <gtest/gtest.h>

namespace slx {
namespace {

TEST(SetupState, Parses) {
    const struct {
        std::string_view text;
        Face face;
        FolderStep folders;
    } rows[] = {
        {"slx-setup 1\nface=player\nfolders=done\n", Face::Player, FolderStep::Done},
        {"slx-setup 1\nface=Player\n", Face::Library, FolderStep::Todo},
        {"slx-setup 1\nfolders=todo\n", Face::Unset, FolderStep::Todo},
        {"slx-setup 1\nfolders=done\nfolders=todo\n", Face::Unset, FolderStep::Done},
        {" slx-setup 1 \r\nface = player \r\nnoise\n", Face::Player, FolderStep::Todo},
    };
    // The rows cover a case-sensitive face value, a folders line that can only set Done, and
    // spaces, CR line endings and a line without '=', all of which the parse accepts.
    for (const auto& row : rows) {
        const auto state = setup::parse(row.text);
        ASSERT_TRUE(state) << row.text;
        EXPECT_EQ(state->face, row.face) << row.text;
        EXPECT_EQ(state->folders, row.folders) << row.text;
    }
    // An empty text and another header version both give none.
    EXPECT_EQ(setup::parse(""), std::nullopt);
    EXPECT_EQ(setup::parse("slx-setup 2\nface=player\n"), std::nullopt);
}

TEST(SetupState, WritesThreeLines) {
    SetupState state;
    // A default state has an Unset face, which is written as library.
    EXPECT_EQ(setup::to_text(state), "slx-setup 1\nface=library\nfolders=todo\n");
    state.face = Face::Player;
    state.folders = FolderStep::Done;
    EXPECT_EQ(setup::to_text(state), "slx-setup 1\nface=player\nfolders=done\n");
}

}  // namespace
}  // namespace slx
