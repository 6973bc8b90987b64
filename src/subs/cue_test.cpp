/*
 * Tests for the cue helpers in subs. active_cues shows a cue while its start is at or before t and
 * its end is after it, looks back over 64 cues only, and orders the result by layer and then by
 * start. append_cue keeps cues ordered by start, drops repeats within that look-back, drops new
 * cues once max_cues is reached, and cuts long text at a UTF-8 boundary. finish_cues caps the cues
 * in the order given and then sorts stably. Cue equality compares bitmap content and the end,
 * while same_cue ignores the end.
 */
#include "subs/cue.hpp"

#include <gtest/gtest.h>

#include "subs/subs_test_impl.hpp"

namespace slx {
namespace {

using test::layered_cue;
using test::text_cue;
using test::texts;

// Keeps the order active_cues returns, so the expectations compare plain strings in display order.
std::vector<std::string> active_texts(const std::vector<Cue>& cues, int64_t t) {
    std::vector<std::string> out;
    for (const Cue& c : subs::active_cues(cues, t)) out.push_back(c.text);
    return out;
}

TEST(ActiveCues, ShowWhileStartAtOrBeforeAndEndAfter) {
    // "b" starts and ends at 1500, so it is never shown. At t=2000 "a" has already ended, because
    // the end is exclusive, while "c" has just begun.
    const std::vector<Cue> cues{text_cue("a", 1000, 2000), text_cue("b", 1500, 1500), text_cue("c", 2000, 3000)};
    struct Case {
        int64_t t;
        std::vector<std::string> want;
    };
    // Cases 999/1000 and 1999/2000 check each edge of the half-open interval [start, end).
    for (const auto& [t, want] : std::vector<Case>{
             {0, {}}, {999, {}}, {1000, {"a"}}, {1500, {"a"}}, {1999, {"a"}}, {2000, {"c"}}, {3000, {}}}) {
        EXPECT_EQ(active_texts(cues, t), want) << "t=" << t;
    }
    EXPECT_TRUE(subs::active_cues({}, 5).empty());
}

// Cues start at 0 through 64 and all end at 1000. At t=500 every one is live, but only the last 64
// by start are examined, so "0" is missed and the result runs from "1" to "64".
TEST(ActiveCues, LooksBackOver64CuesOnly) {
    std::vector<Cue> cues;
    for (int i = 0; i < 65; ++i) cues.push_back(text_cue(std::to_string(i), i, 1000));
    const auto shown = active_texts(cues, 500);
    ASSERT_EQ(shown.size(), 64u);
    EXPECT_EQ(shown.front(), "1");
    EXPECT_EQ(shown.back(), "64");
}

TEST(ActiveCues, OrderedByLayerThenStart) {
    // Layer -1 comes first, then the cue without a layer, then the two layer-2 cues in start order
    // (0 before 30).
    const std::vector<Cue> cues{layered_cue("top", 0, 100, 2), text_cue("plain", 10, 100),
                                layered_cue("under", 20, 100, -1), layered_cue("top2", 30, 100, 2)};
    EXPECT_EQ(active_texts(cues, 50), (std::vector<std::string>{"under", "plain", "top", "top2"}));
}

TEST(AppendCue, KeepsOrderAndDropsRepeats) {
    std::vector<Cue> cues;
    // "b" goes in first and "a" is then placed before it by start. This shows that append_cue
    // inserts in order rather than only appending.
    subs::append_cue(cues, text_cue("b", 200, 300));
    subs::append_cue(cues, text_cue("a", 100, 150));
    subs::append_cue(cues, text_cue("a", 100, 900));   // a repeat with another end
    subs::append_cue(cues, text_cue("a2", 100, 150));  // same start, other text: after it
    subs::append_cue(cues, text_cue("c", 300, 400));
    EXPECT_EQ(texts(cues), (std::vector<std::string>{"a", "a2", "b", "c"}));
    // The dropped repeat had end 900, so the first copy with end 150 survives.
    EXPECT_EQ(cues[0].end_us, 150);
}

// A cue counts as a repeat only when its layer and bitmap match as well. Layer 2 and the unlayered
// cue are kept, and only the second layer-1 "x" is dropped, leaving 3.
TEST(AppendCue, RepeatDiffersInLayoutOrBitmapIsKept) {
    std::vector<Cue> cues{layered_cue("x", 0, 10, 1)};
    subs::append_cue(cues, layered_cue("x", 0, 10, 2));
    subs::append_cue(cues, text_cue("x", 0, 10));
    subs::append_cue(cues, layered_cue("x", 0, 10, 1));
    EXPECT_EQ(cues.size(), 3u);
}

TEST(AppendCue, FullTrackDropsTheNewCue) {
    // The track is already full, so the new cue is dropped rather than replacing one.
    std::vector<Cue> cues(subs::max_cues, text_cue("x", 0, 1));
    subs::append_cue(cues, text_cue("late", 5, 6));
    EXPECT_EQ(cues.size(), subs::max_cues);
    EXPECT_EQ(cues.back().text, "x");
}

TEST(AppendCue, CutsLongTextAtACharacterBoundary) {
    std::string text;
    while (text.size() < 5000) text += "\xE2\x82\xAC";  // three bytes each
    std::vector<Cue> cues;
    subs::append_cue(cues, text_cue(text, 0, 1));
    EXPECT_EQ(cues[0].text.size(), 4095u);
    EXPECT_EQ(cues[0].text, text.substr(0, 4095));
}

// "first" followed by "0".."63" makes 65 cues, all starting at 7. A second "63" is within the
// 64-cue reach and is dropped. "first" is now 65 back, out of reach, so it is appended, giving 66.
TEST(AppendCue, DuplicateWalkStopsAfterTheLookBack) {
    std::vector<Cue> cues;
    subs::append_cue(cues, text_cue("first", 7, 8));
    for (int i = 0; i < 64; ++i) subs::append_cue(cues, text_cue(std::to_string(i), 7, 8));
    subs::append_cue(cues, text_cue("63", 7, 8));     // within reach: dropped
    subs::append_cue(cues, text_cue("first", 7, 8));  // 65 back: kept, harmless
    EXPECT_EQ(cues.size(), 66u);
    EXPECT_EQ(cues.back().text, "first");
}

TEST(FinishCues, CapsInGivenOrderThenSorts) {
    std::vector<Cue> cues;
    // Starts run from max_cues down to 0, so the input arrives in reverse order.
    for (size_t i = 0; i <= subs::max_cues; ++i)
        cues.push_back(text_cue("", static_cast<int64_t>(subs::max_cues - i), 0));
    // This 5000-byte ASCII text belongs to the cue with the largest start. After sorting it is
    // last, cut to 4096 bytes because ASCII has no multibyte boundary to respect.
    cues.front().text = std::string(5000, 'x');
    const auto done = subs::finish_cues(std::move(cues));
    ASSERT_EQ(done.size(), subs::max_cues);
    EXPECT_EQ(done.front().start_us, 1);  // the cue starting at 0 came last and went
    EXPECT_EQ(done.back().start_us, static_cast<int64_t>(subs::max_cues));
    EXPECT_EQ(done.back().text.size(), 4096u);
}

TEST(FinishCues, SortIsStable) {
    // "b" and "c" share start 5 and keep their input order.
    const auto done = subs::finish_cues({text_cue("b", 5, 6), text_cue("a", 1, 2), text_cue("c", 5, 6)});
    EXPECT_EQ(texts(done), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(CueEquality, ComparesEndAndBitmapContent) {
    auto palette = std::make_shared<const PgsPalette>();
    const auto bitmap = [&](uint8_t byte) {
        BitmapRegion region{PictureSource{std::make_shared<const std::vector<uint8_t>>(1, byte), palette, 1, 1}, 0, 0,
                            1, 1};
        return std::make_shared<const SubtitleBitmap>(SubtitleBitmap{{region}, 10, 10});
    };
    Cue a{"", std::nullopt, 0, 10, bitmap(1)};
    Cue b = a;
    EXPECT_EQ(a, b);
    // Equality follows the bitmap content, not the pointer.
    b.bitmap = bitmap(1);  // equal content, not shared
    EXPECT_EQ(a, b);
    b.bitmap = bitmap(2);
    EXPECT_NE(a, b);
    b = a;
    b.end_us = 11;
    EXPECT_NE(a, b);
    // same_cue still matches when only end_us differs, which is how append_cue drops a repeat that
    // has a different end.
    EXPECT_TRUE(subs::same_cue(a, b));
}

}  // namespace
}  // namespace slx
