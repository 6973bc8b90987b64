/*
 * Checks language_name against a table of codes: known codes match whatever their case or subtags,
 * both three-letter forms give one name, and unknown, mis-sized or empty codes come back exactly
 * as given.
 */
#include "player/language_name.hpp"

#include <gtest/gtest.h>

namespace slx {
namespace {

TEST(LanguageName, KnownCodesGiveEnglishNamesAndOthersComeBackUnchanged) {
    const struct {
        std::string_view code, name;
    } cases[] = {
        {"EN", "English"},
        {"en-US", "English"},
        {"eng", "English"},
        {"en_GB", "English"},
        {"pt-BR", "Portuguese"},
        {"fra", "French"},
        {"fre", "French"},
        {"deu", "German"},
        {"ger", "German"},
        {"zho", "Chinese"},
        {"chi", "Chinese"},
        {"spa-419", "Spanish"},
        {"Swe-x", "Swedish"},
        {"nld", "Dutch"},
        {"JPN", "Japanese"},
        {"tr", "Turkish"},
        {"und", "und"},
        {"mul", "mul"},
        {"xx", "xx"},
        {"english", "english"},
        {"e", "e"},
        {"", ""},
        {"XX-yy", "XX-yy"},
        {"-en", "-en"},
        {"en-", "English"},
        {"Eng_", "English"},
        {"\xC3\xA9n", "\xC3\xA9n"},
    };
    // The code is streamed into each failure message so that a failing row can be told apart.
    for (const auto& c : cases) EXPECT_EQ(language_name(c.code), c.name) << c.code;
}

}  // namespace
}  // namespace slx
