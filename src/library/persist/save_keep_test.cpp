/*
 * Tests which keep stores save_all writes and when. Only changed stores are written, a failed
 * history write stays dirty until the retry interval passes, and flush_listen_progress writes
 * history only when the entry actually changed. played() clears index_dirty so the log shows
 * keep-store writes alone.
 */
#include <gtest/gtest.h>

#include "library/persist/keep_files.hpp"
#include "testing/library_tracks.hpp"
#include "testing/memory_item_store.hpp"

namespace slx {
namespace {

Library played() {
    Library lib = test::library_with({{.id = 1, .path = "a.mp3", .duration = 1'000'000}});
    lib.index_dirty = false;
    return lib;
}

TEST(SaveAll, OnlyTheChangedStores) {
    Library lib = played();
    test::MemoryItemStore store;
    lib.record_play(1, 5, 0, false);
    lib.save_all(store, 0);
    EXPECT_EQ(store.log, std::vector<std::string>{"write library/history"});
    store.log.clear();
    lib.create_playlist("p");
    lib.set_favorite(1, true);
    lib.save_all(store, 0);
    // Playlists are written before favourites, and history stays out because it was already saved.
    EXPECT_EQ(store.log, (std::vector<std::string>{"write library/playlists", "write library/favorites"}));
    store.log.clear();
    lib.save_all(store, 0);
    EXPECT_TRUE(store.log.empty());
    // save_history does not check history_dirty, so it writes even with nothing changed.
    lib.save_history(store, 0);
    EXPECT_EQ(store.log, std::vector<std::string>{"write library/history"});
}

TEST(SaveAll, AFailedHistoryWriteStaysChangedAndWaits) {
    Library lib = played();
    test::MemoryItemStore store;
    store.failing_keys.insert("library/history");
    lib.record_play(1, 5, 0, false);
    lib.save_all(store, 0);
    EXPECT_TRUE(lib.history_dirty);
    store.log.clear();
    // The failure at 0 set the retry time to 5,000,000 µs, so the calls at 1,000,000 and 4,999,999
    // try nothing.
    lib.save_all(store, 1'000'000);  // not in every frame
    lib.save_history(store, 4'999'999);
    EXPECT_TRUE(store.log.empty());
    store.failing_keys.clear();
    lib.save_all(store, 5'000'000);
    EXPECT_EQ(store.log, std::vector<std::string>{"write library/history"});
    EXPECT_FALSE(lib.history_dirty);
    EXPECT_TRUE(persist::read_history(lib, store.items.at("library/history")));
}

TEST(FlushListenProgress, WritesOnlyAChange) {
    Library lib = played();
    test::MemoryItemStore store;
    const uint64_t seq = lib.record_play(1, 5, 60'000, false).seq;
    lib.save_all(store, 0);
    store.log.clear();
    const ListenRecord listen{seq, 90'500'700, true};
    lib.flush_listen_progress(listen, store, 0);
    // 90,500,700 µs listened shows as 90,500 ms.
    EXPECT_EQ(lib.history[0].listened_ms, 90'500u);
    EXPECT_TRUE(lib.history[0].completed);
    EXPECT_EQ(store.log, std::vector<std::string>{"write library/history"});
    store.log.clear();
    // The same record again changes nothing, history stays clean, and nothing is written.
    lib.flush_listen_progress(listen, store, 0);
    EXPECT_TRUE(store.log.empty());
    // Clamped both ways.
    lib.flush_listen_progress({seq, 5'000'000'000'000, true}, store, 0);
    EXPECT_EQ(lib.history[0].listened_ms, UINT32_MAX);
    lib.flush_listen_progress({seq, -2'000, true}, store, 0);
    EXPECT_EQ(lib.history[0].listened_ms, 0u);
    // An entry no longer there changes nothing; a play that never counted neither.
    store.log.clear();
    // seq + 1 names no entry, and a listen without a seq updates nothing.
    lib.flush_listen_progress({seq + 1, 1, false}, store, 0);
    lib.flush_listen_progress({std::nullopt, 1, false}, store, 0);
    EXPECT_TRUE(store.log.empty());
}

}  // namespace
}  // namespace slx
