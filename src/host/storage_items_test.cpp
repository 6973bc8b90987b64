/*
 * Tests StorageItemStore against a temporary folder: a read tells a missing item from a folder in
 * its place, writes of either durability land, renames move the file, empty bytes delete, and
 * syncing a missing folder fails.
 */
#include "host/storage_items.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_folder.hpp"

namespace slx {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> text_bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(StorageItemStore, ReadsTellMissingFromUnreadable) {
    const test::TempFolder folder;
    StorageItemStore store(Storage{folder.path()});
    EXPECT_FALSE(store.read("library/index").value());
    ASSERT_TRUE(store.write("library/index", text_bytes("abc"), ItemStore::Durability::Durable));
    EXPECT_EQ(store.read("library/index")->value(), text_bytes("abc"));
    // A folder under the item's file name exists but is not a regular file, so the read gives an
    // error rather than none.
    fs::create_directory(fs::path(folder.path()) / storage::file_name("library/videos"));
    const auto folder_item = store.read("library/videos");
    ASSERT_FALSE(folder_item);
    EXPECT_EQ(folder_item.error(), "not a regular file");
}

TEST(StorageItemStore, DeferredWritesRenamesAndSync) {
    const test::TempFolder folder;
    // The data folder does not exist yet; the first write makes it.
    StorageItemStore store(Storage{folder.path() + "/data"});
    ASSERT_TRUE(store.write("library/art/0000000000000001", text_bytes("x"), ItemStore::Durability::Deferred));
    EXPECT_TRUE(store.sync());
    ASSERT_TRUE(store.rename("library/art/0000000000000001", "library/index-unreadable"));
    EXPECT_FALSE(store.read("library/art/0000000000000001").value());
    EXPECT_EQ(store.read("library/index-unreadable")->value(), text_bytes("x"));
    // The renamed file takes the escaped name of its new key, "/" becoming "%2f".
    EXPECT_TRUE(fs::exists(fs::path(folder.path()) / "data" / "library%2findex-unreadable.bin"));
    EXPECT_FALSE(store.rename("missing", "other"));
    EXPECT_TRUE(store.write("library/index-unreadable", {}, ItemStore::Durability::Deferred));
    EXPECT_FALSE(store.read("library/index-unreadable").value());
    StorageItemStore nowhere(Storage{folder.path() + "/missing"});
    EXPECT_FALSE(nowhere.sync());
}

}  // namespace
}  // namespace slx
