/*
 * Tests the dialogue walk, override tags, script parsing and Matroska blocks against one header.
 * The header sets up a 640 by 480 script with a Default style of size 48 and an Alt style of size
 * 24 with bold, italic and alignment 8. event() runs text through dialogue_to_cue with Default and
 * zero margins, so sizes below read as thousandths of 480, and Default's 48 is 100.
 */
#include "subs/ass_events.hpp"

#include <gtest/gtest.h>

#include "subs/subs_test_impl.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

using test::texts;

const std::string header =
    "[Script Info]\nPlayResX: 640\nPlayResY: 480\n\n"
    "[V4+ Styles]\nFormat: Name, Fontsize, PrimaryColour, OutlineColour, Bold, Italic, Alignment, MarginL, MarginR, "
    "MarginV\n"
    "Style: Default,48,&H00FFFFFF,&H00000000,0,0,2,10,20,30\n"
    "Style: Alt,24,&H0000FFFF,&H00FF0000,1,1,8,1,2,3\n";

// WrapStyle 2 comes in a second Script Info section appended after the styles.
AssScript script(bool wrap2 = false) {
    return ass::parse_header(header + (wrap2 ? "[Script Info]\nWrapStyle: 2\n" : ""));
}

std::optional<Cue> event(std::string_view text, const AssScript& s = script()) {
    // Zero margins mean the style's margins apply.
    return ass::dialogue_to_cue(s, 0, 1'000'000, {"0", "Default", "0", "0", "0", text});
}

std::vector<std::vector<std::string>> run_texts(const Cue& cue) {
    std::vector<std::vector<std::string>> out;
    for (const auto& line : cue.ass->lines) {
        out.emplace_back();
        for (const auto& run : line) out.back().push_back(run.text);
    }
    return out;
}

TEST(AssEvents, TextWalk) {
    struct Case {
        std::string text;
        std::string plain;  // empty: no cue
        std::vector<std::vector<std::string>> runs;
    };
    const std::string nbsp = "\xC2\xA0";
    // Blank lines at the ends disappear while inner ones stay. Only \N, \n and \h are escapes, and
    // text between \p1 and \p0 is dropped.
    const Case cases[] = {
        {"a\\Nb", "a\nb", {{"a"}, {"b"}}},
        {"a\\N\\Nb", "a\n\nb", {{"a"}, {}, {"b"}}},
        {"\\Na\\N", "a", {{"a"}}},
        {"a\\nb", "a b", {{"a b"}}},
        {"a\\hb", "a" + nbsp + "b", {{"a" + nbsp + "b"}}},
        {"C:\\Temp\\", "C:\\Temp\\", {{"C:\\Temp\\"}}},
        {"\\H", "\\H", {{"\\H"}}},
        {"\\{x}y", "\\y", {{"\\y"}}},
        {"a{b", "a{b", {{"a{b"}}},
        {"a}b", "a}b", {{"a}b"}}},
        {"  Hello  ", "Hello", {{"Hello"}}},
        {"{\\b1} Hello", "Hello", {{"Hello"}}},
        {"ab{\\b0}cd", "abcd", {{"abcd"}}},
        {"{\\b1}a{\\b0}b", "ab", {{"a", "b"}}},
        {"{\\b1}a{\\b1}b", "ab", {{"ab"}}},
        {"{\\i1}", "", {}},
        {"   ", "", {}},
        {"{\\p1}m 0 0 l 100 0 100 100", "", {}},
        {"{\\p1}m 0 0 l 100 0 100 100{\\p0}Hi", "Hi", {{"Hi"}}},
        {"{comment}", "", {}},
        {"line\r\nx", "line\nx", {{"line\nx"}}},
    };
    for (const auto& [text, plain, runs] : cases) {
        const auto cue = event(text);
        if (plain.empty()) {
            EXPECT_FALSE(cue) << text;
            continue;
        }
        ASSERT_TRUE(cue) << text;
        EXPECT_EQ(cue->text, plain) << text;
        EXPECT_EQ(run_texts(*cue), runs) << text;
    }
}

