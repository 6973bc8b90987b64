/*
 * Tests for binding libcurl at run time, and for how a failed binding surfaces as a request error.
 */
#include "update/curl_api_impl.hpp"

#include <gtest/gtest.h>

#include "update/http_impl.hpp"

namespace slx::update {
namespace {

TEST(CurlApi, BindsTheInstalledLibraryAndNamesWhatIsMissing) {
    struct Case {
        const char* library;
        const char* error;  // nullptr: binds
    };
    const Case cases[] = {
        {"libcurl.so.4", nullptr},
        {"libslx-absent.so.0", "libslx-absent.so.0 is not installed"},
        {"libc.so.6", "libc.so.6 lacks curl_global_init"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        const auto bound = curl::bind(c.library);
        if (!c.error) {
            ASSERT_TRUE(bound) << bound.error();
            EXPECT_NE(bound->curl_easy_strerror, nullptr);
        } else {
            ASSERT_FALSE(bound);
            EXPECT_EQ(bound.error(), c.error);
        }
    }
}

TEST(CurlApi, MissingLibraryIsAnErrorValueOfTheRequest) {
    const auto bound = curl::bind("libslx-absent.so.0");
    ASSERT_FALSE(bound);
    bool touched = false;
    const BodySink sink{[&](uint64_t) { return touched = true; },
                        [&](std::span<const uint8_t>) { return touched = true; }};
    // The bind error is handed to get_over as the Api result; the request fails with Io wrapping
    // the URL and the loader's text, and neither sink callback runs.
    const auto got =
        http::get_over(std::unexpected(bound.error()), HttpAgent{}, "https://example.invalid/m.json", sink);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(),
              UpdateError::io("cannot reach https://example.invalid/m.json: libslx-absent.so.0 is not installed"));
    EXPECT_FALSE(touched);
}

}  // namespace
}  // namespace slx::update
