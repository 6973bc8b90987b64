/*
 * Tests the three keep stores' readers and writers. Refusal tables feed damaged bytes in the order
 * the reader meets them and check that the library keeps its old contents. Targeted cases check
 * the decoding rules: the next playlist id, item flags, duplicate favourites and the history cap.
 * Writer cases check clamping. Every store then goes through a write-read-write round trip and
 * through truncated and bit-flipped input. The helpers build files from literals, little-endian
 * u32 values and strings encoded by write_str itself, then join them.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/byte_append.hpp"
#include "library/persist/keep_files.hpp"
#include "testing/library_tracks.hpp"

namespace slx {
namespace {

using Bytes = std::vector<uint8_t>;

// The literal's bytes, NULs included.
template <size_t n>
Bytes bytes_of(const char (&text)[n]) {
    // n - 1 drops only the literal's terminating NUL and keeps embedded ones, so "SLXP\x01" gives
    // five bytes.
    return Bytes(text, text + n - 1);
}

Bytes u32(uint32_t v) {
    Bytes out;
    // Four little-endian bytes, so u32(5) is 05 00 00 00.
    append_le(out, v, 4);
    return out;
}

Bytes str(std::string_view text) {
    Bytes out;
    // Built with write_str itself, so these tests follow whatever string encoding the reader
    // expects.
    persist::write_str(out, text);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// --- playlists ---------------------------------------------------------------

TEST(ReadPlaylists, RefusalsInTheirOrder) {
    // Each case fails at a later step than the one before: short magic, wrong magic, missing
    // version, wrong version, short header fields, then counts and items. Two cases end in "count
    // too large". A thousand playlists of at least 10 bytes each cannot fit in 100 bytes. Two
    // items of at least 4 bytes each cannot fit in 7.
    const struct {
        Bytes bytes;
        std::string_view error;
    } cases[] = {
        {bytes_of("SLX"), "truncated"},
        {bytes_of("SLXQ"), "not a playlist file"},
        {bytes_of("SLXP"), "truncated"},
        {bytes_of("SLXP\x02"), "not a playlist file"},
        {bytes_of("SLXP\x01\x05\x00\x00"), "truncated"},
        {join({bytes_of("SLXP\x01"), u32(5), bytes_of("\x01\x00")}), "truncated"},
        {join({bytes_of("SLXP\x01"), u32(5), u32(1000), Bytes(100)}), "count too large"},
        {join({bytes_of("SLXP\x01"), u32(5), u32(1), u32(3), str("p"), u32(2), Bytes(7)}), "count too large"},
        {join({bytes_of("SLXP\x01"), u32(5), u32(1), u32(3), str("p"), u32(1), str("a"), Bytes{1}}), "truncated"},
        {join({bytes_of("SLXP\x01"), u32(5), u32(1), u32(3), Bytes{1, 0, 0xff}, u32(0)}), "not utf-8"},
    };
    // Each library starts with one playlist, "kept", so a refused read must leave exactly that one
    // playlist.
    for (const auto& c : cases) {
        Library lib;
        lib.create_playlist("kept");
        const auto read = persist::read_playlists(lib, c.bytes);
        // The streamed error text and size name the case if a read wrongly succeeds.
        ASSERT_FALSE(read) << c.error << " " << c.bytes.size();
        EXPECT_EQ(read.error(), c.error);
        EXPECT_EQ(lib.playlists.size(), 1u);
    }
}

TEST(ReadPlaylists, NextIdAndFlags) {
    Library lib;
    // The stored next id is 5 but the file holds playlist 9, so the reader raises next to 9 + 1 =
    // 10.
    const Bytes file =
        join({bytes_of("SLXP\x01"), u32(5), u32(2),
              // playlist 3: an empty title ("has title" 7), no duration
              u32(3), str("a"), u32(1), str("x.mp3"), Bytes{7}, str(""), Bytes{0},
              // playlist 9: a duration of 4e9 s
              u32(9), str("b"), u32(1), str("y.mp3"), Bytes{0}, Bytes{1}, u32(4'000'000'000u), Bytes{1, 2, 3}});
    const uint64_t changes = lib.change_counter;
    ASSERT_TRUE(persist::read_playlists(lib, file));
    EXPECT_EQ(lib.next_playlist_id, 10u);
    EXPECT_EQ(lib.change_counter, changes + 1);
    EXPECT_FALSE(lib.playlists_dirty);
    ASSERT_EQ(lib.playlists.size(), 2u);
    // Any nonzero flag byte, here 7, means "has title". The empty title it reads stays "" rather
    // than nullopt.
    EXPECT_EQ(lib.playlists[0].items[0], (PlaylistItem{"x.mp3", "", std::nullopt, std::nullopt}));
    // 4e9 is the largest duration the writer stores, and the reader takes it back in full.
    EXPECT_EQ(lib.playlists[1].items[0].duration_secs, 4e9);

    // No playlists and a stored next id of 0 give max(0, 1) = 1.
    ASSERT_TRUE(persist::read_playlists(lib, join({bytes_of("SLXP\x01"), u32(0), u32(0)})));
    EXPECT_EQ(lib.next_playlist_id, 1u);
    ASSERT_TRUE(
        persist::read_playlists(lib, join({bytes_of("SLXP\x01"), u32(0), u32(1), u32(UINT32_MAX), str("w"), u32(0)})));
    // create_playlist turns a next id of 0 into 1 when it hands out an id.
    EXPECT_EQ(lib.next_playlist_id, 0u);  // the largest id plus one wraps
}

TEST(WritePlaylists, DurationsClamped) {
    Library lib;
    lib.create_playlist("p");
    lib.playlists[0].items = {
        {"a", std::nullopt, -1.0, {}}, {"b", std::nullopt, 5e9, {}}, {"c", std::nullopt, NAN, {}}};
    const Bytes bytes = persist::write_playlists(lib);
    EXPECT_FALSE(lib.playlists_dirty);
    Library back;
    ASSERT_TRUE(persist::read_playlists(back, bytes));
    EXPECT_EQ(back.playlists[0].items[0].duration_secs, 0.0);
    EXPECT_EQ(back.playlists[0].items[1].duration_secs, 4e9);
    EXPECT_EQ(back.playlists[0].items[2].duration_secs, 0.0);
}

// --- favourites --------------------------------------------------------------

TEST(ReadFavorites, RefusalsAndDuplicates) {
    // The refusals run in the reader's order, and "SLXP" is refused as the wrong magic, not as a
    // favorites file.
    const struct {
        Bytes bytes;
        std::string_view error;
    } cases[] = {
        {bytes_of("SL"), "truncated"},
        {bytes_of("SLXP"), "not a favorites file"},
        {bytes_of("SLXF"), "truncated"},
        {bytes_of("SLXF\x00"), "not a favorites file"},
        {bytes_of("SLXF\x01\x01\x00"), "truncated"},
        {join({bytes_of("SLXF\x01"), u32(3), Bytes(5)}), "count too large"},
        {join({bytes_of("SLXF\x01"), u32(2), str("a"), Bytes{9, 0}}), "truncated"},
    };
    for (const auto& c : cases) {
        Library lib;
        lib.favorites = {"kept"};
        const auto read = persist::read_favorites(lib, c.bytes);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.error);
        // A refused read keeps the old set and does not merge in anything it read before failing.
        EXPECT_EQ(lib.favorites, std::set<std::string>{"kept"});
    }
    Library lib;
    lib.favorites_dirty = true;
    // The repeated "b|1" collapses in the set, leaving two favourites. A successful read also
    // clears a dirty flag that was set before it.
    ASSERT_TRUE(persist::read_favorites(lib, join({bytes_of("SLXF\x01"), u32(3), str("b|1"), str("a|2"), str("b|1")})));
    EXPECT_EQ(lib.favorites, (std::set<std::string>{"a|2", "b|1"}));
    EXPECT_FALSE(lib.favorites_dirty);
}

// --- history -----------------------------------------------------------------

Bytes entry(uint32_t key, uint32_t at, uint32_t listened, uint8_t flags) {
    // Thirteen bytes per entry: the file's index in the key list, played_at, listened, and a flags
    // byte whose bit 0 reads as completed and bit 1 as is_video.
    return join({u32(key), u32(at), u32(listened), Bytes{flags}});
}

TEST(ReadHistory, RefusalsInTheirOrder) {
    const struct {
        Bytes bytes;
        std::string_view error;
    } cases[] = {
        {bytes_of("SLX"), "truncated"},
        {bytes_of("SLXF"), "not a history file"},
        {bytes_of("SLXH"), "truncated"},
        {bytes_of("SLXH\x03"), "not a history file"},
        {bytes_of("SLXH\x01\x00"), "truncated"},
        {join({bytes_of("SLXH\x01"), u32(100), Bytes(10)}), "count too large"},
        {join({bytes_of("SLXH\x01"), u32(1), str("k"), u32(2), entry(0, 1, 1, 0)}), "count too large"},
        {join({bytes_of("SLXH\x01"), u32(3), str("a"), str("b"), str("c"), u32(1), entry(3, 1, 1, 0)}),
         "a play names a missing file"},
    };
    for (const auto& c : cases) {
        // Starts with one recorded play, so the size check shows that a refused read leaves
        // history unchanged.
        Library lib = test::library_with({{.id = 1, .path = "a.mp3"}});
        lib.record_play(1, 5, 5, false);
        const auto read = persist::read_history(lib, c.bytes);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.error);
        EXPECT_EQ(lib.history.size(), 1u);
    }
}

TEST(ReadHistory, TwentyThousandEntriesKeepTheNewest) {
    // The first 10,000 entries name key 0 and the last 10,000 name key 1. Flags cycle through i %
    // 4.
    Bytes file = join({bytes_of("SLXH\x01"), u32(2), str("/a.mp3|0"), str("b|1"), u32(20'000)});
    for (uint32_t i = 0; i < 20'000; ++i) {
        const Bytes e = entry(i < 10'000 ? 0 : 1, i, 7, i % 4);
        file.insert(file.end(), e.begin(), e.end());
    }
    Library lib = test::library_with({{.id = 1, .path = "a.mp3"}});
    ASSERT_TRUE(persist::read_history(lib, file));
    // Only the newest 10,000 entries are kept. The front one is entry 10,000, with seq and
    // played_at both 10,000.
    ASSERT_EQ(lib.history.size(), 10'000u);
    EXPECT_EQ(lib.history.front().seq, 10'000u);
    EXPECT_EQ(lib.history.front().played_at, 10'000);
    EXPECT_TRUE(lib.history[1].completed);
    EXPECT_TRUE(lib.history[2].is_video);
    // Every entry for "/a.mp3|0" was dropped, so track 1 has no plays even though its path
    // matches.
    EXPECT_EQ(lib.play_count(1), 0u);
    // The stats come only from the kept entries, which all name "b|1".
    EXPECT_EQ(lib.play_stats.at("b|1"), (PlayStats{10'000, 19'999}));
    // The next seq continues from 20,000, so dropped entries still count in the numbering.
    EXPECT_EQ(lib.record_play(1, 0, 0, false).seq, 20'000u);
}

TEST(WriteHistory, PlayedAtClamped) {
    Library lib = test::library_with({{.id = 1, .path = "a.mp3"}, {.id = 2, .path = "b.mp3"}});
    lib.record_play(2, -7, 0, false);
    lib.record_play(1, 5'000'000'000, UINT32_MAX, true);
    lib.record_play(2, 3, 0, false);
    const Bytes bytes = persist::write_history(lib);
    EXPECT_FALSE(lib.history_dirty);
    // The key list follows the order of first plays, b then a. Played_at -7 is stored as 0 and 5e9
    // as UINT32_MAX.
    EXPECT_EQ(bytes, join({bytes_of("SLXH\x01"), u32(2), str("/b.mp3|0"), str("/a.mp3|0"), u32(3), entry(0, 0, 0, 0),
                           entry(1, UINT32_MAX, UINT32_MAX, 1), entry(0, 3, 0, 0)}));
}

// --- every store: bytes survive a round trip, damage never crashes -----------

struct Store {
    // The name labels failures, and the two function pointers let the round-trip and damage tests
    // run over all three stores.
    const char* name;
    persist::Result<void> (*read)(Library&, std::span<const uint8_t>);
    std::vector<uint8_t> (*write)(Library&);
};

const Store stores[] = {
    {"playlists", persist::read_playlists, persist::write_playlists},
    {"favorites", persist::read_favorites, persist::write_favorites},
    {"history", persist::read_history, persist::write_history},
};

std::string random_text(std::mt19937_64& random) {
    // Multi-byte UTF-8, separators, a newline and "|" exercise string encoding in paths, names and
    // keys.
    static constexpr std::string_view pieces[] = {"a", "Émile", "/", "日本", "|", "\n", "..", "Z", "🎵", " ", "%00"};
    std::string out;
    for (uint64_t n = random() % 6; n > 0; --n) out += pieces[random() % std::size(pieces)];
    return out;
}

// A library with random playlists, favourites and history.
Library random_library(uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<Track> tracks;
    for (uint32_t id = 1; id <= 20; ++id) {
        // The id joins each path, so all twenty paths differ even when random_text gives the same
        // text.
        tracks.push_back({.id = id,
                          .path = random_text(random) + "/" + std::to_string(id),
                          .duration = int64_t(random() % 1'000'000'000)});
    }
    Library lib = test::library_with(tracks);
    for (uint64_t p = random() % 5; p > 0; --p) {
        const uint32_t id = lib.create_playlist(random_text(random));
        std::vector<uint32_t> ids;
        // Ids run up to 25 while tracks stop at 20, so some ids name no track.
        for (uint64_t i = random() % 8; i > 0; --i) ids.push_back(1 + random() % 25);
        lib.add_to_playlist(id, ids);
        // An item with only a path is pushed directly, bypassing add_to_playlist.
        lib.playlists.back().items.push_back({random_text(random), std::nullopt, std::nullopt, std::nullopt});
    }
    for (uint64_t f = random() % 10; f > 0; --f) lib.set_favorite(1 + random() % 20, true);
    for (uint64_t h = random() % 60; h > 0; --h) {
        // played_at ranges up to 5e9, past 32 bits, and listened takes any 32-bit value, so
        // history writes hit their clamps.
        lib.record_play(1 + random() % 20, int64_t(random() % 5'000'000'000), uint32_t(random()), random() % 2);
    }
    return lib;
}

// A store read back from its own bytes must write the same bytes again. This holds for clamped
// values too, because they are already in range when written a second time.
TEST(KeepStores, WriteReadWriteGivesTheSameBytes) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        Library lib = random_library(seed);
        for (const Store& s : stores) {
            const Bytes first = s.write(lib);
            Library back = test::library_with({});
            ASSERT_TRUE(s.read(back, first)) << s.name << " seed " << seed;
            EXPECT_EQ(s.write(back), first) << s.name << " seed " << seed;
        }
    }
}

TEST(KeepStores, EveryPrefixAndFlipsReadOrRefuse) {
    Library lib = random_library(7);
    std::mt19937_64 random(11);
    for (const Store& s : stores) {
        const Bytes whole = s.write(lib);
        // Every strict prefix is read. Refusals are ignored; the read only has to return.
        for (size_t n = 0; n < whole.size(); ++n) {
            Library back;
            (void)s.read(back, std::span(whole).first(n));
        }
        for (int run = 0; run < 2'000; ++run) {
            Bytes flipped = whole;
            for (uint64_t k = 1 + random() % 4; k > 0; --k)
                flipped[random() % flipped.size()] ^= uint8_t(1 + random() % 255);
            Library back;
            // A damaged file that still reads must also write without trouble.
            if (s.read(back, flipped)) (void)s.write(back);
        }
    }
}

}  // namespace
}  // namespace slx
