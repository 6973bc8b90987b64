#include "subs/clean_text.hpp"

#include <gtest/gtest.h>

namespace slx {
namespace {

TEST(CleanText, Table) {
    struct Case {
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"<i>word</i>", "word"},
        {"<font color=\"#ff0000\">red</font> text", "red text"},
        {"a < b > c", "a < b > c"},
        {"x <b", "x"},  // an unclosed tag swallows the rest
        {"x <", "x <"},
        {"{\\an8}top", "top"},
        {"{plain} words", "{plain} words"},
        {"x {\\b1 never closed", "x"},
        {"{", "{"},
        {"a}b", "a}b"},
        {"line\r\nnext\rsame", "line\nnextsame"},
        {"rock &amp; roll", "rock & roll"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#+65;", "A"},
        {"&#-65;", "&#-65;"},
        {"&#xD800;", "&#xD800;"},
        {"&#55296;", "&#55296;"},
        {"&#x110000;", "&#x110000;"},
        {"&#xFFFFFFFFF;", "&#xFFFFFFFFF;"},  // name too long: "&" kept, the rest is text
        {"&unknown;", "&unknown;"},
        {"a&#8206;b&lrm;c&rlm;d", "abcd"},
        {"a&#8207;b",
         "a\xE2\x80\x8F"
         "b"},
        {"&;", "&;"},
        {"tail &", "tail &"},
        {"&a&lt;", "&a&lt;"},  // the name runs to the first ";"
        {"&lt;i&gt;shown&lt;/i&gt;", "<i>shown</i>"},
        {"&quot;&apos;", "\"'"},
        {"&#0;", std::string(1, '\0')},
        {"one\n&nbsp;\ntwo", "one\ntwo"},
        {"  one  \n\n\n   two\t", "one\ntwo"},
        {"<b></b>{\\i1}", ""},
        {"caf\xC3\xA9 <i>\xE2\x82\xAC</i>", "caf\xC3\xA9 \xE2\x82\xAC"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(subs::clean_text(text), want) << text;
}

// A megabyte of markup and references, as a hostile file may hold in one
// cue: runs of "&" with no ";" near them, references whose ";" lies far
// ahead, and tags and blocks that open and close over and over.
TEST(CleanText, LongHostileRuns) {
    constexpr size_t n = 1 << 20;
    const std::string ampersands(n, '&');
    EXPECT_EQ(subs::clean_text(ampersands), ampersands);
    std::string far = std::string(n, '&') + "x;";
    EXPECT_EQ(subs::clean_text(far), far);
    std::string mixed, want;
    while (mixed.size() < n) {
        mixed += "<i>&amp;{\\b1}&lt;&#65;</i> && x{ and more words ";
        want += "&<A && x{ and more words ";
    }
    want.pop_back();  // the line is trimmed
    EXPECT_EQ(subs::clean_text(mixed), want);
}

}  // namespace
}  // namespace slx
