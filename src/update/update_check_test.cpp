/*
 * Checks the texts from check_failure and install_failure for an untrusted-key error, with a
 * download page and without one, and checks that a network error's hint leaves the page out.
 */
#include "update/update_check.hpp"

#include <gtest/gtest.h>

#include "update/update_download.hpp"

namespace slx::update {
namespace {

TEST(UpdateFailureTexts, NameTheDownloadPageOnlyWhenThereIsOne) {
    // An untrusted key is neither Io nor HttpStatus, so check_failure gives the "try again later"
    // hint, which may name the page.
    const UpdateError untrusted = UpdateError::untrusted_key();
    const std::string reason = untrusted.fmt();
    const struct {
        std::string_view page;
        std::string check;
        std::string install;
    } cases[] = {
        {"updates.test/solvane/latest/",
         "Couldn't check for updates: " + reason +
             ". Try again later; if it keeps happening, download Solvane from updates.test/solvane/latest/.",
         "The update wasn't installed: " + reason +
             ". Nothing was changed; you can try again, or download the new version from "
             "updates.test/solvane/latest/."},
        {"", "Couldn't check for updates: " + reason + ". Try again later.",
         "The update wasn't installed: " + reason + ". Nothing was changed; you can try again."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_failure(untrusted, c.page), c.check) << c.page;
        EXPECT_EQ(install_failure(untrusted, c.page), c.install) << c.page;
    }
    // A network failure's hint never names the page.
    EXPECT_EQ(check_failure(UpdateError::http_status(503), ""),
              "Couldn't check for updates: " + UpdateError::http_status(503).fmt() +
                  ". Check your internet connection and try again.");
}

}  // namespace
}  // namespace slx::update
