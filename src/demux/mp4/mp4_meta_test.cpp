/*
 * Tests read_udta against hand-built boxes and against fixtures made by ffmpeg, whose expected
 * tags and chapters come from ffprobe dumps. The helpers build big-endian boxes: data_atom
 * prefixes a type indicator and a zero word, and udta wraps items in an ilst inside a meta with
 * zeroed version and flags. The local read_udta drops chapters. The cases cover replacement and
 * clearing rules, covers, freeform and keyed items, chapter order and truncated or mis-sized
 * boxes.
 */
#include "demux/mp4/mp4_meta.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "demux/demuxer.hpp"
#include "demux/tags/tags.hpp"
#include "testing/ffprobe_tags.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

using Bytes = std::vector<uint8_t>;
using test::be;
using test::cat;
using namespace std::string_view_literals;

// The size field counts the 8-byte header.
Bytes meta_box(std::string_view type, const Bytes& payload) {
    return cat({be(payload.size() + 8, 4), test::bytes(type), payload});
}

// Type 1 is the default indicator; the cover tests pass 13 or 14 to choose the MIME type.
Bytes data_atom(const Bytes& payload, uint32_t type = 1) {
    return meta_box("data", cat({be(type, 4), be(0, 4), payload}));
}
Bytes text_item(std::string_view type, std::string_view text) { return meta_box(type, data_atom(test::bytes(text))); }

// When keys are given they sit between the meta's version and flags and the ilst.
Bytes udta(const Bytes& items, const Bytes& keys = {}) {
    return meta_box("meta", cat({be(0, 4), keys, meta_box("ilst", items)}));
}

MediaTags read_udta(const Bytes& udta_payload) {
    MediaTags t;
    std::vector<Chapter> chapters;
    mp4::read_udta(udta_payload, t, chapters);
    return t;
}

TEST(Mp4Meta, AtomItemsReplaceEarlierValues) {
    const auto t = read_udta(udta(cat(
        {text_item("\xA9nam", "One"), text_item("\xA9nam", "Two"),
         text_item("\xA9"
                   "ART",
                   "Artist"),
         text_item("\xA9"
                   "ART",
                   ""),
         text_item("\xA9"
                   "alb",
                   "Album"),
         text_item("\xA9gen", "Genre"),
         text_item("\xA9"
                   "day",
                   "2019-05-01T00:00:00Z"),
         meta_box("trkn", data_atom({0, 0, 0, 3, 0, 12, 0, 0}, 0)), meta_box("disk", data_atom({0, 0, 0, 1, 0, 0}, 0)),
         meta_box("pgap", data_atom({1}, 21)), meta_box("gnre", data_atom({0, 17}, 0))})));
    // The second ©nam replaced the first, while the empty ©ART left "Artist" in place.
    EXPECT_EQ(t.title, "Two");
    EXPECT_EQ(t.artist, "Artist");
    EXPECT_EQ(t.album, "Album");
    EXPECT_EQ(t.genre, "Genre");
    // Only the year is taken from the full date.
    EXPECT_EQ(t.year, 2019);
    // trkn gives 3 of 12, and the disk total of 0 becomes nullopt.
    EXPECT_EQ(t.track, (NumberPair{3, 12}));
    EXPECT_EQ(t.disc, (NumberPair{1, std::nullopt}));
    // gnre has no case in read_atom_item, so the genre comes only from ©gen.
    EXPECT_TRUE(t.gapless);
}

TEST(Mp4Meta, ItemMergeRules) {
    const struct {
        const char* name;
        Bytes items;
        MediaTags expected;
    } cases[] = {
        {"invalid title clears", cat({text_item("\xA9nam", "One"), text_item("\xA9nam", "\xFF")}), {}},
        {"aART sets both", text_item("aART", "Band"),
         [] {
             MediaTags t;
             t.album_artist = "Band";
             t.artist = "Band";
             return t;
         }()},
        {"ART after aART",
         cat({text_item("aART", "Band"), text_item("\xA9"
                                                   "ART",
                                                   "Solo")}),
         [] {
             // ©ART after aART replaces the artist that aART filled and leaves album_artist as it
             // was.
             MediaTags t;
             t.album_artist = "Band";
             t.artist = "Solo";
             return t;
         }()},
        {"empty album clears",
         cat({text_item("\xA9"
                        "alb",
                        "A"),
              text_item("\xA9"
                        "alb",
                        "")}),
         {}},
        {"bad day clears",
         cat({text_item("\xA9"
                        "day",
                        "1999"),
              text_item("\xA9"
                        "day",
                        "99")}),
         {}},
        {"zero trkn clears",
         cat({meta_box("trkn", data_atom({0, 0, 0, 3, 0, 12, 0, 0})), meta_box("trkn", data_atom({0, 0, 0, 0, 0, 0}))}),
         {}},
        {"short trkn ignored", meta_box("trkn", data_atom({0, 0, 0, 3, 0})), {}},
        {"pgap 0", meta_box("pgap", data_atom({0})), {}},
        {"item without data", meta_box("\xA9nam", meta_box("name", test::bytes("xxxxTitle"))), {}},
        {"short data atom", meta_box("\xA9nam", meta_box("data", {0, 0, 0, 1, 0, 0, 0})), {}},
    };
    // Whole MediaTags are compared. Invalid UTF-8, an empty album, a rejected day and a zero trkn
    // must undo what the earlier item set. A 5-byte trkn, a 7-byte data atom, an item without data
    // and pgap 0 must set nothing.
    for (const auto& c : cases) EXPECT_EQ(read_udta(udta(c.items)), c.expected) << c.name;
}

