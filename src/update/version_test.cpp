/*
 * Checks Version against tables: parse and print round trips, failures shown by an empty expected
 * text, the kind kept for each identifier, and precedence pairs tested in both directions.
 */
#include "update/version.hpp"

#include <gtest/gtest.h>

namespace slx {
namespace {

TEST(Version, ParsesAndPrints) {
    const struct {
        std::string_view text;
        std::string_view printed;  // empty: the parse fails
    } cases[] = {
        {" v1.2.3+build.7 ", "1.2.3"},
        {"V1.2.3", ""},
        {"1.2", ""},
        {"1.2.3.4", ""},
        {"1.2.x", ""},
        {"18446744073709551616.0.0", ""},
        {"18446744073709551615.0.0", "18446744073709551615.0.0"},
        {"01.002.3", "1.2.3"},
        {"1.0.0-rc9.1", "1.0.0-rc9.1"},
        {"1.0.0-01", "1.0.0-1"},
        {"1.0.0-x-y", "1.0.0-x-y"},
        {"1.0.0-99999999999999999999", "1.0.0-99999999999999999999"},
        {"1.2.3-", ""},
        {"1.2.3-rc..1", ""},
        {"1..3", ""},
        {"", ""},
        {"1.2.3+", "1.2.3"},
    };
    for (const auto& c : cases) {
        const auto version = Version::parse(c.text);
        if (c.printed.empty()) {
            EXPECT_FALSE(version) << c.text;
        } else {
            ASSERT_TRUE(version) << c.text;
            EXPECT_EQ(version->fmt(), c.printed) << c.text;
        }
    }
}

TEST(Version, KeepsIdentifierKinds) {
    const auto version = Version::parse("1.0.0-rc9.1");
    ASSERT_TRUE(version);
    ASSERT_EQ(version->pre.size(), 2u);
    // "rc9" is not all digits, so it stays text, while the following "1" becomes a number.
    EXPECT_EQ(version->pre[0], PreIdentifier(std::string("rc9")));
    EXPECT_EQ(version->pre[1], PreIdentifier(uint64_t{1}));
    EXPECT_EQ(Version::parse("1.0.0-x-y")->pre.size(), 1u);
}

TEST(Version, OrdersByPrecedence) {
    // Each pair: the first is less than the second.
    const std::pair<std::string_view, std::string_view> less[] = {
        {"1.0.0-rc10", "1.0.0-rc9"},
        {"1.0.0-rc.9", "1.0.0-rc.10"},
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-1", "1.0.0-alpha"},
        {"1.0.0-rc1", "1.0.0"},
        {"1.0.0-rc10", "1.0.0-rc9.1"},
        {"1.0.0-rc9", "1.0.0-rc9.1"},
        {"1.9.9", "2.0.0"},
        {"1.0.9", "1.1.0"},
        {"1.0.0-rc9.1", "1.0.1"},
        {"1.0.0-B", "1.0.0-a"},
        {"0.0.1", "0.0.2"},
    };
    for (const auto& [a, b] : less) {
        EXPECT_TRUE(Version::cmp(*Version::parse(a), *Version::parse(b)) < 0) << a << " < " << b;
        EXPECT_TRUE(Version::cmp(*Version::parse(b), *Version::parse(a)) > 0) << b << " > " << a;
    }
    // Leading zeros are lost in parsing, and build metadata is dropped, so neither affects
    // equality.
    EXPECT_TRUE(Version::cmp(*Version::parse("1.0.0-01"), *Version::parse("1.0.0-1")) == 0);
    EXPECT_TRUE(Version::cmp(*Version::parse("1.2.3+a"), *Version::parse("1.2.3+b")) == 0);
}

}  // namespace
}  // namespace slx