TEST(AssEvents, WrapStyleTwoBreaksOnSmallN) { EXPECT_EQ(event("a\\nb", script(true))->text, "a\nb"); }

TEST(AssEvents, LayoutFromStyleAndEvent) {
    const auto s = script();
    // Layer -3 is taken as it is. MarginL 25 overrides the style, while -5 and x fall back to
    // Alt's 2 and 3.
    auto cue = ass::dialogue_to_cue(s, 5, 9, {"-3", "Alt", "25", "-5", "x", "{\\pos(320.9,240.2)}hi"});
    ASSERT_TRUE(cue);
    const AssLayout& layout = *cue->ass;
    EXPECT_EQ(layout.layer, -3);
    EXPECT_EQ(layout.margin_l, 25);
    EXPECT_EQ(layout.margin_r, 2);
    EXPECT_EQ(layout.margin_v, 3);
    EXPECT_EQ(layout.alignment, 8);
    EXPECT_EQ(layout.pos, std::make_pair(320, 240));
    // ASS writes colours as &HAABBGGRR with 00 meaning opaque, while cues hold RGBA with FF
    // meaning opaque. So Alt's outline &H00FF0000 becomes 0x0000FFFF, and its primary &H0000FFFF
    // becomes 0xFFFF00FF.
    EXPECT_EQ(layout.outline_colour, 0x0000FFFFu);
    EXPECT_EQ(layout.play_res_x, 640u);
    EXPECT_EQ(layout.play_res_y, 480u);
    const StyledRun& run = layout.lines[0][0];
    EXPECT_EQ(run.colour, 0xFFFF00FFu);
    EXPECT_EQ(run.size_per_mille, 50);  // 24 / 480
    EXPECT_EQ(run.bold, 1);
    EXPECT_EQ(run.italic, 1);
    EXPECT_EQ(cue->start_us, 5);
    EXPECT_EQ(cue->end_us, 9);
}

TEST(AssEvents, LongTextIsCutBeforeTheWalk) {
    // 4,093 bytes plus the five-byte tag reach 4,098, so the cut at 4,096 keeps only {\b and no
    // closing brace.
    const std::string text = std::string(4093, 'a') + "{\\b1}" + std::string(900, 'b');
    const auto cue = event(text);
    ASSERT_TRUE(cue);
    // the block closes past the cut, so its start is text
    EXPECT_TRUE(cue->text == std::string(4093, 'a') + "{\\b") << cue->text.size();
}

struct Look {
    uint32_t colour;
    int32_t size;
    uint8_t bold;
};

Look last_run(std::string_view text) {
    const auto cue = event(text);
    EXPECT_TRUE(cue) << text;
    if (!cue) return {};
    const StyledRun& run = cue->ass->lines.back().back();
    return {run.colour, run.size_per_mille, run.bold};
}

