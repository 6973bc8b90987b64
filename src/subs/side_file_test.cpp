/*
 * Tests the side-file subtitle readers: SubRip and WebVTT parsing of blocks, timing lines and line
 * ends, and subs::parse_file, which picks a reader from the text's content and returns the cues
 * sorted by start. Each test compares cue texts through test::texts, and a few also check the
 * microsecond times.
 */
#include "subs/side_file.hpp"

#include <gtest/gtest.h>

#include "subs/subs_test_impl.hpp"

namespace slx {
namespace {

using test::texts;

// The unnumbered second cue and the stray "junk" and "7" lines before the third show that a block
// is found by its timing line, not by a counter; the third timing uses "." and still reads as 5 s.
TEST(SubRip, NumberedUnnumberedAndExtraLines) {
    const auto cues = srt::parse(
        "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n"
        "00:00:03,000 --> 00:00:04,000\nTwo\n\n"
        "junk\n7\n00:00:05.000 --> 00:00:06.000\nThree\nlines\n");
    EXPECT_EQ(texts(cues), (std::vector<std::string>{"One", "Two", "Three\nlines"}));
    EXPECT_EQ(cues[2].start_us, 5'000'000);
}

// Builds CRLF and bare-CR copies of one LF file by replacing each '\n', so all three must give the
// same two cues.
TEST(SubRip, LineEndsReadAlike) {
    const std::string lf = "1\n00:00:01,000 --> 00:00:02,000\nA\nB\n\n2\n00:00:03,000 --> 00:00:04,000\nC\n";
    std::string crlf, cr;
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    const auto want = srt::parse(lf);
    ASSERT_EQ(want.size(), 2u);
    EXPECT_EQ(srt::parse(crlf), want);
    EXPECT_EQ(srt::parse(cr), want);
}

TEST(SubRip, BlockRules) {
    struct Case {
        const char* file;
        std::vector<std::string> want;
    };
    // A reversed timing gives no cue while equal start and end is kept; text that is only markup,
    // no text at all, and a white-space-only line right after the timing each give nothing, and
    // "after blank" is not read as a cue.
    const Case cases[] = {
        // no blank line between two cues: the second belongs to the first's text
        {"1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {"A\n2\n00:00:03,000 --> 00:00:04,000\nB"}},
        {"00:00:02,000 --> 00:00:01,000\nreversed\n", {}},
        {"00:00:01,000 --> 00:00:01,000\nequal\n", {"equal"}},
        {"bad --> 00:00:01,000\nx\n00:00:01,000 --> 00:00:02,000\ny\n", {}},  // only the first timing line counts
        {"00:00:01,000 --> 00:00:02,000\n<i></i>\n", {}},
        {"00:00:01,000 --> 00:00:02,000\n", {}},
        {"no timing\n", {}},
        {"", {}},
        {"1\n00:00:01,000 --> 00:00:02,000\n  \t \nafter blank\n", {}},
    };
    for (const auto& [file, want] : cases) EXPECT_EQ(texts(srt::parse(file)), want) << file;
}

// The NOTE, STYLE and REGION blocks are skipped even though the NOTE block holds a timing line,
// the identifier and the cue settings are dropped, and the "<v Bob>" voice tag is stripped from
// the text.
TEST(WebVtt, SkipsHeaderNotesStylesAndRegions) {
    const auto cues = vtt::parse(
        "WEBVTT - title\nKind: captions\n\n"
        "NOTE a comment\n00:00:00.000 --> 00:00:09.000\n\n"
        "STYLE\n::cue { color: red }\n\n"
        "REGION\nid:r1\n\n"
        "ident-1\n00:01.000 --> 00:02.000 align:start position:10%\n<v Bob>Hello</v>\n\n"
        "00:00:03.000 --> 00:00:04.000\nBare\n\n"
        "WEBVTT later\n00:00:05.000 --> 00:00:06.000\nnot a header any more\n");
    // "WEBVTT" past the first block is an identifier line like any other
    EXPECT_EQ(texts(cues), (std::vector<std::string>{"Hello", "Bare", "not a header any more"}));
    // "00:01.000" has no hours field and still reads as 1,000,000 µs.
    EXPECT_EQ(cues[0].start_us, 1'000'000);
    EXPECT_EQ(cues[0].end_us, 2'000'000);
}

TEST(WebVtt, IdentifierMustBeFollowedByTheTimingLine) {
    // An extra line between the identifier and the timing makes the block no cue, so the result is
    // empty.
    EXPECT_TRUE(vtt::parse("WEBVTT\n\nid\nextra\n00:01.000 --> 00:02.000\nx\n").empty());
}

// Two leading byte order marks are skipped, and the ASS section name matches regardless of case
// even after a "; x" line.
TEST(ParseFile, ChoosesTheFormatByContent) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string vtt_body = "WEBVTT\n\n00:01.000 --> 00:02.000\nv\n";
    EXPECT_EQ(texts(subs::parse_file(bom + bom + vtt_body)), std::vector<std::string>{"v"});
    const std::string ass = "[Script Info]\n[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,a\n";
    EXPECT_EQ(texts(subs::parse_file("; x\n[sCRIPT iNFO]\n" + ass)), std::vector<std::string>{"a"});
    // the section name past the first 2,048 characters leaves the file to SubRip
    const std::string far = std::string(3000, ' ') + ass + "\n\n00:00:03,000 --> 00:00:04,000\nsrt\n";
    EXPECT_EQ(texts(subs::parse_file(far)), std::vector<std::string>{"srt"});
    // 2,036 filler bytes plus the 12-character "[V4+ Styles]" end exactly at 2,048 and pass, while
    // a name starting at byte 2,047 runs past the window.
    EXPECT_FALSE(subs::looks_like_ass(std::string(2047, '\xE2') + "[v4 styles]"));
    EXPECT_TRUE(subs::looks_like_ass(std::string(2036, 'x') + "[V4+ Styles]"));
}

// Both cues starting at 5 s keep their file order, "late" before "late2", while "early" moves
// ahead of them.
TEST(ParseFile, SortsStably) {
    const auto cues = subs::parse_file(
        "00:00:05,000 --> 00:00:06,000\nlate\n\n00:00:01,000 --> 00:00:02,000\nearly\n\n"
        "00:00:05,000 --> 00:00:07,000\nlate2\n");
    EXPECT_EQ(texts(cues), (std::vector<std::string>{"early", "late", "late2"}));
}

}  // namespace
}  // namespace slx
