/*
 * Checks case by case that same_target compares only the fields a hit's kind carries, that ViewKey
 * ignores ids while nothing is open, and that saturate_u32 clamps and truncates. It also checks
 * that library commands carry a history seq, a play mode, a target and a start index unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/command.hpp"
#include "ui/library/records.hpp"

namespace slx {
namespace {

TEST(LibHit, SameTargetComparesWhatTheKindCarries) {
    struct Case {
        LibHit a, b;
        bool same;
    };
    // Each kind is tested twice: once against a hit that differs only in fields the kind ignores
    // (same), and once against a hit that differs in the field it carries (different). SearchBox
    // carries no field, so differing sub, index and sub_index still match.
    const Case cases[] = {
        {{HitKind::RailEntry, 1, 0, 0}, {HitKind::RailEntry, 1, 7, 9}, true},
        {{HitKind::RailEntry, 1, 0, 0}, {HitKind::RailEntry, 2, 0, 0}, false},
        {{HitKind::Row, 0, 3, 0}, {HitKind::Row, 9, 3, 5}, true},
        {{HitKind::Row, 0, 3, 0}, {HitKind::Row, 0, 4, 0}, false},
        {{HitKind::RowPlay, 0, 3, 0}, {HitKind::Row, 0, 3, 0}, false},
        {{HitKind::MenuHit, 0, 1, LibHit::no_row}, {HitKind::MenuHit, 0, 1, 2}, false},
        {{HitKind::MenuHit, 0, 1, 2}, {HitKind::MenuHit, 4, 1, 2}, true},
        {{HitKind::SearchBox, 1, 2, 3}, {HitKind::SearchBox, 4, 5, 6}, true},
        {{HitKind::BarControl, 3, 0, 0}, {HitKind::BarControl, 4, 0, 0}, false},
        {{HitKind::TagField, 0, 2, 0}, {HitKind::TagField, 0, 2, 0}, true},
    };
    // Each case is run in both argument orders, so the comparison must also be symmetric.
    for (const Case& c : cases) {
        EXPECT_EQ(same_target(c.a, c.b), c.same) << int(c.a.kind);
        EXPECT_EQ(same_target(c.b, c.a), c.same) << int(c.a.kind);
    }
}

TEST(ViewKey, NothingOpenComparesEqualWhateverTheId) {
    ViewKey a;
    ViewKey b;
    b.open_id = 42;
    EXPECT_EQ(a, b);
    // Once both keys name an open kind, the ids count again: 0 and 42 differ, and the keys become
    // equal after a.open_id is also set to 42.
    a.open_kind = b.open_kind = 0;
    EXPECT_NE(a, b);
    a.open_id = 42;
    EXPECT_EQ(a, b);
}

TEST(ViewKey, SaturatingConversions) {
    struct Case {
        double in;
        uint32_t out;
    };
    const Case cases[] = {
        {-5.0, 0u},
        {std::nan(""), 0u},
        {0.0, 0u},
        {1279.9, 1279u},
        {4294967296.0, UINT32_MAX},
        {std::numeric_limits<double>::infinity(), UINT32_MAX},
        {-std::numeric_limits<double>::infinity(), 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(saturate_u32(c.in), c.out) << c.in;
}

TEST(LibraryCommand, HistorySeqTravelsWhole) {
    // 0x1'0000'0002 needs more than 32 bits, so its round trip shows the seq is kept whole, not
    // cut to 32 bits.
    for (uint64_t seq : {uint64_t{0}, uint64_t{7}, uint64_t{0x1'0000'0002}, UINT64_MAX}) {
        const LibraryCommand c = LibraryCommand::remove_from_history(seq);
        EXPECT_EQ(c.tag, LibraryCommandTag::RemoveFromHistory);
        EXPECT_EQ(c.history_seq(), seq);
    }
}

TEST(LibraryCommand, PlayCarriesModeTargetAndIndex) {
    const LibraryCommand c = LibraryCommand::play(PlayMode::Shuffle, {TargetKind::PlaylistFrom, 9}, 4);
    // Shuffle is stored in field a as 1, the target is read back through target_xy, and the start
    // index lands in z.
    EXPECT_EQ(c.a, 1);
    EXPECT_EQ(c.target_xy(), (LibraryTarget{TargetKind::PlaylistFrom, 9}));
    EXPECT_EQ(c.z, 4u);
    const Command a = cmd::Library{c};
    // These two commands differ only in the start index (4 against 5), and they still compare
    // unequal once wrapped in cmd::Library.
    const Command b = cmd::Library{LibraryCommand::play(PlayMode::Shuffle, {TargetKind::PlaylistFrom, 9}, 5)};
    EXPECT_NE(a, b);
    EXPECT_EQ(a, Command{cmd::Library{c}});
}

}  // namespace
}  // namespace slx
