/*
 * These tests drive the Vorbis comment helpers on small hand-made blocks. They cover case-blind
 * key matching, number/total merging, year and disc edits, and the byte layout of a block with its
 * cut-short failures. They also check strict base64, which picture comments a cover edit removes,
 * and the layout of a new picture block.
 */
#include "tagwrite/vorbis_comments_impl.hpp"

#include <gtest/gtest.h>

#include "testing/core_support.hpp"

namespace slx {
namespace {

using namespace std::literals;
using tagwrite::CommentBlock;
using test::be;
using test::bytes;
using test::cat;
using test::le;
using Bytes = std::vector<uint8_t>;

// Runs the full non-cover edit on a block whose vendor is "v" and returns the result.
CommentBlock edited(std::vector<std::string> comments, const TagEdit& edit) {
    CommentBlock block{"v", std::move(comments)};
    tagwrite::vorbis_comments(block, edit);
    return block;
}

TEST(VorbisComments, KeysMatchWithoutAsciiCase) {
    EXPECT_TRUE(tagwrite::key_matches("artist=A", "ARTIST"));
    EXPECT_TRUE(tagwrite::key_matches("Album Artist=B", "ALBUM ARTIST"));
    EXPECT_FALSE(tagwrite::key_matches("ARTIST", "ARTIST"));
    EXPECT_FALSE(tagwrite::key_matches("ARTISTS=A", "ARTIST"));
    // Only ASCII case folds, so a key starting with a UTF-8 "ä" never matches "ARTIST".
    EXPECT_FALSE(tagwrite::key_matches("\xC3\xA4RTIST=A", "ARTIST"));

    TagEdit edit;
    edit.artist = Edit<std::string>::set("C");
    // Both spellings of the old artist are removed, and the new one is appended after "TITLE=T".
    EXPECT_EQ(edited({"artist=A", "TITLE=T", "Artist=B"}, edit).comments,
              (std::vector<std::string>{"TITLE=T", "ARTIST=C"}));
    // Setting an empty text behaves like Clear.
    edit.artist = Edit<std::string>::set("");
    EXPECT_EQ(edited({"artist=A", "TITLE=T"}, edit).comments, std::vector<std::string>{"TITLE=T"});
}

// Row 3: "TRACKTOTAL=0" is ignored, so 9 comes from the slash. Row 4: " 11 " is trimmed, overrides
// 9 and is rewritten as TRACKTOTAL. Row 5: clearing the total with number 0 removes both keys. Row
// 6: "\xFF" is not UTF-8, so the old number is 0 and only the total is written.
TEST(VorbisComments, NumberPairs) {
    const auto set = [](uint32_t v) { return Edit<uint32_t>::set(v); };
    const struct {
        std::vector<std::string> old;
        Edit<uint32_t> number, total;
        std::vector<std::string> want;
    } rows[] = {
        {{"TRACKNUMBER=3/12", "X=1"}, set(4), {}, {"X=1", "TRACKNUMBER=4", "TRACKTOTAL=12"}},
        {{"TRACKNUMBER=3/12"}, {}, {}, {"TRACKNUMBER=3/12"}},
        {{"TRACKTOTAL=0", "TRACKNUMBER=2/9"}, set(5), {}, {"TRACKNUMBER=5", "TRACKTOTAL=9"}},
        {{"TOTALTRACKS= 11 ", "TRACKNUMBER=2/9"}, set(5), {}, {"TRACKNUMBER=5", "TRACKTOTAL=11"}},
        {{"TRACKNUMBER=0", "TRACKSTOTAL=4"}, {}, Edit<uint32_t>::clear(), {}},
        {{"TRACKNUMBER=\xFF"}, {}, set(3), {"TRACKTOTAL=3"}},
    };
    for (const auto& row : rows) {
        TagEdit edit;
        edit.track_no = row.number;
        edit.track_total = row.total;
        EXPECT_EQ(edited(row.old, edit).comments, row.want) << row.old.front();
    }
}

TEST(VorbisComments, YearAndDiscs) {
    TagEdit edit;
    edit.year = Edit<int32_t>::set(0);
    // Set(0) removes both "DATE" and lower-case "year" and writes nothing.
    EXPECT_EQ(edited({"DATE=1999", "year=2000", "A=1"}, edit).comments, std::vector<std::string>{"A=1"});
    edit.year = Edit<int32_t>::set(123);
    edit.disc_no = Edit<uint32_t>::set(2);
    // The disc pair comes before the date because `vorbis_comments` applies number pairs before
    // the year.
    EXPECT_EQ(edited({"DISCNUMBER=1/2"}, edit).comments,
              (std::vector<std::string>{"DISCNUMBER=2", "DISCTOTAL=2", "DATE=123"}));
}

TEST(VorbisComments, BlockBytes) {
    // Vendor "ve", two comments ("A=1" and an empty one), then four bytes of "tail" that are not
    // part of the block.
    const Bytes block = cat({le(2, 4), bytes("ve"), le(2, 4), le(3, 4), bytes("A=1"), le(0, 4), bytes("tail")});
    const auto parsed = tagwrite::parse_comment_block(block);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->block.vendor, "ve");
    EXPECT_EQ(parsed->block.comments, (std::vector<std::string>{"A=1", ""}));
    // `size` stops before the tail, and serializing gives back exactly the block bytes.
    EXPECT_EQ(parsed->size, block.size() - 4);
    EXPECT_EQ(tagwrite::serialize_comment_block(parsed->block), Bytes(block.begin(), block.end() - 4));