TEST(AssOverride, Looks) {
    struct Case {
        const char* text;
        uint32_t colour;
        int32_t size;  // thousandths of 480
        uint8_t bold;
    };
    // The first case is Default's look: white, 100 thousandths and not bold. Bad values are
    // ignored, and an empty tag returns to the event's style. \alpha&H80& gives alpha 0x7F, and
    // \fs5000 is held to 1000, which gives 1000 / 480 = 2083. Text in braces before a tag does not
    // stop the tag, and \r switches to a named style, or to Default when the name is unknown.
    const Case cases[] = {
        {"x", 0xFFFFFFFF, 100, 0},
        {"{\\c&H0000FF&}x", 0xFF0000FF, 100, 0},
        {"{\\alpha&H80&}x", 0xFFFFFF7F, 100, 0},
        {"{\\c&H0000FF&\\alpha&H80&}x", 0xFF00007F, 100, 0},
        {"{\\1c&HFF0000&\\1a&HFF&}x", 0x0000FF00, 100, 0},
        {"{\\alpha&H80&\\c}x", 0xFFFFFFFF, 100, 0},
        {"{\\c&HGG&}x", 0xFFFFFFFF, 100, 0},
        {"{\\alpha&H&}x", 0xFFFFFFFF, 100, 0},
        {"{\\fs40}x", 0xFFFFFFFF, 83, 0},
        {"{\\fs0}x", 0xFFFFFFFF, 100, 0},
        {"{\\fs-5}x", 0xFFFFFFFF, 100, 0},
        {"{\\fs5000}x", 0xFFFFFFFF, 2083, 0},
        {"{\\fs1e39}x", 0xFFFFFFFF, 100, 0},
        {"{\\fsnan}x", 0xFFFFFFFF, 100, 0},
        {"{\\fs40\\fs}x", 0xFFFFFFFF, 100, 0},
        {"{\\b700}x", 0xFFFFFFFF, 100, 1},
        {"{\\B1}x", 0xFFFFFFFF, 100, 1},
        {"{\\b1\\bx}x", 0xFFFFFFFF, 100, 0},
        {"{\\b1\\b}x", 0xFFFFFFFF, 100, 0},
        {"{\\t(\\b1)}x", 0xFFFFFFFF, 100, 0},
        {"{comment\\b1}x", 0xFFFFFFFF, 100, 1},
        {"{\\fnArial\\fs20\\k50\\bord2\\shad1\\blur3}x", 0xFFFFFFFF, 42, 0},
        {"{\\rAlt}x", 0xFFFF00FF, 50, 1},
        {"{\\rMissing\\b1}x", 0xFFFFFFFF, 100, 1},
        {"{\\rAlt\\r}x", 0xFFFFFFFF, 100, 0},
        {"{\\rAlt\\b}x", 0xFFFF00FF, 50, 0},  // an empty tag still means the event's style
    };
    for (const auto& [text, colour, size, bold] : cases) {
        const Look got = last_run(text);
        EXPECT_EQ(got.colour, colour) << text;
        EXPECT_EQ(got.size, size) << text;
        EXPECT_EQ(got.bold, bold) << text;
    }
}

TEST(AssOverride, AlignmentAndPosition) {
    using Pos = std::optional<std::pair<int32_t, int32_t>>;
    struct Case {
        const char* text;
        uint8_t alignment;
        Pos pos;
    };
    // \an takes 1 to 9 only, and a bad value leaves the last good one. \a uses the older
    // numbering, where 6 maps to 8. Positions are cut to whole numbers, and \move gives its start
    // point. A \pos with one number or 1e39 sets nothing, while -3e9 is held to INT32_MIN.
    const Case cases[] = {
        {"{\\an7}x", 7, std::nullopt},
        {"{\\an0}x", 2, std::nullopt},
        {"{\\an10}x", 2, std::nullopt},
        {"{\\an7\\anx}x", 7, std::nullopt},
        {"{\\a6}x", 8, std::nullopt},
        {"{\\an7\\a}x", 7, std::nullopt},
        {"{\\pos(320,240)}x", 2, std::pair{320, 240}},
        {"{\\pos(320.9,240.2)}x", 2, std::pair{320, 240}},
        {"{\\move(10,20,30,40,0,500)}x", 2, std::pair{10, 20}},
        {"{\\pos(320)}x", 2, std::nullopt},
        {"{\\pos(1e39,5)}x", 2, std::nullopt},
        {"{\\pos(-3e9,5)}x", 2, std::pair{INT32_MIN, 5}},
    };
    for (const auto& [text, alignment, pos] : cases) {
        const auto cue = event(text);
        ASSERT_TRUE(cue) << text;
        EXPECT_EQ(cue->ass->alignment, alignment) << text;
        EXPECT_EQ(cue->ass->pos, pos) << text;
    }
}

