/*
 * Checks the keep/ behaviour on a small library built by two_copies: how favourite keys are
 * formed, favourites shared between items with the same key, and play history numbering, counting,
 * row order, trimming at the cap and entry updates. Every test builds its own Library, so none
 * depends on another's state. The listened-time conversion is checked at both of its clamps.
 */
#include <gtest/gtest.h>

#include "library/library.hpp"
#include "testing/library_tracks.hpp"

namespace slx {
namespace {

// Durations are in µs and truncate to whole milliseconds: 183,456,789 µs gives 183456 and 999 µs
// gives 0. A path with one component gets an empty parent, so its key begins with "/".
TEST(FavoriteKey, ParentNameAndMilliseconds) {
    const struct {
        const char* path;
        int64_t duration;
        const char* key;
    } cases[] = {
        {"Rock/Band/01 Song.FLAC", 183'456'789, "band/01 song.flac|183456"},
        {"01 Song.FLAC", 183'456'789, "/01 song.flac|183456"},
        {"a/b.mp3", -5, "a/b.mp3|0"},
        {"/x.mp3", 999, "/x.mp3|0"},
        {"ÉTÉ/İ.mp3", 1000, "été/i\u0307.mp3|1"},  // accents stay, full lower-casing
        {"dir/", 0, "dir/|0"},
    };
    for (const auto& c : cases) EXPECT_EQ(library::favorite_key(c.path, c.duration), c.key) << c.path;
}

// Tracks 1 and 2 lie in different roots but share the lower-cased parent "band" and name
// "song.mp3". Their 5,000,000 µs and 5,000,400 µs both truncate to 5000 ms, so they share one key.
// Track 3's key is its own.
Library two_copies() {
    Library lib;
    lib.roots.push_back({"dir:/a", "/a", true});
    lib.roots.push_back({"dir:/b", "/b", true});
    lib.insert_track({.id = 1, .root = 0, .path = "x/Band/Song.mp3", .title = "Zed", .duration = 5'000'000});
    lib.insert_track({.id = 2, .root = 1, .path = "Band/song.mp3", .title = "Alpha", .duration = 5'000'400});
    lib.insert_track({.id = 3, .root = 1, .path = "other.mp3", .title = "Mid", .duration = 1'000'000});
    lib.rebuild_index();
    return lib;
}

TEST(Favorites, SharedKeysAndAnswers) {
    Library lib = two_copies();
    EXPECT_FALSE(lib.is_favorite(1));
    EXPECT_EQ(lib.set_favorite(1, true), FavoriteState::Favorite);
    EXPECT_TRUE(lib.favorites_dirty);
    EXPECT_TRUE(lib.is_favorite(2));  // the same key
    EXPECT_EQ(lib.favorite_tracks(), (std::vector<uint32_t>{2, 1}));
    lib.favorites_dirty = false;
    // Setting a key that is already a favourite, or clearing one that is not, leaves
    // favorites_dirty false.
    EXPECT_EQ(lib.set_favorite(2, true), FavoriteState::Favorite);
    EXPECT_FALSE(lib.favorites_dirty);
    EXPECT_EQ(lib.set_favorite(3, false), FavoriteState::NotFavorite);
    EXPECT_FALSE(lib.favorites_dirty);
    EXPECT_EQ(lib.set_favorite(99, true), FavoriteState::UnknownItem);
    EXPECT_FALSE(lib.is_favorite(99));
    // An unreadable favourite leaves the list and keeps its key.
    lib.find_track(1)->unreadable = true;
    EXPECT_EQ(lib.favorite_tracks(), (std::vector<uint32_t>{2}));
    EXPECT_EQ(lib.set_favorite(2, false), FavoriteState::NotFavorite);
    EXPECT_TRUE(lib.favorites_dirty);
    EXPECT_TRUE(lib.favorites.empty());
}

TEST(History, PlaysCountTogetherAndRowsAreNewestFirst) {
    Library lib = two_copies();
    // The sequence numbers run 0, 1, 2, and id 99 takes none. Track 1 counts 2 plays through the
    // key it shares with track 2, and last_played is 100, the larger of 100 and 90.
    EXPECT_EQ(lib.record_play(1, 100, 30'000, false), (Library::Recorded{true, 0}));
    EXPECT_EQ(lib.record_play(3, 50, 1, true), (Library::Recorded{true, 1}));
    EXPECT_EQ(lib.record_play(2, 90, 2, false), (Library::Recorded{true, 2}));
    EXPECT_EQ(lib.record_play(99, 90, 2, false), (Library::Recorded{}));
    EXPECT_EQ(lib.play_count(1), 2u);
    EXPECT_EQ(lib.play_stats_of(2), (PlayStats{2, 100}));
    EXPECT_EQ(lib.play_count(99), 0u);
    const auto rows = lib.history_rows(false);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].seq, 2u);
    EXPECT_EQ(rows[0].id, 2u);  // the highest id with the key
    EXPECT_EQ(rows[0].plays, 2u);
    EXPECT_EQ(rows[1].id, 3u);
    EXPECT_TRUE(lib.history_rows(true).empty());

    // Removing entry 0 leaves only the play at 90 for the shared key. A second removal finds
    // nothing and returns false.
    EXPECT_TRUE(lib.remove_history_entry(0));
    EXPECT_EQ(lib.play_stats_of(1), (PlayStats{1, 90}));
    EXPECT_FALSE(lib.remove_history_entry(0));
    lib.history_dirty = false;
    lib.clear_history();
    EXPECT_TRUE(lib.history_dirty);
    EXPECT_TRUE(lib.play_stats.empty());
    // Clearing does not reset the numbering, so the next play gets 3.
    EXPECT_EQ(lib.record_play(3, 1, 1, false).seq, 3u);
}

// One play of track 1 and 9,999 of track 3 fill exactly 10,000 entries. Play number 10,000 pushes
// out track 1's entry, so its count falls to 0.
TEST(History, TheOldestGoPastTenThousand) {
    Library lib = two_copies();
    lib.record_play(1, 7, 0, false);
    for (int i = 0; i < 9'999; ++i) lib.record_play(3, i, 0, false);
    EXPECT_EQ(lib.play_count(1), 1u);
    EXPECT_EQ(lib.record_play(3, 1, 0, false).seq, 10'000u);
    EXPECT_EQ(lib.history.size(), 10'000u);
    EXPECT_EQ(lib.play_count(1), 0u);
    EXPECT_EQ(lib.play_count(3), 10'000u);
}

TEST(History, UpdatingAnEntry) {
    Library lib = two_copies();
    const uint64_t seq = lib.record_play(1, 7, 0, false).seq;
    lib.history_dirty = false;
    // Passing the stored values unchanged returns true but does not set the dirty flag.
    EXPECT_TRUE(lib.update_history_entry(seq, 0, false));
    EXPECT_FALSE(lib.history_dirty);
    EXPECT_TRUE(lib.update_history_entry(seq, 5, true));
    EXPECT_TRUE(lib.history_dirty);
    EXPECT_EQ(lib.history[0].listened_ms, 5u);
    EXPECT_FALSE(lib.update_history_entry(seq + 1, 5, true));
}

TEST(ListenedMs, ClampedBothWays) {
    // 90,500,700 µs truncates to 90,500 ms. 5,000,000,000,000 µs is 5,000,000,000 ms, which is
    // above UINT32_MAX, so the result saturates.
    EXPECT_EQ(library::listened_ms(90'500'700), 90'500u);
    EXPECT_EQ(library::listened_ms(5'000'000'000'000), UINT32_MAX);
    EXPECT_EQ(library::listened_ms(-2'000), 0u);
    EXPECT_EQ(library::listened_ms(INT64_MIN), 0u);
}

}  // namespace
}  // namespace slx