    const auto cut = TagWriteError::damaged("the comment block is cut short");
    // Cases in order: too short for the vendor length; vendor length 3 over 2 bytes; count cut
    // short; count 0xFFFFFFFF over 64 bytes (above 64/4 = 16); comment length 5 over 3 bytes.
    for (const Bytes& bad :
         {Bytes{1, 0, 0}, cat({le(3, 4), bytes("ve")}), cat({le(0, 4), Bytes{1, 0}}),
          cat({le(0, 4), le(0xFFFFFFFF, 4), Bytes(64, 0)}), cat({le(0, 4), le(1, 4), le(5, 4), bytes("A=1")})})
        EXPECT_EQ(tagwrite::parse_comment_block(bad).error(), cut);
}

TEST(VorbisComments, Base64) {
    const struct {
        std::string_view raw, text;
    } rows[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xFB\xFF", "+/8="}};
    for (const auto& row : rows) {
        EXPECT_EQ(tagwrite::base64::encode(tagwrite::view_of(row.raw)), row.text);
        EXPECT_EQ(tagwrite::base64::decode(row.text), Bytes(row.raw.begin(), row.raw.end()));
    }
    // Refused: short padding, excess padding, a trailing newline, the URL-safe "-_", and padding
    // followed by more text.
    for (const std::string_view bad : {"Zg=", "Z===", "Zm9v\n", "-_8=", "Zg==Zg=="})
        EXPECT_EQ(tagwrite::base64::decode(bad), std::nullopt) << bad;
}

// Type 3 comes from the library's own `picture_comment` with its upper-case key. Other types patch
// the low byte of the big-endian type word and use a lower-case key, so removal must match the key
// without regard to case.
std::string picture_comment(uint32_t type) {
    CommentBlock block;
    tagwrite::picture_comment(block, {"image/png", {1, 2}});
    std::string comment = block.comments.front();
    if (type == 3) return comment;
    Bytes body = tagwrite::picture_block({"image/png", {1, 2}});
    body[3] = static_cast<uint8_t>(type);
    return "metadata_block_picture=" + tagwrite::base64::encode(body);
}

TEST(VorbisComments, SettingACoverKeepsOtherPictureTypes) {
    const std::vector<std::string> old{
        picture_comment(4), picture_comment(3), picture_comment(0), "METADATA_BLOCK_PICTURE=not base64!",
        "COVERART=abc",     "coverartmime=x",   picture_comment(8)};
    CommentBlock block{"v", old};
    // Set removes types 3 and 0, the undecodable picture, "COVERART" and "coverartmime", and keeps
    // the type 4 and type 8 pictures in order.
    tagwrite::remove_cover_comments(block, Edit<CoverPicture>::set({"image/png", {1}}));
    EXPECT_EQ(block.comments, (std::vector<std::string>{picture_comment(4), picture_comment(8)}));
    block.comments = old;
    tagwrite::remove_cover_comments(block, Edit<CoverPicture>::clear());
    EXPECT_TRUE(block.comments.empty());
    block.comments = old;
    // A default-built edit is Unchanged, so nothing is removed.
    tagwrite::remove_cover_comments(block, {});
    EXPECT_EQ(block.comments, old);
}

TEST(VorbisComments, PictureBlockLayout) {
    EXPECT_EQ(tagwrite::picture_block({"image/png", {9, 8}}),
              cat({be(3, 4), be(9, 4), bytes("image/png"), Bytes(20, 0), be(2, 4), Bytes{9, 8}}));
}

}  // namespace
}  // namespace slx
