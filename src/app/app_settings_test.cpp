/*
 * Tests the settings text: the exact text written for default settings, the headers `parse`
 * refuses, how each key is read or left at its default, and a full round trip. `parse` returns an
 * optional that is empty for a refused text. The `parsed` helper turns that into default settings,
 * so an assertion expecting a non-default value also shows the text was accepted.
 */
#include "app/app_settings.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace slx {
namespace {

AppSettings parsed(std::string_view text) { return AppSettings::parse(text).value_or(AppSettings{}); }

// The expected text fixes the header, the key order and every default, each line ending in a
// single "\n".
TEST(AppSettings, DefaultsAreWrittenExactly) {
    EXPECT_EQ(write_app_settings({}),
              "slx-app-settings 1\nauto_check=0\nlast_check=0\nskipped=\nintegration=ask\ndefault_player=ask\n"
              "tooltips=1\nviz_cycle=0\nviz_random=0\nviz_secs=60\nhistory_paused=0\n");
}

TEST(AppSettings, RejectedTexts) {
    // Refused whole: an empty text, version 2, a header without a version, and a body without the
    // header line.
    for (const std::string_view text : {"", "slx-app-settings 2\ntooltips=0\n", "slx-app-settings\n", "tooltips=0\n"}) {
        EXPECT_EQ(AppSettings::parse(text), std::nullopt) << text;
    }
}

TEST(AppSettings, ReadsEachValueOrItsDefault) {
    using Check = std::function<bool(const AppSettings&)>;
    // Each body goes after a valid header. Unaccepted values (viz_secs 45, 70000, -15, an overflow
    // or a bare sign) keep the default 60 rather than being clamped. Booleans read only "0" and
    // "1". last_check takes a sign and the full int64 range. Enum words are case-sensitive. A line
    // without "=" is ignored, skipped is trimmed, a later duplicate wins, CR-LF lines are read,
    // and unknown or junk lines change nothing.
    const struct {
        std::string_view body;
        Check check;
    } rows[] = {
        {"viz_secs=45", [](const AppSettings& s) { return s.viz_secs == 60; }},
        {"viz_secs=+300", [](const AppSettings& s) { return s.viz_secs == 300; }},
        {"viz_secs=600", [](const AppSettings& s) { return s.viz_secs == 600; }},
        {"viz_secs=70000", [](const AppSettings& s) { return s.viz_secs == 60; }},
        {"viz_secs=-15", [](const AppSettings& s) { return s.viz_secs == 60; }},
        {"viz_secs=99999999999999999999", [](const AppSettings& s) { return s.viz_secs == 60; }},
        {"viz_secs=+", [](const AppSettings& s) { return s.viz_secs == 60; }},
        {"tooltips=", [](const AppSettings& s) { return s.tooltips; }},
        {"tooltips=false", [](const AppSettings& s) { return s.tooltips; }},
        {"tooltips=0", [](const AppSettings& s) { return !s.tooltips; }},
        {"auto_check=true", [](const AppSettings& s) { return !s.auto_check; }},
        {"auto_check=1", [](const AppSettings& s) { return s.auto_check; }},
        {"last_check=-5", [](const AppSettings& s) { return s.last_check == -5; }},
        {"last_check=+17", [](const AppSettings& s) { return s.last_check == 17; }},
        {"last_check=12a", [](const AppSettings& s) { return s.last_check == 0; }},
        {"last_check=-9223372036854775809", [](const AppSettings& s) { return s.last_check == 0; }},
        {"last_check=-9223372036854775808", [](const AppSettings& s) { return s.last_check == INT64_MIN; }},
        {"integration=DONE", [](const AppSettings& s) { return s.integration == OfferState::Ask; }},
        {"integration=done", [](const AppSettings& s) { return s.integration == OfferState::Done; }},
        {"default_player=never", [](const AppSettings& s) { return s.default_player == OfferState::Never; }},
        {"skipped", [](const AppSettings& s) { return s.skipped.empty(); }},
        {"skipped=  1.2.3  ", [](const AppSettings& s) { return s.skipped == "1.2.3"; }},
        {"viz_cycle=1\nviz_cycle=0", [](const AppSettings& s) { return !s.viz_cycle; }},
        {"history_paused=1\r\nviz_random=1\r\n", [](const AppSettings& s) { return s.history_paused && s.viz_random; }},
        {"unknown=1\n\0=\xff", [](const AppSettings& s) { return s == AppSettings{}; }},
    };
    for (const auto& row : rows) {
        // Every row gets its own header and a final newline, so rows do not depend on one another.
        const std::string text = "slx-app-settings 1\n" + std::string(row.body) + "\n";
        const auto settings = AppSettings::parse(text);
        // ASSERT stops at the first refused text, since dereferencing an empty optional in the
        // check would be invalid.
        ASSERT_TRUE(settings) << row.body;
        EXPECT_TRUE(row.check(*settings)) << row.body;
    }
}

TEST(AppSettings, HeaderWithSpacesAndCarriageReturnIsAccepted) {
    // The header line may carry spaces around it and a trailing "\r".
    EXPECT_FALSE(parsed("  slx-app-settings 1 \r\ntooltips=0\r\n").tooltips);
}

TEST(AppSettings, SkippedVersionIsWrittenOnOneLine) {
    AppSettings s;
    // Line breaks in skipped are dropped on write, so "1.2\n3\r" is stored as "1.23" and cannot
    // begin a new key line. last_check is read back to show that the lines after skipped survive.
    s.skipped = "1.2\n3\r";
    s.last_check = -7;
    const std::string text = write_app_settings(s);
    EXPECT_NE(text.find("\nskipped=1.23\n"), std::string::npos);
    EXPECT_EQ(parsed(text).skipped, "1.23");
    EXPECT_EQ(parsed(text).last_check, -7);
}

// Every field is set away from its default, so a key dropped on write or on read fails the
// equality.
TEST(AppSettings, RoundTrips) {
    AppSettings s;
    s.auto_check = true;
    s.last_check = 1'700'000'000;
    s.skipped = "2.0";
    s.integration = OfferState::Done;
    s.default_player = OfferState::Never;
    s.tooltips = false;
    s.viz_cycle = s.viz_random = s.history_paused = true;
    s.viz_secs = 15;
    EXPECT_EQ(AppSettings::parse(write_app_settings(s)), s);
}

}  // namespace
}  // namespace slx
