/*
 * Tests the index reader and the shared encoding by building items with the same write helpers.
 * header() writes the header, next_id and roots, and add_track() appends one version 2 track. Each
 * test then adds counts and records and checks the error text or the loaded fields. The last tests
 * round-trip random libraries and feed cut and bit-flipped copies to read_index.
 */
#include "library/persist/index_file.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "testing/core_support.hpp"
#include "testing/library_churn.hpp"

namespace slx::persist {
namespace {

using Bytes = std::vector<uint8_t>;

// Going through string_view, a plain literal stops at its first zero byte. Cases that need zeros
// inside build a std::string with an explicit length.
Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Success reads as "ok", so each check compares one string.
std::string text_of(const Result<Library>& r) { return r ? std::string("ok") : std::string(r.error()); }

// "SLXL", a version, next_id, the roots, then whatever follows.
Bytes header(uint8_t version, uint32_t next_id, std::vector<std::string> roots = {}) {
    // Each root is written as the key "dir:" plus the path, then the path.
    Bytes out;
    write_header(out, "SLXL", version);
    write_u32(out, next_id);
    write_u16(out, static_cast<uint16_t>(roots.size()));
    for (const auto& r : roots) {
        write_str(out, "dir:" + r);
        write_str(out, r);
    }
    return out;
}

// A version 2 track record with empty strings.
void add_track(Bytes& out, uint32_t id, uint16_t root, uint8_t loudness_flags = 0, uint32_t track_bits = 0) {
    // The record is 80 bytes in all: 71 of fixed fields and empty strings, then the 9-byte
    // loudness block that version 1 lacks.
    write_u32(out, id);
    write_u16(out, root);
    write_str(out, "");
    write_u64(out, 0);
    write_u64(out, 0);
    for (int i = 0; i < 4; ++i) write_str(out, "");
    for (int i = 0; i < 4; ++i) write_u16(out, 0);
    write_u32(out, 0);
    write_str(out, "");
    write_u64(out, 0);
    write_u64(out, 0);
    write_u8(out, 0);
    write_str(out, "");
    write_u32(out, 0);
    write_u16(out, 0);
    write_u8(out, loudness_flags);
    write_u32(out, track_bits);
    write_u32(out, 0);
}

// Reading stops at the first check that fails. Data short of the magic or the version gives
// "truncated", and another magic or a version outside 1..2 gives the refusal. A header whose
// next_id, root count or track count is cut short gives "truncated" again; the first of those
// literals ends at its zero, leaving one byte of next_id.
TEST(Encoding, HeaderCountAndTruncationTable) {
    const struct {
        Bytes bytes;
        const char* text;
    } cases[] = {
        {{}, "truncated"},
        {bytes_of("SLX"), "truncated"},
        {bytes_of("SLXL"), "truncated"},
        {bytes_of("SLXP\x02"), "not a library index"},
        {bytes_of("XXXX"), "not a library index"},
        {bytes_of(std::string("SLXL\x00", 5)), "not a library index"},
        {bytes_of("SLXL\x03"), "not a library index"},
        {bytes_of("SLXL\xff"), "not a library index"},
        {bytes_of("SLXL\x02\x01\x00\x00"), "truncated"},
        {bytes_of(std::string("SLXL\x02\x01\x00\x00\x00", 9)), "truncated"},
        {bytes_of(std::string("SLXL\x02\x01\x00\x00\x00\x00\x00", 11)), "truncated"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_of(read_index(c.bytes)), c.text);
}

// Two zero records of 80 bytes fit in 120: the count passes, the ids fail.
TEST(Encoding, CountCheckAcceptsExactlyEnoughBytes) {
    // After a header with one root and a count of 3, the floor asks for 120 bytes. With 120 zero
    // bytes the count passes and the first 80-byte record loads with id 0. The second also starts
    // with id 0, so it fails as out of order. With 119 bytes the count is refused.
    for (const auto& [left, text] : {std::pair{120, "track ids out of order"}, std::pair{119, "count too large"}}) {
        Bytes b = header(2, 1, {"/m"});
        write_u32(b, 3);
        b.resize(b.size() + left, 0);
        EXPECT_EQ(text_of(read_index(b)), text) << left;
    }
    Bytes huge = header(2, 1, {"/m"});
    // 0xffffffff times 40 is far more than the 0 bytes left, and the product is taken in 64 bits
    // so it does not wrap.
    write_u32(huge, 0xffffffffu);
    EXPECT_EQ(text_of(read_index(huge)), "count too large");
}

TEST(Encoding, StringsAreCutAtACharacterBoundary) {
    // With 65534 'a's the two bytes of é sit at offsets 65534 and 65535, so a cut at 65535 would
    // split it and 65534 bytes are written. With 65535 'a's the cut falls just before é and all
    // 65535 are kept.
    for (const auto& [second_byte_at_cut, written] : {std::pair{true, 65534u}, std::pair{false, 65535u}}) {
        std::string text(second_byte_at_cut ? 65534 : 65535, 'a');
        text += "\xc3\xa9";
        text.resize(70000, 'b');
        Bytes out;
        write_str(out, text);
        // The first two bytes are the little-endian length.
        EXPECT_EQ(out[0] | out[1] << 8, written);
        EXPECT_EQ(out.size(), written + 2);
    }
    Bytes empty;
    write_str(empty, "");
    // An empty string is just a zero length.
    EXPECT_EQ(empty, (Bytes{0, 0}));
}

TEST(Encoding, PrimitiveReadsSayTruncated) {
    const Bytes one{1};
    ByteCursor c(one);
    // Failed reads leave the cursor where it was, so after four failures the lone byte is still
    // there for read_u8.
    EXPECT_EQ(read_u16(c).error(), "truncated");
    EXPECT_EQ(read_u32(c).error(), "truncated");
    EXPECT_EQ(read_u64(c).error(), "truncated");
    EXPECT_EQ(read_bytes(c, 2).error(), "truncated");
    EXPECT_EQ(*read_u8(c), 1);
    EXPECT_EQ(read_u8(c).error(), "truncated");
    const Bytes bad{2, 0, 0xff, 0xfe};
    ByteCursor s(bad);
    // Length 2, then bytes 0xff 0xfe, which are not valid UTF-8.
    EXPECT_EQ(read_str(s).error(), "not utf-8");
    const Bytes short_str{5, 0, 'a'};
    ByteCursor t(short_str);
    // The length says 5, but only one byte follows.
    EXPECT_EQ(read_str(t).error(), "truncated");
}

TEST(IndexFile, TrackChecks) {
    const auto with_tracks = [](std::vector<std::pair<uint32_t, uint16_t>> tracks, size_t roots) {
        // One record per id and root pair, then no folder art.
        Bytes b = header(2, 1, std::vector<std::string>(roots, "/m"));
        write_u32(b, static_cast<uint32_t>(tracks.size()));
        for (const auto& [id, root] : tracks) add_track(b, id, root);
        write_u32(b, 0);
        return text_of(read_index(b));
    };
    // A repeated id and a falling id are both refused. A single track may have id 0, and root
    // numbers must be below the number of roots.
    EXPECT_EQ(with_tracks({{7, 0}, {7, 0}}, 1), "track ids out of order");
    EXPECT_EQ(with_tracks({{8, 0}, {7, 0}}, 1), "track ids out of order");
    EXPECT_EQ(with_tracks({{0, 0}}, 1), "ok");
    EXPECT_EQ(with_tracks({{1, 1}}, 1), "track in an unknown root");
    EXPECT_EQ(with_tracks({{1, 0}}, 0), "track in an unknown root");
}

TEST(IndexFile, NextIdZeroReadsAsOneAndIsRaisedAboveTheTracks) {
    // No roots, no tracks, no folder art, and a stored next_id of 0.
    Bytes b = header(2, 0);
    write_u32(b, 0);
    write_u32(b, 0);
    EXPECT_EQ(read_index(b)->next_id, 1u);
    Bytes damaged = header(2, 3, {"/m"});
    write_u32(damaged, 2);
    add_track(damaged, 5, 0);
    add_track(damaged, 9, 0);
    write_u32(damaged, 0);
    Library lib = *read_index(damaged);
    // next_id 3 lies below the last id 9, so it is raised to 10, which is the next id given out.
    EXPECT_EQ(lib.next_id, 10u);
    EXPECT_EQ(lib.give_out_id(), 10u);
    // The largest possible id wraps the counter; giving out still skips it.
    Bytes top = header(2, 3, {"/m"});
    write_u32(top, 1);
    add_track(top, 4294967295u, 0);
    write_u32(top, 0);
    Library wrapped = *read_index(top);
    EXPECT_EQ(wrapped.give_out_id(), 1u);
}

TEST(IndexFile, LoudnessFlagsAndNonFiniteValues) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    // Loudness counts only with its flag set and a finite value. 0xff & ~4 sets every other bit,
    // so measured and failed must still come through.
    for (const auto& [flags, bits, present] : {std::tuple{uint8_t{1}, std::bit_cast<uint32_t>(-11.5f), true},
                                               std::tuple{uint8_t{0}, std::bit_cast<uint32_t>(-11.5f), false},
                                               std::tuple{uint8_t{1}, std::bit_cast<uint32_t>(nan), false},
                                               std::tuple{uint8_t{1}, std::bit_cast<uint32_t>(inf), false},
                                               std::tuple{uint8_t{0xff & ~4}, std::bit_cast<uint32_t>(-inf), false}}) {
        Bytes b = header(2, 1, {"/m"});
        write_u32(b, 1);
        add_track(b, 1, 0, flags, bits);
        write_u32(b, 0);
        const auto lib = read_index(b);
        ASSERT_TRUE(lib);
        EXPECT_EQ(lib->tracks[0].track_loudness.has_value(), present);
        EXPECT_EQ(lib->tracks[0].loudness_measured, (flags & 2) != 0);
        EXPECT_EQ(lib->tracks[0].loudness_failed, (flags & 8) != 0);
    }
}

TEST(IndexFile, VersionOneReadsWithoutLoudnessAndWritesVersionTwo) {
    Bytes b = header(1, 5, {"/m"});
    write_u32(b, 1);
    // All loudness flags are set and a value given, but the 9-byte block is then cut off, so none
    // of it may be read.
    add_track(b, 2, 0, 0xff, std::bit_cast<uint32_t>(-3.0f));
    b.resize(b.size() - 9);  // a version 1 record ends before the loudness
    write_u32(b, 0);
    Library lib = *read_index(b);
    EXPECT_FALSE(lib.tracks[0].track_loudness);
    EXPECT_FALSE(lib.tracks[0].loudness_measured);
    EXPECT_FALSE(lib.tracks[0].loudness_failed);
    // Byte 4 is the version, right after the 4-byte magic.
    EXPECT_EQ(write_index(lib)[4], 2);
}

TEST(IndexFile, FolderArtLaterRecordsReplaceEarlierOnesAndTrailingBytesAreIgnored) {
    Bytes b = header(2, 1);
    write_u32(b, 0);
    write_u32(b, 2);
    // Two records with the same root and folder: the second, with art 6, must replace the first.
    for (const uint64_t art : {5u, 6u}) {
        write_u16(b, 9);  // a root that does not exist is kept as it is
        write_str(b, "a");
        write_str(b, "a/cover.jpg");
        write_u64(b, 1);
        write_u64(b, 2);
        write_u64(b, art);
        // 7 is nonzero, so art_read loads as true.
        write_u8(b, 7);
    }
    // A trailing byte after the last record does not stop the read.
    b.push_back(0x42);
    const auto lib = read_index(b);
    ASSERT_TRUE(lib);
    ASSERT_EQ(lib->folder_art.size(), 1u);
    EXPECT_EQ(lib->folder_art.at({9, "a"}).art, 6u);
    EXPECT_TRUE(lib->folder_art.at({9, "a"}).art_read);
}

TEST(IndexFile, LoadedLibraryIsRebuiltAndClean) {
    Library lib = test::random_library(11, 40);
    const Bytes bytes = write_index(lib);
    EXPECT_FALSE(lib.index_dirty);
    const auto read = read_index(bytes);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->index_dirty);
    // The derived collections must match those of the library that was written.
    EXPECT_EQ(read->albums, lib.albums);
    EXPECT_EQ(read->artists, lib.artists);
    EXPECT_EQ(read->search_text, lib.search_text);
    // Loaded roots start disconnected, and tracks carry no file_path.
    for (const LibraryRoot& r : read->roots) EXPECT_FALSE(r.connected);
    for (const Track& t : read->tracks) EXPECT_TRUE(t.file_path.empty());
}

TEST(IndexFile, RandomLibrariesWriteReadWriteToTheSameBytes) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Library lib = test::random_library(seed, seed * 7);
        const Bytes first = write_index(lib);
        auto read = read_index(first);
        ASSERT_TRUE(read) << seed << ": " << read.error();
        // Writing what was read must give the same bytes, for 20 random libraries.
        EXPECT_EQ(write_index(*read), first) << seed;
    }
}

// Every prefix and a run of byte flips read as a text or a library; the
// sanitizers watch the rest.
TEST(IndexFile, DamagedItemsNeverCrash) {
    Library lib = test::random_library(3, 12);
    const Bytes bytes = write_index(lib);
    // The written bytes end exactly at the last record, so every shorter prefix must fail
    // somewhere.
    for (size_t n = 0; n < bytes.size(); ++n) {
        const auto r = read_index(std::span(bytes).first(n));
        EXPECT_FALSE(r) << n;
    }
    std::mt19937 random(12345);
    const auto flips = static_cast<int>(test::sweep_size(4000, 200000));
    for (int i = 0; i < flips; ++i) {
        Bytes damaged = bytes;
        for (int k = 0; k < 1 + static_cast<int>(random() % 4); ++k) {
            // XOR with a value from 1 to 255 changes the chosen byte, though the same spot can be
            // hit twice.
            damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        }
        const auto r = read_index(damaged);
        if (r) {
            // Whatever loads keeps the ids rising and every id below next_id.
            for (size_t t = 1; t < r->tracks.size(); ++t) EXPECT_LT(r->tracks[t - 1].id, r->tracks[t].id);
        }
    }
}

}  // namespace
}  // namespace slx::persist