TEST(AssOverride, ManyTagsAndParentheses) {
    // as many as fit in the 4,096 bytes an event keeps
    std::string tags;
    // 1,300 tags of three bytes make 3,900 bytes, which fit under the 4,096-byte cut together with
    // the braces and x.
    for (int i = 0; i < 1'300; ++i) tags += "\\b1";
    const std::string parens(4'000, '(');
    EXPECT_EQ(event("{" + tags + "}x")->ass->lines[0][0].bold, 1);
    // 4,000 unmatched opening parentheses before \i1 leave italic off.
    EXPECT_EQ(event("{\\b1" + parens + "\\i1}x")->ass->lines[0][0].italic, 0);
}

TEST(AssScriptEvents, FieldOrderAndLines) {
    // Hello, world keeps its comma as the last field, and an end equal to the start is kept.
    // DIALOGUE:, Comment:, a reversed line and a line missing its text field are skipped. [Fonts]
    // ends the events, and a lower-case [events] with trailing spaces reopens them.
    const std::string body =
        "[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello, world\n"
        "dialogue: 0,0:00:03.00,0:00:03.00,Default,,0,0,0,,equal\n"
        "DIALOGUE: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,caps\n"
        "Comment: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,comment\n"
        "Dialogue: 0,0:00:06.00,0:00:05.00,Default,,0,0,0,,reversed\n"
        "Dialogue: 0,0:00:06.00,0:00:07.00,Default,,0,0,0\n"
        "[Fonts]\n"
        "Dialogue: 0,0:00:08.00,0:00:09.00,Default,,0,0,0,,outside\n"
        "[events]  \n"
        "  Dialogue:0,0:00:10.00,0:00:11.00,Default,,0,0,0,,back\n";
    EXPECT_EQ(texts(ass::parse_script(header + body)), (std::vector<std::string>{"Hello, world", "equal", "back"}));
}

TEST(AssScriptEvents, FormatVariants) {
    const std::string event_line = "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,a,b\n";
    // no Format line: the standard order
    EXPECT_EQ(texts(ass::parse_script(header + "[Events]\n" + event_line)), std::vector<std::string>{"a,b"});
    // a Format line without Text gives nothing
    EXPECT_TRUE(ass::parse_script(header + "[Events]\nFormat: Start, End\nDialogue: 0:00:01.00,0:00:02.00\n").empty());
    // Text before the last field stops at the next comma; a Format line after the events still applies
    const auto cues = ass::parse_script(header + "[Events]\nDialogue: 0:00:01.00,0:00:02.00,one,two,three\n" +
                                        "Format: Start, End, Text, Effect\n");
    // With Start, End, Text, Effect the line splits into four pieces, so Text is one and two,three
    // goes to Effect.
    EXPECT_EQ(texts(cues), std::vector<std::string>{"one"});
}

TEST(AssScriptEvents, StopsAt200000Events) {
    std::string body = header + "[Events]\n";
    // i runs up to max_cues inclusive, which is one line more than the limit.
    for (size_t i = 0; i <= subs::max_cues; ++i) body += "Dialogue: 0,0:00:01.00,0:00:02.00,,,0,0,0,,x\n";
    EXPECT_EQ(ass::parse_script(body).size(), subs::max_cues);
}

TEST(AssBlock, MatroskaFields) {
    const auto s = script();
    const auto block = [&](std::string_view payload, int64_t duration = 2'000'000) {
        return ass::parse_block(s, test::bytes(payload), 1'000'000, duration);
    };
    // Layer is the second field and MarginV the seventh, and the end is 1,000,000 + 2,000,000.
    const auto cue = block("3,1,Alt,Name,0,0,7,,Hi, there");
    ASSERT_TRUE(cue);
    EXPECT_EQ(cue->text, "Hi, there");
    EXPECT_EQ(cue->ass->layer, 1);
    EXPECT_EQ(cue->ass->margin_v, 7);
    EXPECT_EQ(cue->end_us, 3'000'000);
    EXPECT_FALSE(block("3,1,Alt,Name,0,0,7,"));       // seven commas
    EXPECT_FALSE(block("3,1,Alt,Name,0,0,7,,"));      // empty text
    EXPECT_FALSE(block("3,1,Alt,Name,0,0,7,,\xFF"));  // not UTF-8
    // A negative duration gives an end equal to the start.
    EXPECT_EQ(block("0,0,,,,,,,x", -5)->end_us, 1'000'000);
    // The end saturates instead of wrapping.
    EXPECT_EQ(ass::parse_block(s, test::bytes("0,0,,,,,,,x"), INT64_MAX - 1, 10)->end_us, INT64_MAX);
}

}  // namespace
}  // namespace slx
