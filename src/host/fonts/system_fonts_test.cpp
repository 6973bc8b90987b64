/*
 * Tests locale preference, candidate filtering, the miss limit, folder scanning and the coverage
 * check, mostly under the test font configuration set by ScopedFontConfig. Several tests rely on
 * which faces the test fonts contain.
 */
#include "host/fonts/system_fonts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "testing/core_support.hpp"
#include "testing/font_config.hpp"
#include "testing/temp_folder.hpp"

namespace slx {
namespace {

constexpr char32_t han = U'\u6F22';

// No extra folders, so only the configured fonts are searched.
SystemFonts with_locale(std::array<std::string, 3> locale) { return SystemFonts({}, std::move(locale)); }

std::string cjk_path() { return test::testdata("fonts/cjk.ttc"); }

// Covers case-folding, the "zh_t" prefix falling back to simplified, and the first non-empty
// variable deciding.
TEST(SystemFonts, PreferredFamilyByLocale) {
    struct Case {
        std::array<std::string, 3> locale;
        std::string want;
    } cases[] = {
        {{"", "", "ja_JP.UTF-8"}, "Noto Sans CJK JP"},
        {{"", "", "ko_KR.UTF-8"}, "Noto Sans CJK KR"},
        {{"", "", "zh_TW.UTF-8"}, "Noto Sans CJK TC"},
        {{"", "", "ZH_HK"}, "Noto Sans CJK TC"},
        {{"", "", "zh_CN.UTF-8"}, "Noto Sans CJK SC"},
        {{"", "", "zh"}, "Noto Sans CJK SC"},
        {{"", "", "zh_SG"}, "Noto Sans CJK SC"},
        {{"", "", "zh_t"}, "Noto Sans CJK SC"},
        {{"", "", "C"}, ""},
        {{"", "", "POSIX"}, ""},
        {{"", "", "j"}, ""},
        {{"", "", ""}, ""},
        {{"de_DE.UTF-8", "", "ja_JP"}, ""},            // the first set variable decides
        {{"", "ko_KR", "ja_JP"}, "Noto Sans CJK KR"},  // LC_MESSAGES before LANG
    };
    for (const Case& c : cases) EXPECT_EQ(fonts::preferred_family(c.locale), c.want) << c.locale[2];
}

// With no CJK locale the fixed family order chooses face 0 of the collection; a CJK locale moves
// its preferred family's face ahead.
TEST(SystemFonts, CollectionFaceFollowsTheLocale) {
    test::ScopedFontConfig config;
    struct Case {
        std::array<std::string, 3> locale;
        uint32_t index;
    } cases[] = {
        {{"", "", ""}, 0},
        {{"", "", "C.UTF-8"}, 0},
        {{"", "", "ko_KR.UTF-8"}, 1},
        {{"", "", "zh_CN.UTF-8"}, 2},
        {{"", "", "zh_TW.UTF-8"}, 3},
        {{"", "", "zh_HK.UTF-8"}, 3},
    };
    for (const Case& c : cases) {
        SystemFonts loader = with_locale(c.locale);
        const auto found = loader.load(han);
        ASSERT_TRUE(found) << c.locale[2];
        EXPECT_EQ(found->index, c.index) << c.locale[2];
        EXPECT_EQ(found->path, cjk_path());
        EXPECT_EQ(found->data, test::read_testdata("fonts/cjk.ttc"));
        EXPECT_TRUE(fonts::covers(han, found->index, found->data));
    }
}

// The filter, not a missing glyph, causes the miss: the monospaced file does have the character.
TEST(SystemFonts, BoldAndMonospacedFacesNeverAnswer) {
    test::ScopedFontConfig config;
    SystemFonts loader = with_locale({});
    // Only DejaVu Sans Bold and DejaVu Sans Mono have the euro sign.
    EXPECT_FALSE(loader.load(U'\u20AC'));
    EXPECT_TRUE(fonts::covers(U'\u20AC', 0, test::read_testdata("fonts/dejavu-mono.ttf")));
    for (const std::string& family : loader.candidate_families()) EXPECT_NE(family, "DejaVu Sans Mono");
}

// Characters from U+0E01 onward that the configured fonts lack use up the 24 misses, after which
// even han, found elsewhere, is not.
TEST(SystemFonts, StopsSearchingAfterTwentyFourMisses) {
    test::ScopedFontConfig config;
    SystemFonts loader = with_locale({});
    for (char32_t c = U'\u0E01'; c < U'\u0E01' + SystemFonts::miss_limit; ++c) EXPECT_FALSE(loader.load(c));
    EXPECT_FALSE(loader.load(han));
}

// 27 calls run past the limit with no fonts at all, and none of them fails.
TEST(SystemFonts, NothingInstalledMeansNothingFound) {
    test::TempFolder empty;
    test::ScopedFontConfig config;
    ::setenv("FONTCONFIG_FILE", "/nonexistent/fonts.conf", 1);
    SystemFonts loader({empty.path()}, {});
    for (uint32_t i = 0; i < SystemFonts::miss_limit + 3; ++i) EXPECT_FALSE(loader.load(U'\u0E01' + i));
}

// A FIFO named like a font, a folder named like a font holding a link back to its parent, an
// upper-case suffix, broken files, a folder listed twice and a missing folder must all be passed
// over without blocking or looping.
TEST(SystemFonts, OddFilesInAnExtraFolderAreSkipped) {
    test::ScopedFontConfig config;
    test::TempFolder extra;
    const std::string dir = extra.path();
    ASSERT_EQ(::mkfifo((dir + "/fifo.ttf").c_str(), 0600), 0);
    std::filesystem::create_directory(dir + "/folder.ttf");
    std::filesystem::create_directory_symlink(dir, dir + "/folder.ttf/loop");
    std::filesystem::copy_file(test::testdata("fonts/broken/empty.ttf"), dir + "/empty.TTF");
    std::filesystem::copy_file(test::testdata("fonts/broken/truncated.ttc"), dir + "/cut.ttc");
    std::filesystem::copy_file(cjk_path(), dir + "/shrinks.OTC");
    SystemFonts loader({dir, dir, "/nonexistent"}, {"", "", "ko_KR"});
    ASSERT_TRUE(loader.load(U'\u5B57'));
    // The copy is cut to nothing after discovery: the next search skips it.
    ::truncate((dir + "/shrinks.OTC").c_str(), 0);
    const auto found = loader.load(han);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, cjk_path());
    EXPECT_EQ(found->index, 1u);
}

// A face index past the collection's count, empty data and a file cut to 100 bytes all fail to
// open and return false.
TEST(SystemFonts, CoversRejectsWhatIsNotAFont) {
    const auto cjk = test::read_testdata("fonts/cjk.ttc");
    EXPECT_TRUE(fonts::covers(U'\uD55C', 4, cjk));
    EXPECT_FALSE(fonts::covers(U'A', 0, cjk));
    EXPECT_FALSE(fonts::covers(han, 5, cjk));
    EXPECT_FALSE(fonts::covers(han, 0, {}));
    EXPECT_FALSE(fonts::covers(han, 0, std::span(cjk).first(100)));
}

}  // namespace
}  // namespace slx