TEST(Mp4Meta, Covers) {
    const struct {
        const char* name;
        Bytes items;
        std::optional<CoverPicture> cover;
    } cases[] = {
        {"jpeg", meta_box("covr", data_atom({1, 2}, 13)), CoverPicture{"image/jpeg", {1, 2}}},
        {"png", meta_box("covr", data_atom({3}, 14)), CoverPicture{"image/png", {3}}},
        {"empty", meta_box("covr", data_atom({}, 14)), std::nullopt},
        {"first data only", meta_box("covr", cat({data_atom({1}, 13), data_atom({2}, 14)})),
         CoverPicture{"image/jpeg", {1}}},
        {"last covr wins", cat({meta_box("covr", data_atom({1}, 13)), meta_box("covr", data_atom({2}, 14))}),
         CoverPicture{"image/png", {2}}},
    };
    // Type 13 gives JPEG and 14 PNG. Only the first data atom of a covr is read, and a later covr
    // replaces an earlier one.
    for (const auto& c : cases) EXPECT_EQ(read_udta(udta(c.items)).cover, c.cover) << c.name;
}

// The name atom gets four zero bytes before the key, which read_freeform_item skips; the mean atom
// is present but unread.
Bytes freeform(std::string_view name, std::string_view value) {
    return meta_box("----", cat({meta_box("mean", test::bytes("\0\0\0\0com.apple.iTunes"sv)),
                                 meta_box("name", cat({be(0, 4), test::bytes(name)})), data_atom(test::bytes(value))}));
}

// Each entry's size counts its 8-byte header; read_keys skips the "mdta" namespace.
Bytes keys_box(std::initializer_list<std::string_view> names) {
    Bytes entries;
    for (auto n : names) entries = cat({entries, be(n.size() + 8, 4), test::bytes("mdta"), test::bytes(n)});
    return meta_box("keys", cat({be(0, 4), be(names.size(), 4), entries}));
}

TEST(Mp4Meta, FreeformAndKeyedItems) {
    // Both spellings of the name give the same track_lufs, and iTunNORM leaves every field empty.
    EXPECT_EQ(read_udta(udta(freeform("REPLAYGAIN_TRACK_GAIN", "-6.00 dB"))).track_lufs, -12.0f);
    EXPECT_EQ(read_udta(udta(freeform("replaygain_track_gain", "-6.00 dB"))).track_lufs, -12.0f);
    EXPECT_EQ(read_udta(udta(freeform("iTunNORM", "x"))), MediaTags::empty());

    const Bytes keys = keys_box({"com.apple.quicktime.title", "ARTIST", "replaygain_album_gain", "com.x.album"});
    // Item types 1 to 4 index the four keys; type 5 has no key and is ignored as an unknown atom
    // type.
    const Bytes items = cat({meta_box(std::string_view("\0\0\0\x01", 4), data_atom(test::bytes("Keyed"))),
                             meta_box(std::string_view("\0\0\0\x02", 4), data_atom(test::bytes("Someone"))),
                             meta_box(std::string_view("\0\0\0\x03", 4), data_atom(test::bytes("+3 dB"))),
                             meta_box(std::string_view("\0\0\0\x04", 4), data_atom({})),
                             meta_box(std::string_view("\0\0\0\x05", 4), data_atom(test::bytes("beyond the keys"))),
                             text_item("\xA9nam", "Atom title")});
    const auto t = read_udta(udta(items, keys));
    EXPECT_EQ(t.title, "Atom title");  // atoms replace, keyed items only fill
    // "ARTIST" matches after lower-casing, and no atom set the artist.
    EXPECT_EQ(t.artist, "Someone");
    // Key 4 ("album") has empty data, which gives no text, so album stays unset.
    EXPECT_EQ(t.album, std::nullopt);
    // Key 3 ("replaygain_album_gain") goes to apply_extra_tag.
    EXPECT_EQ(t.album_lufs, -21.0f);

    // Keyed items fill only absent fields.
    const auto u = read_udta(udta(cat({text_item("\xA9nam", "Atom"),
                                       meta_box(std::string_view("\0\0\0\x01", 4), data_atom(test::bytes("Keyed")))}),
                                  keys));
    // The atom title comes first and the keyed title after, and the keyed item does not replace
    // it.
    EXPECT_EQ(u.title, "Atom");
}

