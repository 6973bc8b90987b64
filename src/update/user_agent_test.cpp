/*
 * Checks the User-Agent prefix rules by setting or unsetting SLX_UPDATE_UA_PREFIX for each case,
 * and checks the fixed sentences of the fetch-related UpdateError kinds.
 */
#include "update/user_agent.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "update/update_error.hpp"

namespace slx {
namespace {

TEST(UserAgent, PrefixIsTrimmedAndBlankOnesAreIgnored) {
    const struct {
        const char* prefix;  // nullptr: unset
        std::string agent;
    } cases[] = {
        {nullptr, "Solvane/1.0.0-rc9.1"},   {"  Acme Build  ", "Acme Build Solvane/1.0.0-rc9.1"},
        {"   ", "Solvane/1.0.0-rc9.1"},     {"", "Solvane/1.0.0-rc9.1"},
        {"bad\xff", "Solvane/1.0.0-rc9.1"},
    };
    for (const auto& c : cases) {
        if (c.prefix == nullptr) {
            ::unsetenv("SLX_UPDATE_UA_PREFIX");
        } else {
            ::setenv("SLX_UPDATE_UA_PREFIX", c.prefix, 1);
        }
        EXPECT_EQ(update::user_agent("1.0.0-rc9.1"), c.agent) << (c.prefix ? c.prefix : "(unset)");
    }
    ::unsetenv("SLX_UPDATE_UA_PREFIX");
}

TEST(UpdateError, FetchTexts) {
    EXPECT_EQ(UpdateError::io("cannot reach x: y").fmt(), "cannot reach x: y");
    EXPECT_EQ(UpdateError::not_https("http://a/b").fmt(), "refusing to fetch http://a/b: only https:// is allowed");
    EXPECT_EQ(UpdateError::http_status(404).fmt(), "the update server answered 404; try again in a little while");
    EXPECT_EQ(UpdateError::too_large().fmt(),
              "the download is larger than expected, so it was stopped; try again later");
}

}  // namespace
}  // namespace slx
