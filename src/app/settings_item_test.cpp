/*
 * Tests settings_item::read against items stored in a temporary folder. A missing item and a good
 * one are read without any copy aside. Two rejected items are each copied aside with exactly one
 * line on standard error.
 */
#include "app/settings_item.hpp"

#include <gtest/gtest.h>

#include "app/app_settings.hpp"
#include "app/setup_state.hpp"
#include "testing/temp_folder.hpp"

namespace slx {
namespace {

std::span<const uint8_t> text_bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string stored(const Storage& storage, std::string_view key) {
    const auto bytes = storage::read(storage, key);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<absent>";
}

TEST(SettingsItem, ReadsAGoodItemAndLeavesAMissingOne) {
    test::TempFolder folder;
    const Storage storage{folder.path()};
    // Nothing is stored yet, so read gives none and keeps nothing aside.
    EXPECT_EQ(settings_item::read(storage, app_settings_key, AppSettings::parse), std::nullopt);
    ASSERT_TRUE(storage::write_atomic(storage, app_settings_key, text_bytes("slx-app-settings 1\ntooltips=0\n")));
    const auto settings = settings_item::read(storage, app_settings_key, AppSettings::parse);
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->tooltips);
    // A good item leaves no -unreadable copy; stored reports <absent> for a missing key.
    EXPECT_EQ(stored(storage, "settings/app-unreadable"), "<absent>");
}

TEST(SettingsItem, RejectedItemsAreKeptAsideWithOneLine) {
    test::TempFolder folder;
    const Storage storage{folder.path()};
    // The version 2 header is valid UTF-8 but is refused by AppSettings::parse. The 0xFF byte
    // makes the setup text invalid UTF-8, so it is rejected before its parser runs.
    const std::string newer = "slx-app-settings 2\ntooltips=0\n";
    const std::string not_utf8 = "slx-setup 1\nface=\xff\n";
    ASSERT_TRUE(storage::write_atomic(storage, app_settings_key, text_bytes(newer)));
    ASSERT_TRUE(storage::write_atomic(storage, setup::key, text_bytes(not_utf8)));

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(settings_item::read(storage, app_settings_key, AppSettings::parse), std::nullopt);
    EXPECT_EQ(settings_item::read(storage, setup::key, setup::parse), std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "solvane: settings/app could not be read; a copy is kept as settings/app-unreadable\n"
              "solvane: settings/setup could not be read; a copy is kept as settings/setup-unreadable\n");
    // Each copy holds the original bytes unchanged.
    EXPECT_EQ(stored(storage, "settings/app-unreadable"), newer);
    EXPECT_EQ(stored(storage, "settings/setup-unreadable"), not_utf8);
}

}  // namespace
}  // namespace slx
