/*
 * Exercises the play-list functions with table-driven gtest cases: each test fills an array of
 * inputs and expected results, runs one function per row, and streams the row's text or name so a
 * failing row can be found. Parsing is checked for format choice, M3U information lines, duration
 * rules, PLS slot handling, field and entry limits, and paths with NUL bytes. Writing is checked
 * by the exact text produced and by reading that text back and resolving the paths again. The
 * remaining cases cover joining entries to their list's folder and telling a list from its file
 * name.
 */
#include "player/listfile.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/utf8.hpp"

namespace slx {
namespace {

using Entries = std::vector<ListEntry>;

// Takes the path first so rows can leave out the title and duration, but the braces must follow
// ListEntry's member order, which puts duration before path.
ListEntry entry(std::string path, std::optional<std::string> title = std::nullopt,
                std::optional<double> duration = std::nullopt) {
    return {duration, std::move(path), std::move(title)};
}

// A byte order mark, blank lines and CRLF before "[PlayList]" still select PLS. Once any other
// line comes first, the text is M3U and every later line, keys included, is a path. Empty and
// mark-only texts give no entries.
TEST(ListFile, ParseChoosesTheFormatByTheFirstText) {
    const struct {
        std::string text;
        Entries expected;
    } cases[] = {
        {"\xEF\xBB\xBF\n\n  \r\n[PlayList]\nFile1=a.mp3\n", {entry("a.mp3", std::nullopt, std::nullopt)}},
        {"[playlist]\nfile1=a.mp3\n", {entry("a.mp3")}},
        {"\xEF\xBB\xBF#EXTM3U\na.mp3\n", {entry("a.mp3")}},
        // An M3U list may hold a line that looks like a PLS key.
        {"a.mp3\n[playlist]\nFile1=b.mp3\n", {entry("a.mp3"), entry("[playlist]"), entry("File1=b.mp3")}},
        {"", {}},
        {"\xEF\xBB\xBF", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(listfile::parse(c.text), c.expected) << c.text;
}

// "-1" or a non-number leaves the duration absent but keeps the title. Text between the number and
// the comma is ignored, and only the first comma splits. An empty title counts as no title. Each
// information line applies only to the next path, and a second one replaces the first. The
// lowercase "#extinf" is an ordinary comment. An information line with no path after it is
// dropped, and CR, CRLF and LF all end lines, with empty lines skipped.
TEST(ListFile, M3uExtinfLinesDescribeTheNextPath) {
    const struct {
        const char* name;
        std::string text;
        Entries expected;
    } cases[] = {
        {"no duration, a title, a URL",
         "#EXTM3U\n#EXTINF:-1,Radio One\nhttp://radio.example/stream\n",
         {entry("http://radio.example/stream", "Radio One")}},
        {"attributes after the duration",
         "#EXTINF:245 tvg-id=\"x\" group=\"y\",Song\nsong.mp3",
         {entry("song.mp3", "Song", 245.0)}},
        {"a duration that is no number", "#EXTINF:abc,Song\nsong.mp3", {entry("song.mp3", "Song")}},
        {"a fractional duration, blanks around the title",
         "#EXTINF: 12.5 ,  Song  \r\nsong.mp3",
         {entry("song.mp3", "Song", 12.5)}},
        {"no comma", "#EXTINF:30\nsong.mp3", {entry("song.mp3", std::nullopt, 30.0)}},
        {"an empty title", "#EXTINF:30,\nsong.mp3", {entry("song.mp3", std::nullopt, 30.0)}},
        {"a comma in the title", "#EXTINF:30,Artist, Song\nsong.mp3", {entry("song.mp3", "Artist, Song", 30.0)}},
        {"a path without information",
         "a.mp3\n#EXTINF:1,B\nb.mp3\nc.mp3",
         {entry("a.mp3"), entry("b.mp3", "B", 1.0), entry("c.mp3")}},
        {"two information lines in a row", "#EXTINF:1,First\n#EXTINF:2,Second\nb.mp3", {entry("b.mp3", "Second", 2.0)}},
        {"comments and other directives",
         "#EXTM3U\n# a comment\n#EXTVLCOPT:x\n#extinf:5,lower\na.mp3",
         {entry("a.mp3")}},
        {"information without a path", "a.mp3\n#EXTINF:1,Lost", {entry("a.mp3")}},
        {"line ends of every kind", "a.mp3\rb.mp3\r\n\n\nc.mp3", {entry("a.mp3"), entry("b.mp3"), entry("c.mp3")}},
    };
    for (const auto& c : cases) EXPECT_EQ(listfile::parse_m3u(c.text), c.expected) << c.name;
}

// A leading "+" and an exponent are accepted. Negatives, NaN, infinity, overflow, an empty field,
// a bare or doubled sign and hex all leave the duration absent. The comma ends the number, so
// "1,5" reads as 1.
TEST(ListFile, M3uDurationsMustBeFiniteAndNotNegative) {
    const struct {
        std::string duration;
        std::optional<double> expected;
    } cases[] = {
        {"245", 245.0},       {"+3", 3.0},           {"1e2", 100.0},        {"0", 0.0},
        {"-1", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"1e999", std::nullopt},
        {"", std::nullopt},   {"+", std::nullopt},   {"+-1", std::nullopt}, {"0x10", std::nullopt},
        {"1,5", 1.0},
    };
    for (const auto& c : cases) {
        const Entries got = listfile::parse_m3u("#EXTINF:" + c.duration + ",T\na.mp3");
        // The path is counted whatever the duration, so each row must still give one entry.
        ASSERT_EQ(got.size(), 1u) << c.duration;
        EXPECT_EQ(got[0].duration, c.expected) << c.duration;
    }
}

// Entries follow the slot number, not line order, and a slot with only a title gives nothing.
// NumberOfEntries and Version are not entries, and parse_pls needs no "[playlist]" header. Keys
// match in any case, with blanks trimmed around keys and values. A later Length of -1 or an empty
// Title clears the earlier value. Slot 0 counts and sorts first. 4294967295 is the largest
// accepted number, and one more is rejected. A blank inside the key, a sign or trailing letters
// make a line no slot. The value is split at the first "=" only.
TEST(ListFile, PlsSlotsAreReadInNumberOrder) {
    const struct {
        const char* name;
        std::string text;
        Entries expected;
    } cases[] = {
        {"slots out of order, a slot without a file",
         "[playlist]\nFile2=b.mp3\nFile1=a.mp3\nTitle3=Lonely\n",
         {entry("a.mp3"), entry("b.mp3")}},
        {"titles and lengths",
         "[playlist]\nFile1=a.mp3\nTitle1=A\nLength1=61.5\nNumberOfEntries=7\nVersion=2\n",
         {entry("a.mp3", "A", 61.5)}},
        {"keys in any case, blanks around keys and values",
         "[playlist]\n  FILE1 =  a.mp3 \nlEnGtH1=3\ntitle1=x\n",
         {entry("a.mp3", "x", 3.0)}},
        {"later lines replace earlier ones",
         "File1=a.mp3\nLength1=5\nFile1=b.mp3\nLength1=-1\nTitle1=T\nTitle1=\n",
         {entry("b.mp3")}},
        {"leading zeros name the same slot", "File01=a.mp3\nTitle1=A\n", {entry("a.mp3", "A")}},
        {"an emptied path drops the slot", "File1=a.mp3\nFile1=\nFile2=b.mp3\n", {entry("b.mp3")}},
        {"numbers that are no slot",
         "File1x=a\nFile-1=b\nFile=c\n1=d\nFile99999999999999999999999999999=e\nFile 1=f\n",
         {}},
        {"the largest slot number",
         "File4294967295=z.mp3\nFile4294967296=y.mp3\nFile0=a.mp3\n",
         {entry("a.mp3"), entry("z.mp3")}},
        {"a value holding an equals sign", "File1=a=b.mp3\n", {entry("a=b.mp3")}},
        {"other names", "Url1=a.mp3\nFiles1=b.mp3\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(listfile::parse_pls(c.text), c.expected) << c.name;
}

// The ASCII path keeps exactly 4096 bytes. In the split text the two-byte character spans bytes
// 4095 and 4096, so the cut falls before it and leaves 4095 bytes. Titles and paths, M3U and PLS
// are all cut the same way.
TEST(ListFile, FieldsAreCutAtACharacterBoundary) {
    const std::string ascii(5000, 'a');
    // Byte 4096 falls inside the two-byte character that starts at byte 4095.
    const std::string split = std::string(4095, 'b') + "\xC3\xA9" + std::string(100, 'b');
    const Entries m3u = listfile::parse_m3u("#EXTINF:1," + split + "\n" + ascii + "\n" + split + "\n");
    ASSERT_EQ(m3u.size(), 2u);
    EXPECT_EQ(m3u[0].path, std::string(4096, 'a'));
    EXPECT_EQ(m3u[0].title, std::string(4095, 'b'));
    EXPECT_EQ(m3u[1].path, std::string(4095, 'b'));

    const Entries pls = listfile::parse_pls("File1=" + ascii + "\nTitle1=" + split + "\n");
    ASSERT_EQ(pls.size(), 1u);
    EXPECT_EQ(pls[0].path.size(), 4096u);
    EXPECT_EQ(pls[0].title, std::string(4095, 'b'));
}

TEST(ListFile, AListYieldsAtMostTheEntryLimit) {
    std::string m3u;
    // 100,005 one-letter paths give exactly 100,000 entries.
    for (size_t i = 0; i < listfile::max_entries + 5; ++i) m3u += "x\n";
    EXPECT_EQ(listfile::parse_m3u(m3u).size(), listfile::max_entries);

    std::string pls = "[playlist]\n";
    for (size_t i = 1; i <= listfile::max_entries + 5; ++i) pls += "File" + std::to_string(i) + "=x\n";
    // Lines for slots that exist still apply once the limit is reached.
    pls += "Title1=kept\n";
    const Entries got = listfile::parse(pls);
    ASSERT_EQ(got.size(), listfile::max_entries);
    EXPECT_EQ(got.front().title, "kept");

    // Huge slot numbers cost one slot each.
    EXPECT_EQ(listfile::parse_pls("File4000000000=a.mp3\nFile3999999999=b.mp3\n"),
              (Entries{entry("b.mp3"), entry("a.mp3")}));
}

TEST(ListFile, PathsHoldingANulByteAreSkipped) {
    // The length argument keeps the embedded NUL, which a C-string constructor would stop at.
    const std::string nul("a\0b.mp3", 7);
    // The information line is used up by the skipped path, so "c.mp3" gets no title from it.
    EXPECT_EQ(listfile::parse_m3u("#EXTINF:5,Bad\n" + nul + "\nc.mp3\n"), (Entries{entry("c.mp3")}));
    // A NUL path written to an existing slot leaves the slot's earlier path in place, and a new
    // slot with one is dropped.
    EXPECT_EQ(listfile::parse_pls("File1=c.mp3\nFile1=" + nul + "\nFile2=" + nul + "\n"), (Entries{entry("c.mp3")}));
}

TEST(ListFile, ResolvingEntries) {
    const struct {
        std::string_view list, entry, expected;
    } cases[] = {
        {"/music/lists/a.m3u", "file://localhost/home/me/My%20Song.mp3", "/home/me/My Song.mp3"},
        {"/music/lists/a.m3u", "file:///home/me/b%c3%a9.mp3", "/home/me/b\xC3\xA9.mp3"},
        {"/music/lists/a.m3u", "file:///a%ZZ%4%", "/a%ZZ%4%"},
        {"/music/lists/a.m3u", "file:///a%ff.mp3", "/a\xEF\xBF\xBD.mp3"},
        {"/music/lists/a.m3u", "file:///a%00b.mp3", "/a%00b.mp3"},
        {"", "  file:///x.mp3  ", "/x.mp3"},
        {"/music/lists/a.m3u", "C:\\Music\\a.mp3", "C:\\Music\\a.mp3"},
        {"/music/lists/a.m3u", "\\\\server\\share\\a.mp3", "\\\\server\\share\\a.mp3"},
        {"/music/lists/a.m3u", "/abs/../a.mp3", "/abs/../a.mp3"},
        {"/music/lists/a.m3u", "https://radio.example/x", "https://radio.example/x"},
        {"/music/lists/a.m3u", "my+scheme.1://x", "my+scheme.1://x"},
        {"/music/lists/a.m3u", "://x", "/music/lists/:/x"},
        {"/music/lists/a.m3u", "a b://x", "/music/lists/a b:/x"},
        {"/music/lists/a.m3u", "../../a.mp3", "/a.mp3"},
        {"/music/lists/a.m3u", "../../../../a.mp3", "/a.mp3"},
        {"/music/lists/a.m3u", "sub\\dir\\a.mp3", "/music/lists/sub/dir/a.mp3"},
        {"/music/lists/a.m3u", "./x/./y//z.mp3", "/music/lists/x/y/z.mp3"},
        {"C:\\lists\\a.m3u", "b.mp3", "C:/lists/b.mp3"},
        {"lists/a.m3u", "../../a.mp3", "../a.mp3"},
        {"", "../../a.mp3", "../../a.mp3"},
        {"", "a/../b.mp3", "b.mp3"},
        {"", "song.mp3", "song.mp3"},
        {"a.m3u", "song.mp3", "song.mp3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listfile::resolve_entry(c.list, c.entry), c.expected) << c.list << " + " << c.entry;
}

// The title's line break becomes a space. Durations are rounded to whole seconds (179.5 to 180,
// 179.4 to 179). M3U writes -1 for a missing duration only when there is a title, writes no
// information line when both are missing, and leaves the text after the comma empty when there is
// no title. PLS writes Title only when present, always writes Length (-1 when missing), and ends
// with NumberOfEntries and Version=2. Reading back therefore gives rounded durations and cleaned
// titles.
TEST(ListFile, WrittenListsReadBack) {
    const Entries entries = {
        entry("/m/a.mp3", "Line\nbreak", 179.5),
        entry("/m/b.mp3", std::nullopt, 179.4),
        entry("http://radio.example/s", "Radio"),
        entry("/m/c.mp3"),
    };
    EXPECT_EQ(listfile::write_m3u(entries),
              "#EXTM3U\n#EXTINF:180,Line break\n/m/a.mp3\n#EXTINF:179,\n/m/b.mp3\n#EXTINF:-1,Radio\n"
              "http://radio.example/s\n/m/c.mp3\n");
    EXPECT_EQ(listfile::write_pls(entries),
              "[playlist]\nFile1=/m/a.mp3\nTitle1=Line break\nLength1=180\nFile2=/m/b.mp3\nLength2=179\n"
              "File3=http://radio.example/s\nTitle3=Radio\nLength3=-1\nFile4=/m/c.mp3\nLength4=-1\n"
              "NumberOfEntries=4\nVersion=2\n");
    const Entries back = {
        entry("/m/a.mp3", "Line break", 180.0),
        entry("/m/b.mp3", std::nullopt, 179.0),
        entry("http://radio.example/s", "Radio"),
        entry("/m/c.mp3"),
    };
    EXPECT_EQ(listfile::parse(listfile::write_m3u(entries)), back);
    EXPECT_EQ(listfile::parse(listfile::write_pls(entries)), back);
}

// A relative path starting with "#" would read back as a comment.
TEST(ListFile, M3uPathsStartingWithAHashStayPaths) {
    const Entries entries = {entry("#1 hit.mp3"), entry("a/#2.mp3"), entry("/m/#3.mp3")};
    const std::string text = listfile::write_m3u(entries);
    EXPECT_EQ(text, "#EXTM3U\n./#1 hit.mp3\na/#2.mp3\n/m/#3.mp3\n");
    const Entries back = listfile::parse(text);
    ASSERT_EQ(back.size(), entries.size());
    EXPECT_EQ(listfile::resolve_entry("/m/list.m3u8", back[0].path), "/m/#1 hit.mp3");
    EXPECT_EQ(listfile::resolve_entry("", back[0].path), "#1 hit.mp3");
}

// A relative path shaped like a Windows drive would read back as one.
TEST(ListFile, RelativePathsShapedLikeADriveStayRelative) {
    const Entries entries = {entry("C:x.mp3"), entry("a/C:y.mp3"), entry("/m/C:z.mp3"), entry("z://host/s")};
    EXPECT_EQ(listfile::write_m3u(entries), "#EXTM3U\n./C:x.mp3\na/C:y.mp3\n/m/C:z.mp3\nz://host/s\n");
    for (const std::string& text : {listfile::write_m3u(entries), listfile::write_pls(entries)}) {
        const Entries back = listfile::parse(text);
        ASSERT_EQ(back.size(), entries.size()) << text;
        EXPECT_EQ(listfile::resolve_entry("/m/list.m3u8", back[0].path), "/m/C:x.mp3") << text;
        EXPECT_EQ(listfile::resolve_entry("/m/list.m3u8", back[3].path), "z://host/s") << text;
    }
}

// 0.49 rounds down to 0. Out-of-range values clamp to the int64 limits, and NaN and infinity are
// written as -1, like a missing duration.
TEST(ListFile, WrittenSecondsSaturateAndNonFiniteDurationsCountAsMissing) {
    const struct {
        double duration;
        std::string_view seconds;
    } cases[] = {
        {0.49, "0"},
        {1e300, "9223372036854775807"},
        {-1e300, "-9223372036854775808"},
        {std::numeric_limits<double>::quiet_NaN(), "-1"},
        {std::numeric_limits<double>::infinity(), "-1"},
    };
    for (const auto& c : cases) {
        const Entries one = {entry("a", std::nullopt, c.duration)};
        EXPECT_EQ(listfile::write_m3u(one), "#EXTM3U\n#EXTINF:" + std::string(c.seconds) + ",\na\n") << c.duration;
    }
    // Each CR and LF is replaced separately, so CRLF becomes two spaces.
    EXPECT_EQ(listfile::clean_line("a\r\nb\nc\rd"), "a  b c d");
}

// Only endings ".m3u", ".m3u8" and ".pls", in any case, count. A bare "m3u" without the dot, ".pl"
// and a later ".bak" do not, while ".m3u" alone does.
TEST(ListFile, KindOfAName) {
    const struct {
        std::string_view name;
        ListKind kind;
    } cases[] = {
        {"A.M3U8", ListKind::M3u},    {"b.pls", ListKind::Pls},           {".m3u", ListKind::M3u},
        {"x.pl", ListKind::NotAList}, {"m3u", ListKind::NotAList},        {"", ListKind::NotAList},
        {"radio.PLS", ListKind::Pls}, {"a.m3u8.bak", ListKind::NotAList}, {"list.M3u", ListKind::M3u},
        {"pls", ListKind::NotAList},
    };
    for (const auto& c : cases) EXPECT_EQ(listfile::kind(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace slx
