/*
 * Unit tests for the Tags, Chapters and Attachments readers, built from byte strings made by the
 * mkv_builder helpers. The tests cover several cases: which value wins when names repeat, nesting
 * order, the depth and list limits, and how far a damaged element reaches.
 */
#include <gtest/gtest.h>

#include "demux/mkv/mkv_metadata_impl.hpp"
#include "testing/mkv_builder.hpp"

namespace slx::mkv {
namespace {

using namespace build;

// A SimpleTag holding a TagName, a TagString and optionally a nested SimpleTag after them.
Bytes simple_tag(std::string_view name, std::string_view value, const Bytes& nested = {}) {
    return el(id::simple_tag, cat({str_el(id::tag_name, name), str_el(id::tag_string, value), nested}));
}

// Reads the bytes as a Tags payload at depth 0, the way the demuxer calls read_tags.
MediaTags tags_of(const Bytes& tags_payload) {
    MediaTags tags;
    read_tags(tags_payload, tags, 0);
    return tags;
}

// `levels` Tag elements around one SimpleTag.
Bytes nested_tag(int levels, const Bytes& inner) {
    // Each pass wraps the previous bytes, so levels = 0 returns the inner bytes unchanged.
    Bytes out = inner;
    for (int i = 0; i < levels; ++i) out = el(id::tag, out);
    return out;
}

// "Title" and "TITLE" are the same name, so "A" stays. The all-NUL ALBUM is dropped, which lets
// the later "Record\0" fill the album after trimming.
TEST(MkvTags, FirstValueWinsAndNamesIgnoreCase) {
    const auto tags = tags_of(el(
        id::tag, cat({el(0x63C0, {}),  // Targets are ignored
                      simple_tag("Title", "A"), simple_tag("TITLE", "B"), simple_tag("artist", "Someone"),
                      simple_tag("ALBUM", std::string("\0\0", 2)), simple_tag("album", std::string("Record\0", 7))})));
    EXPECT_EQ(tags.title, "A");
    EXPECT_EQ(tags.artist, "Someone");
    EXPECT_EQ(tags.album, "Record");
}

TEST(MkvTags, OtherNamesGoToTheExtraKeys) {
    // A name outside TITLE, ARTIST and ALBUM is handed to tags::apply_extra_tag, which here sets
    // track_lufs from the replaygain gain.
    const auto tags = tags_of(el(id::tag, simple_tag("replaygain_track_gain", "-3.50 dB")));
    ASSERT_TRUE(tags.track_lufs);
    EXPECT_FLOAT_EQ(*tags.track_lufs, -14.5f);
}

TEST(MkvTags, NestedSimpleTagsComeFirst) {
    // The inner SimpleTag is stored while the outer one is still being read, so "inner" fills the
    // title first.
    const auto tags = tags_of(el(id::tag, simple_tag("TITLE", "outer", simple_tag("TITLE", "inner"))));
    EXPECT_EQ(tags.title, "inner");
}

TEST(MkvTags, DepthLimitAndDamage) {
    // Tags is depth 0; a SimpleTag read at depth 8 still counts, one at 9 does not.
    EXPECT_EQ(tags_of(nested_tag(7, simple_tag("TITLE", "deep"))).title, "deep");
    EXPECT_EQ(tags_of(nested_tag(8, simple_tag("TITLE", "too deep"))).title, std::nullopt);
    // A damaged Tag loses only itself.
    const auto tags = tags_of(cat({el(id::tag, cat({simple_tag("ARTIST", "lost"), Bytes{0x05, 0x80}})),
                                   el(id::tag, simple_tag("TITLE", "kept"))}));
    EXPECT_EQ(tags.title, "kept");
    EXPECT_EQ(tags.artist, std::nullopt);
    // A truncated element at the top leaves the record exactly as it was.
    EXPECT_EQ(tags_of(Bytes{0x73, 0x73, 0x85}), MediaTags{});
}

// An atom with a start in nanoseconds, one display title, and optional extra children such as
// nested atoms.
Bytes atom(uint64_t start_ns, std::string_view title, const Bytes& more = {}) {
    return el(id::chapter_atom, cat({uint_el(id::chapter_time_start, start_ns),
                                     el(id::chapter_display, str_el(id::chap_string, title)), more}));
}

std::vector<Chapter> chapters_of(const Bytes& payload) {
    std::vector<Chapter> chapters;
    read_chapters(payload, chapters);
    return chapters;
}

// Only the first EditionEntry is read. 2000000000 ns becomes 2000000 µs, and the stable sort keeps
// "One" before "One bis".
TEST(MkvChapters, FirstEditionOnlySortedByStart) {
    const auto chapters = chapters_of(cat(
        {el(id::edition_entry, cat({atom(2000000000, "Two"), atom(1000000000, "One"), atom(1000000000, "One bis")})),
         el(id::edition_entry, atom(500000000, "Other edition"))}));
    EXPECT_EQ(chapters, (std::vector<Chapter>{{"One", 1000000}, {"One bis", 1000000}, {"Two", 2000000}}));
}

// The first display has no ChapString and gives nothing. The second gives its last ChapString,
// "last", and the third is ignored. The 3000 ns start becomes 3 µs, and both children are listed
// ahead of "Parent".
TEST(MkvChapters, NestedAtomsAndTitles) {
    const Bytes empty_display = el(id::chapter_display, el(0x437C, {'e', 'n', 'g'}));
    const Bytes untitled_then_titled =
        el(id::chapter_atom,
           cat({uint_el(id::chapter_time_start, 3000), empty_display,
                el(id::chapter_display, cat({str_el(id::chap_string, "first"), str_el(id::chap_string, "last")})),
                el(id::chapter_display, str_el(id::chap_string, "ignored"))}));
    std::vector<Chapter> chapters;
    read_chapter_atoms(cat({atom(0, "Parent", cat({atom(0, "Child A"), atom(0, "Child B")})), untitled_then_titled}),
                       chapters, 0);
    EXPECT_EQ(chapters, (std::vector<Chapter>{{"Child A", 0}, {"Child B", 0}, {"Parent", 0}, {"last", 3}}));
}

TEST(MkvChapters, NestingStopsBelowDepthEight) {
    Bytes chain = atom(0, "12");
    // This builds 13 atoms nested in one chain, titled "0" outermost to "12" innermost.
    for (int level = 11; level >= 0; --level) chain = atom(0, std::to_string(level), chain);
    std::vector<Chapter> chapters;
    read_chapter_atoms(chain, chapters, 0);
    // Atoms at depths 0..8 count, innermost first.
    ASSERT_EQ(chapters.size(), 9u);
    EXPECT_EQ(chapters.front().title, "8");
    EXPECT_EQ(chapters.back().title, "0");
}

TEST(MkvChapters, DamagedAtomStillCounts) {
    std::vector<Chapter> chapters;
    // An atom whose children cannot be split still adds a default chapter with an empty title and
    // start 0.
    read_chapter_atoms(cat({el(id::chapter_atom, {0x05, 0x80}), atom(7000, "ok")}), chapters, 0);
    EXPECT_EQ(chapters, (std::vector<Chapter>{{"", 0}, {"ok", 7}}));
}

TEST(MkvChapters, ListLimit) {
    // The list starts one short of the limit, so "last" fills it and "too many" is never read. The
    // next call returns before reading anything.
    std::vector<Chapter> chapters(max_chapters - 1);
    read_chapter_atoms(cat({atom(0, "last"), atom(0, "too many")}), chapters, 0);
    EXPECT_EQ(chapters.size(), max_chapters);
    EXPECT_EQ(chapters.back().title, "last");
    read_chapter_atoms(atom(0, "full"), chapters, 0);
    EXPECT_EQ(chapters.size(), max_chapters);
}

// An AttachedFile with a name, a MIME type and a data payload, in that order.
Bytes attached(std::string_view name, std::string_view mime, const Bytes& data) {
    return el(id::attached_file,
              cat({str_el(id::file_name, name), str_el(id::file_mime_type, mime), el(id::file_data, data)}));
}

TEST(MkvAttachments, FirstCoverImageWins) {
    const struct {
        const char* name;
        Bytes payload;
        std::optional<CoverPicture> cover;
    } cases[] = {
        {"Cover.JPG", attached("Cover.JPG", "image/jpeg", {1, 2}), CoverPicture{"image/jpeg", {1, 2}}},
        {"upper-case mime", attached("cover.png", "IMAGE/PNG", {1}), std::nullopt},
        {"not named cover", attached("front.png", "image/png", {1}), std::nullopt},
        {"no data",
         el(id::attached_file, cat({str_el(id::file_name, "cover.jpg"), str_el(id::file_mime_type, "image/jpeg")})),
         std::nullopt},
        {"first match wins",
         cat({attached("font.ttf", "font/ttf", {9}), attached("cover.png", "image/png", {3}),
              attached("cover_land.jpg", "image/jpeg", {4})}),
         CoverPicture{"image/png", {3}}},
        {"damaged file skipped",
         cat({el(id::attached_file, {0x46, 0x6E, 0x89}), attached("cover.gif", "image/gif", {5})}),
         CoverPicture{"image/gif", {5}}},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty MediaTags, so only that case's attachments decide the
        // cover.
        MediaTags tags;
        read_attachments(c.payload, tags);
        EXPECT_EQ(tags.cover, c.cover) << c.name;
    }
    // A cover that is already set is kept even when a matching attachment follows.
    MediaTags has_cover;
    has_cover.cover = CoverPicture{"image/png", {0}};
    read_attachments(attached("cover.jpg", "image/jpeg", {1}), has_cover);
    EXPECT_EQ(has_cover.cover->mime, "image/png");
}

}  // namespace
}  // namespace slx::mkv