TEST(Mp4Meta, Chapters) {
    // Version word, four zero bytes, a count of 3, then the entries. The third entry claims 200
    // title bytes but has 3, so it is dropped.
    const Bytes chpl = meta_box("chpl", cat({be(0x01000000, 4),
                                             be(0, 4),
                                             {3},
                                             be(600'000'000, 8),
                                             {3},
                                             test::bytes("Two"),
                                             be(0, 8),
                                             {3},
                                             test::bytes("One"),
                                             be(5, 8),
                                             {200},
                                             test::bytes("cut")}));
    MediaTags t;
    std::vector<Chapter> chapters{{"Existing", 30'000'000}};
    mp4::read_udta(chpl, t, chapters);
    // Starts 600000000 and 0 become 60000000 and 0, and the existing chapter is sorted between
    // them.
    EXPECT_EQ(chapters, (std::vector<Chapter>{{"One", 0}, {"Existing", 30'000'000}, {"Two", 60'000'000}}));

    std::vector<Chapter> none;
    // A count of 0 adds nothing.
    mp4::read_udta(meta_box("chpl", cat({be(0, 8), {0}})), t, none);
    EXPECT_TRUE(none.empty());
}

TEST(Mp4Meta, DamagedBoxesGiveFewerValues) {
    const Bytes full = cat(
        {udta(cat({text_item("\xA9nam", "T"), meta_box("covr", data_atom({1, 2, 3}, 14)), freeform("GAPLESS", "1")}),
              keys_box({"title"})),
         meta_box("chpl", cat({be(0, 8), {1}, be(0, 8), {1}, test::bytes("C")}))});
    // Every prefix of the full box set is read. Nothing is asserted, so only that each read
    // completes is checked.
    for (size_t n = 0; n < full.size(); ++n) read_udta(Bytes(full.begin(), full.begin() + static_cast<ptrdiff_t>(n)));

    // Sizes past the payload, below the header, or 64-bit and huge: the box contributes nothing.
    const Bytes title = text_item("\xA9nam", "T");
    // The meta claims 100 bytes, more than follow, so nothing under it is read.
    EXPECT_EQ(read_udta(cat({be(100, 4), test::bytes("meta"), be(0, 4), meta_box("ilst", title)})).title, std::nullopt);
    // A box size of 4, below the 8-byte header, makes the whole ilst fail to split, losing the
    // valid title before it.
    EXPECT_EQ(read_udta(udta(cat({title, be(4, 4), test::bytes("free")}))).title, std::nullopt);
    // Size 1 means a 64-bit size follows, and all ones far exceeds the payload.
    EXPECT_EQ(read_udta(udta(cat({title, be(1, 4), test::bytes("free"), be(~0ull, 8)}))).title, std::nullopt);
    EXPECT_EQ(read_udta(udta(cat({title, be(0, 4), test::bytes("free")}))).title, "T");  // to the end of the payload
    EXPECT_EQ(read_udta(udta(cat({title, Bytes{0, 0, 0}}))).title, "T");                 // trailing bytes are ignored
}

// --- Fixtures made by ffmpeg ---------------------------------------------

Demuxer open_meta_fixture(const std::string& name) {
    auto demuxer =
        Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(test::read_testdata("tags/" + name)), false);
    EXPECT_TRUE(demuxer) << name;
    return std::move(*demuxer);
}

TEST(Mp4MetaFixtures, MatchWhatFfprobeReads) {
    for (const char* name : {"tagged.m4a", "keyed.m4a", "chapters.m4b"}) {
        SCOPED_TRACE(name);
        const Demuxer demuxer = open_meta_fixture(name);
        MediaTags expected;
        test::fill_from_ffprobe(expected, test::testdata(std::string("tags/") + name + ".tags.txt"));
        // Only tagged.m4a carries a cover, and it is expected to equal cover.png byte for byte.
        if (std::string_view(name) == "tagged.m4a")
            expected.cover = CoverPicture{"image/png", test::read_testdata("tags/cover.png")};
        EXPECT_EQ(demuxer.tags(), expected);
    }
}

TEST(Mp4MetaFixtures, ChaptersMatchFfprobe) {
    const Demuxer demuxer = open_meta_fixture("chapters.m4b");
    std::vector<Chapter> expected;
    std::ifstream in(test::testdata("tags/chapters.m4b.chapters.txt"));
    // Each line is seconds, a comma and the title. Seconds become microseconds, rounded to the
    // nearest by adding 0.5 before truncation.
    for (std::string line; std::getline(in, line);) {
        const auto comma = line.find(',');
        const double seconds = std::stod(line.substr(0, comma));
        expected.push_back({line.substr(comma + 1), static_cast<int64_t>(seconds * 1'000'000 + 0.5)});
    }
    EXPECT_EQ(demuxer.chapters(), expected);
}

}  // namespace
}  // namespace slx
