/*
 * Tests the order save_all uses for covers and the index. Covers are written deferred, one sync
 * follows, then the index. A failed index write, cover write or sync is retried once the retry
 * interval has passed, and the index is never written ahead of its covers. Covers nothing uses are
 * deleted after the index. with_cover builds the dirty starting library, and the churn test
 * reloads the index after each round to check that every cover it names is stored.
 */
#include <gtest/gtest.h>

#include "library/library.hpp"
#include "library/persist/index_file.hpp"
#include "testing/library_churn.hpp"
#include "testing/memory_item_store.hpp"

namespace slx {
namespace {

// The retry interval from a failure at time 0, the first time a retry is allowed.
constexpr int64_t later = 5'000'000;

Thumb small_thumb() { return Thumb{std::vector<uint8_t>(12, 1), 2, 2}; }

// A library with one track using a new cover, dirty.
Library with_cover(uint64_t key) {
    Library lib;
    lib.roots.push_back({"dir:/m", "/m"});
    Track t;
    t.id = lib.give_out_id();
    t.path = "a.flac";
    t.art = key;
    lib.insert_track(t);
    lib.thumbs.insert(key, small_thumb());
    // Marked unsaved so the next save writes this cover before the index.
    lib.thumbs.mark_unsaved(key);
    lib.touch_index();
    lib.rebuild_index();
    return lib;
}

TEST(SaveAll, CoversAndOneSyncBeforeTheIndex) {
    Library lib = with_cover(5);
    test::MemoryItemStore store;
    lib.save_all(store, 0);
    EXPECT_EQ(store.log,
              (std::vector<std::string>{"write library/art/0000000000000005 deferred", "sync", "write library/index"}));
    EXPECT_FALSE(lib.index_dirty);
    EXPECT_FALSE(lib.thumbs.has_unsaved());
    EXPECT_TRUE(persist::read_index(store.items.at("library/index")));
    EXPECT_TRUE(thumbs::read_thumb(store.items.at("library/art/0000000000000005")));
}

TEST(SaveAll, NothingDirtyWritesNothing) {
    Library lib;
    test::MemoryItemStore store;
    lib.save_all(store, 0);
    EXPECT_TRUE(store.log.empty());
}

TEST(SaveAll, AFailedIndexWriteIsTriedAgainLater) {
    Library lib = with_cover(5);
    test::MemoryItemStore store;
    store.failing_keys.insert("library/index");
    lib.save_all(store, 0);
    // The failed index write leaves index_dirty set for the retry.
    EXPECT_TRUE(lib.index_dirty);
    store.failing_keys.clear();
    store.log.clear();
    // The failure at 0 set the retry time to 5,000,000, so nothing is tried at 1,000,000.
    lib.save_all(store, 1'000'000);  // too soon: nothing is tried
    EXPECT_TRUE(store.log.empty());
    lib.save_all(store, later);
    EXPECT_FALSE(lib.index_dirty);
    EXPECT_TRUE(store.items.contains("library/index"));
}

TEST(SaveAll, AFailedCoverHoldsTheIndexBackAndIsWrittenNextTime) {
    Library lib = with_cover(5);
    test::MemoryItemStore store;
    store.failing_keys.insert("library/art/0000000000000005");
    lib.save_all(store, 0);
    // write_thumbs failed, so save_all returned before the index. The cover stays unsaved for the
    // next attempt.
    EXPECT_FALSE(store.items.contains("library/index"));
    EXPECT_TRUE(lib.index_dirty);
    EXPECT_TRUE(lib.thumbs.unsaved().contains(5));
    store.failing_keys.clear();
    lib.save_all(store, later);
    EXPECT_TRUE(store.items.contains("library/art/0000000000000005"));
    EXPECT_TRUE(store.items.contains("library/index"));
}

TEST(SaveAll, AFailedSyncWritesTheCoversAgain) {
    Library lib = with_cover(5);
    test::MemoryItemStore store;
    store.fail_sync = true;
    lib.save_all(store, 0);
    EXPECT_FALSE(store.items.contains("library/index"));
    store.fail_sync = false;
    store.log.clear();
    lib.save_all(store, later);
    // The failed sync marked the cover unsaved again, so the retry repeats the whole sequence.
    EXPECT_EQ(store.log,
              (std::vector<std::string>{"write library/art/0000000000000005 deferred", "sync", "write library/index"}));
}

TEST(SaveAll, UnusedCoversAreRemovedAfterTheIndex) {
    Library lib = with_cover(5);
    test::MemoryItemStore store;
    lib.save_all(store, 0);
    const std::set<uint64_t> before = lib.art_in_use();
    lib.tracks.clear();
    lib.touch_index();
    lib.rebuild_index();
    // Compares against the covers in use before the tracks went, which queues cover 5 for
    // deletion.
    lib.forget_unused_art(before);
    store.log.clear();
    lib.save_all(store, 0);
    // The delete comes after the index write, so the stored index never names a deleted cover.
    EXPECT_EQ(store.log, (std::vector<std::string>{"write library/index", "delete library/art/0000000000000005"}));
    EXPECT_FALSE(store.items.contains("library/art/0000000000000005"));
}

TEST(SaveAll, OrphansOfARemovedFolderGoEvenWhenNeverReadBack) {
    // Two folders saved, then loaded from the stored items with an empty cache.
    Library first = with_cover(5);
    first.roots.push_back({"dir:/n", "/n"});
    Track other;
    other.id = first.give_out_id();
    other.root = 1;
    other.path = "b.flac";
    other.art = 6;
    first.insert_track(other);
    first.thumbs.insert(6, small_thumb());
    first.thumbs.mark_unsaved(6);
    first.touch_index();
    test::MemoryItemStore store;
    first.save_all(store, 0);

    Library loaded = *persist::read_index(store.items.at("library/index"));
    // The reloaded library holds no covers, yet removing root /m must still delete cover 5 while
    // keeping cover 6 of /n.
    EXPECT_TRUE(loaded.thumbs.held_keys().empty());
    loaded.remove_root("dir:/m");
    loaded.save_all(store, 0);
    EXPECT_FALSE(store.items.contains("library/art/0000000000000005"));
    EXPECT_TRUE(store.items.contains("library/art/0000000000000006"));
}

TEST(SaveThumbs, OverBudgetSaveLeavesRemovalsToTheIndexSave) {
    Library lib = with_cover(5);
    lib.thumbs.forget(9);
    test::MemoryItemStore store;
    // The index is still dirty here, so save_thumbs writes and syncs cover 5 but leaves the
    // removal of key 9 for later.
    lib.save_thumbs(store, 0);
    EXPECT_EQ(store.log, (std::vector<std::string>{"write library/art/0000000000000005 deferred", "sync"}));
    lib.save_all(store, 0);
    // save_all writes the index first and only then deletes key 9.
    EXPECT_EQ(store.log.back(), "delete library/art/0000000000000009");
}

TEST(SaveAll, ChurnedLibrariesReloadWithEveryCoverStored) {
    test::MemoryItemStore store;
    Library lib;
    test::LibraryChurn churn(7);
    for (int round = 0; round < 30; ++round) {
        churn.round(lib);
        lib.save_all(store, 0);
        const Library loaded = *persist::read_index(store.items.at("library/index"));
        for (const uint64_t key : loaded.art_in_use()) {
            // Every cover the reloaded index names must have been stored in this round.
            ASSERT_TRUE(store.items.contains(thumbs::item_key(key))) << round << " " << key;
        }
        EXPECT_EQ(loaded.tracks.size(), lib.tracks.size());
    }
}

}  // namespace
}  // namespace slx
