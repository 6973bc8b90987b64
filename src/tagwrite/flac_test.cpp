/*
 * Tests the FLAC tag writer through tagwrite::write_tags: files are assembled from metadata blocks
 * by small helpers, written, and split back into (type, body) pairs to check block order,
 * pictures, comment contents and the ID3 tag in front of the stream. The bytes after the metadata
 * must come through unchanged in every written file. Later tests check how the values of an ID3
 * tag in front are carried into comments that hold none, how lyrics texts get distinct keys, and
 * which error damaged or oversized input gives.
 */
#include "tagwrite/vorbis_comments_impl.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tagwrite/id3_test_impl.hpp"
#include "testing/core_support.hpp"
#include "testing/id3_builder.hpp"

namespace slx {
namespace {

using namespace std::literals;
using test::be;
using test::bytes;
using test::cat;
using test::le;
using Bytes = std::vector<uint8_t>;

// FLAC files made of blocks.
Bytes block(uint8_t type, const Bytes& body, bool last = false) {
    // The header byte holds the type with 0x80 set on the last block; three length bytes follow,
    // which the writer reads high byte first.
    return cat({Bytes{static_cast<uint8_t>(type | (last ? 0x80 : 0))}, be(body.size(), 3), body});
}
Bytes comments(std::vector<std::string> list, std::string vendor = "ref") {
    // Input blocks use the vendor "ref"; written blocks are compared against the writer's own
    // vendor string.
    return tagwrite::serialize_comment_block({std::move(vendor), std::move(list)});
}
// Returns a followed by b; a is taken by value, extended and returned.
std::vector<std::string> cat_lists(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes picture(uint32_t type) {
    // A picture body with the given type, an empty MIME type and description, four zero dimension
    // fields and one data byte equal to the type, so bodies of different types differ.
    return cat({be(type, 4), be(0, 4), Bytes(20, 0), be(1, 4), Bytes{static_cast<uint8_t>(type)}});
}

// 34 bytes, the size of a FLAC stream info body.
const Bytes stream_info(34, 0x22);
// The bytes after the metadata; blocks_of expects to find them unchanged after the last block.
const Bytes frames = {0xFF, 0xF8, 0x69, 0x08, 0, 1, 2, 3};

// (type, body) of each block of a written FLAC file.
std::vector<std::pair<int, Bytes>> blocks_of(const Bytes& file, size_t start = 0) {
    std::vector<std::pair<int, Bytes>> out;
    size_t pos = start + 4;
    // Reads headers until one carries the last flag or fewer than four bytes remain, then compares
    // whatever follows with frames.
    for (bool last = false; !last && pos + 4 <= file.size();) {
        last = file[pos] & 0x80;
        const size_t length = size_t{file[pos + 1]} << 16 | size_t{file[pos + 2]} << 8 | file[pos + 3];
        out.emplace_back(file[pos] & 0x7F, Bytes(file.begin() + pos + 4, file.begin() + pos + 4 + length));
        pos += 4 + length;
    }
    EXPECT_EQ(Bytes(file.begin() + pos, file.end()), frames);
    return out;
}

Bytes write_flac(const Bytes& file, const TagEdit& edit) {
    auto out = tagwrite::write_tags(TagFileKind::Flac, "a.flac", file, edit);
    // A failed write is recorded with its error text and gives an empty file, so the caller's
    // checks still run and fail.
    EXPECT_TRUE(out) << (out ? "" : tagwrite::error_text(out.error()));
    return out ? *out : Bytes{};
}

// A file without a comment block gets one right after the stream info, ahead of the existing
// padding.
TEST(Flac, NewCommentBlockAfterStreamInfo) {
    const Bytes file = cat({bytes("fLaC"sv), block(0, stream_info), block(1, Bytes(10, 0), true), frames});
    TagEdit edit;
    edit.title = Edit<std::string>::set("T");
    const auto blocks = blocks_of(write_flac(file, edit));
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], std::pair(0, stream_info));
    EXPECT_EQ(blocks[1], std::pair(4, comments({"TITLE=T"}, "Solvane")));
    EXPECT_EQ(blocks[2].first, 1);
}

// With a new cover, the type-3 picture is dropped while the type-4 picture stays, the second
// comment block is dropped, and the new picture lands in front of both trailing padding blocks.
TEST(Flac, BlockOrderAndPictures) {
    const Bytes file = cat({bytes("fLaC"sv), block(0, stream_info), block(6, picture(3)), block(4, comments({"A=1"})),
                            block(2, bytes("app")), block(6, picture(4)), block(4, comments({"B=2"})),
                            block(1, Bytes(5, 0)), block(1, Bytes(6, 0), true), frames});
    TagEdit edit;
    edit.cover = Edit<CoverPicture>::set({"image/png", {7}});
    const auto blocks = blocks_of(write_flac(file, edit));
    const std::vector<std::pair<int, Bytes>> want{{0, stream_info},
                                                  {4, comments({"A=1"})},
                                                  {2, bytes("app")},
                                                  {6, picture(4)},
                                                  {6, tagwrite::picture_block({"image/png", {7}})},
                                                  {1, Bytes(5, 0)},
                                                  {1, Bytes(6, 0)}};
    EXPECT_EQ(blocks, want);

    // Clearing the cover drops both pictures as well as the second comment block, leaving 5
    // blocks.
    edit.cover = Edit<CoverPicture>::clear();
    EXPECT_EQ(blocks_of(write_flac(file, edit)).size(), 5u);
    // An edit that leaves the cover alone keeps both pictures, so 7 of the 8 input blocks remain.
    EXPECT_EQ(blocks_of(write_flac(file, TagEdit{})).size(),
              7u);  // the second comment block goes
}

TEST(Flac, Id3TagInFrontIsCarried) {
    // An ID3v2.4 tag with the footer flag 0x10, a size of 2, two body bytes and a footer, so the
    // writer must find "fLaC" at 10 + 2 + 10 = 22.
    const Bytes id3 = cat({bytes("ID3\4\0\x10\0\0\0\2"sv), Bytes{1, 2}, bytes("3DI\4\0\x10\0\0\0\2"sv)});
    const Bytes file = cat({id3, bytes("fLaC"sv), block(0, stream_info, true), frames});
    TagEdit edit;
    edit.genre = Edit<std::string>::set("G");
    const Bytes out = write_flac(file, edit);
    // The tag and the marker come out byte for byte, and the new comment block follows the stream
    // info as the last block.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<ptrdiff_t>(id3.size() + 4)), cat({id3, bytes("fLaC"sv)}));
    EXPECT_EQ(blocks_of(out, id3.size()).back(), std::pair(4, comments({"GENRE=G"}, "Solvane")));
}

// Readers take the values of an ID3 tag in front of the stream before its
// comments: the frames of the fields an edit changes leave that tag, and
// the rest of it stays.
TEST(Flac, AnId3TagInFrontLosesTheFieldsAnEditChanges) {
    // The ID3v2.3 tag holding a title, disc 1/2 and an artist is put in front of a stored FLAC
    // file.
    const Bytes flac = test::read_testdata("tagwrite/pictures.flac");
    using test::id3::frame23;
    using test::id3::latin1;
    const Bytes id3 = test::id3::tag(
        3, 0,
        cat({frame23("TIT2", latin1("Tag Title")), frame23("TPOS", latin1("1/2")), frame23("TPE1", latin1("P"))}));
    const Bytes file = cat({id3, flac});
    const struct {
        const char* what;
        std::function<void(TagEdit&, MediaTags&)> change;
        std::vector<std::string> frames_left;  // none: no tag in front
    } rows[] = {
        {"title set",
         [](TagEdit& e, MediaTags& t) {
             e.title = Edit<std::string>::set("New");
             t.title = "New";
         },
         {"TPOS", "TPE1"}},
        {"a disc number and the artist cleared",
         [](TagEdit& e, MediaTags& t) {
             e.disc_no = Edit<uint32_t>::clear();
             e.artist = Edit<std::string>::clear();
             t.disc.number.reset();
             t.artist.reset();
         },
         {"TIT2", "TPOS"}},
        {"a disc total set alone",
         [](TagEdit& e, MediaTags& t) {
             // Setting only the disc total still leaves a TPOS frame, expected after TPE1.
             e.disc_total = Edit<uint32_t>::set(5);
             t.disc.total = 5;
         },
         {"TIT2", "TPE1", "TPOS"}},
        {"every field of the tag cleared",
         [](TagEdit& e, MediaTags& t) {
             e.title = Edit<std::string>::clear();
             e.artist = Edit<std::string>::clear();
             e.disc_no = Edit<uint32_t>::clear();
             e.disc_total = Edit<uint32_t>::clear();
             t.title.reset();
             t.artist.reset();
             t.disc = {};
         },
         {}},
    };
    // Each row starts its expected read-back from the input's tags, applies the row's change to
    // both edit and expectation, then compares the ids of the frames left in the leading tag.
    for (const auto& row : rows) {
        TagEdit edit;
        MediaTags want = test::read_back(file);
        row.change(edit, want);
        const Bytes out = write_flac(file, edit);
        EXPECT_EQ(test::read_back(out), want) << row.what;
        const auto tags = test::leading_tags(out);
        std::vector<std::string> left;
        // No leading tag gives an empty frame list, which matches the rows expecting no frames.
        for (const id3::Id3Frame& frame : tags.empty() ? id3::FrameList{} : tags[0]) left.push_back(frame.id);
        EXPECT_EQ(left, row.frames_left) << row.what;
        EXPECT_EQ(tags.empty(), row.frames_left.empty()) << row.what;
    }
    // An edit of nothing the tag holds carries it as it is.
    TagEdit genre;
    genre.genre = Edit<std::string>::set("Jazz");
    const Bytes out = write_flac(file, genre);
    // The genre edit leaves the output's first id3.size() bytes equal to the input tag.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<ptrdiff_t>(id3.size())), id3);
}

// Some readers show an ID3 tag in front only while the comments hold no
// value, others never: comments without values take what it shows after
// the values the edit writes, and comments with values stay as they are.
TEST(Flac, TheCommentsTakeTheValuesOfAnId3TagInFront) {
    using test::id3::frame23;
    using test::id3::latin1;
    const Bytes id3 = test::id3::tag(
        3, 0,
        cat({frame23("TIT2", latin1("Tag Title")), frame23("TPE1", latin1("P")), frame23("TALB", latin1("Alb")),
             frame23("TRCK", latin1("3/12")), frame23("TPOS", latin1("1/2")), frame23("TYER", latin1("2001")),
             frame23("TCON", latin1("(17)")), frame23("TCOM", latin1("Comp")), frame23("TBPM", latin1("120")),
             frame23("COMM", cat({Bytes{0}, bytes("eng"sv), Bytes{0}, bytes("a comment"sv)})),
             frame23("COMM", cat({Bytes{0}, bytes("eng"sv), bytes("iTunNORM"sv), Bytes{0}, bytes(" 0000"sv)})),
             frame23("TXXX", test::id3::user_text(0, "REPLAYGAIN_TRACK_GAIN", "-6.50 dB")),
             frame23("TXXX", test::id3::user_text(0, "A=B", "not a key")),
             frame23("TXXX", test::id3::user_text(0, "title", "a second title"))}));
    // The comments expected from the tag, in frame order: TRCK 3/12 and TPOS 1/2 split into number
    // and total, the iTunNORM value loses its leading space, and the TXXX frames keyed "A=B" and
    // "title" give nothing.
    const std::vector<std::string> from_id3 = {"TITLE=Tag Title", "ARTIST=P",
                                               "ALBUM=Alb",       "GENRE=Rock",
                                               "DATE=2001",       "TRACKNUMBER=3",
                                               "TRACKTOTAL=12",   "DISCNUMBER=1",
                                               "DISCTOTAL=2",     "COMPOSER=Comp",
                                               "BPM=120",         "COMMENT=a comment",
                                               "iTunNORM=0000",   "REPLAYGAIN_TRACK_GAIN=-6.50 dB"};
    // from_id3 with each comment under any of the given keys removed.
    const auto without = [&](std::initializer_list<std::string_view> keys) {
        std::vector<std::string> left = from_id3;
        std::erase_if(left, [&](const std::string& c) {
            return std::ranges::any_of(keys,
                                       [&](std::string_view key) { return c.starts_with(std::string(key) + "="); });
        });
        return left;
    };
    using CommentList = std::optional<std::vector<std::string>>;
    // none means no comment block at all; vendor_only and empty_title hold no value, so they take
    // the tag's values, while holding_some keeps its comments and gets nothing from the tag.
    const CommentList none;
    const CommentList vendor_only = std::vector<std::string>{};
    const CommentList empty_title = std::vector<std::string>{"TITLE="};
    const CommentList holding_some = std::vector<std::string>{"TITLE=Own", "TRACKNUMBER=7/9", "description=d"};
    // In the track total row, the tag's TRACKNUMBER and TRACKTOTAL come first because the edit
    // reaches both keys, and TRACKTOTAL then holds the edit's 20; the values the edit does not
    // reach follow.
    const struct {
        const char* what;
        const CommentList& comment_block;
        std::function<void(TagEdit&)> edit;
        std::vector<std::string> comments;
    } rows[] = {
        {"no comment block, album set", none, [](TagEdit& e) { e.album = Edit<std::string>::set("New"); },
         cat_lists({"ALBUM=New"}, without({"ALBUM"}))},
        {"a vendor alone, album set", vendor_only, [](TagEdit& e) { e.album = Edit<std::string>::set("New"); },
         cat_lists({"ALBUM=New"}, without({"ALBUM"}))},
        {"a vendor alone, artist cleared", vendor_only, [](TagEdit& e) { e.artist = Edit<std::string>::clear(); },
         without({"ARTIST"})},
        {"a vendor alone, track total set", vendor_only, [](TagEdit& e) { e.track_total = Edit<uint32_t>::set(20); },
         cat_lists({"TRACKNUMBER=3", "TRACKTOTAL=20"}, without({"TRACKNUMBER", "TRACKTOTAL"}))},
        {"an empty title, album set", empty_title, [](TagEdit& e) { e.album = Edit<std::string>::set("New"); },
         cat_lists({"ALBUM=New"}, without({"ALBUM"}))},
        {"some values, album set", holding_some, [](TagEdit& e) { e.album = Edit<std::string>::set("New"); },
         cat_lists(*holding_some, {"ALBUM=New"})},
    };
    for (const auto& row : rows) {
        // Without a comment block the stream info carries the last-block flag.
        const Bytes input =
            cat({id3, bytes("fLaC"sv), block(0, stream_info, !row.comment_block),
                 row.comment_block ? block(4, comments(*row.comment_block, "ffmpeg"), true) : Bytes{}, frames});
        TagEdit edit;
        row.edit(edit);
        const Bytes out = write_flac(input, edit);
        const auto header = Id3v2Header::parse(out);
        // The writer may drop the tag in front, so the stream is read from 0 when no ID3 header
        // parses.
        const size_t start = header ? static_cast<size_t>(header->total_size()) : 0;
        const auto blocks = blocks_of(out, start);
        const auto comment_block = std::ranges::find(blocks, 4, &std::pair<int, Bytes>::first);
        ASSERT_NE(comment_block, blocks.end()) << row.what;
        const auto parsed = tagwrite::parse_comment_block(comment_block->second);
        ASSERT_TRUE(parsed) << row.what;
        EXPECT_EQ(parsed->block.comments, row.comments) << row.what;
    }
}

// The comments of a FLAC stream whose comment block holds no value, behind
// the ID3 tag `id3`, once its album is set.
std::vector<std::string> album_set_behind(const Bytes& id3) {
    // A stream info block, then a comment block holding only a vendor, behind the given tag.
    const Bytes input =
        cat({id3, bytes("fLaC"sv), block(0, stream_info), block(4, comments({}, "ffmpeg"), true), frames});
    TagEdit edit;
    edit.album = Edit<std::string>::set("New");
    const Bytes out = write_flac(input, edit);
    // The blocks are read from just past the output's leading ID3 tag.
    const auto blocks = blocks_of(out, static_cast<size_t>(Id3v2Header::parse(out)->total_size()));
    const auto comment_block = std::ranges::find(blocks, 4, &std::pair<int, Bytes>::first);
    // A missing comment block is reported as a non-fatal failure and gives no comments.
    if (comment_block == blocks.end()) {
        ADD_FAILURE() << "no comment block";
        return {};
    }
    const auto parsed = tagwrite::parse_comment_block(comment_block->second);
    EXPECT_TRUE(parsed);
    return parsed ? parsed->block.comments : std::vector<std::string>{};
}

// Comments that hold no value take every text frame of the tag in front,
// under the key taggers give it, else under its id, and every lyrics frame.
TEST(Flac, EveryTextFrameOfAnId3TagInFrontReachesTheComments) {
    using test::id3::frame23;
    using test::id3::latin1;
    // A lyrics frame body: encoding 0 (Latin-1), language "eng", the description, a terminator and
    // the text.
    const auto lyrics = [](std::string_view description, std::string_view text) {
        return cat({Bytes{0}, bytes("eng"sv), bytes(description), Bytes{0}, bytes(text)});
    };
    // TYER 2001 with TDAT 0305 give DATE=2001-05-03; only the first TBPM appears, under its id,
    // while the TXXX value takes BPM; the blank TKEY and the empty third lyrics give nothing.
    const Bytes id3 = test::id3::tag(
        3, 0,
        cat({frame23("TIT2", latin1("T")), frame23("TYER", latin1("2001")), frame23("TDAT", latin1("0305")),
             frame23("TORY", latin1("1990")), frame23("TSRC", latin1("CC")), frame23("TBPM", latin1("120")),
             frame23("TBPM", latin1("121")), frame23("TLEN", latin1("235")), frame23("TKEY", latin1(" ")),
             frame23("USLT", lyrics("", "la la")), frame23("USLT", lyrics("second", "other")),
             frame23("USLT", lyrics("third", "")), frame23("TXXX", test::id3::user_text(0, "BPM", "99"))}));
    const std::vector<std::string> want = {
        "ALBUM=New", "TITLE=T",  "DATE=2001-05-03", "ORIGINALDATE=1990",       "ISRC=CC",
        "TBPM=120",  "TLEN=235", "LYRICS=la la",    "lyrics-second-eng=other", "BPM=99"};
    EXPECT_EQ(album_set_behind(id3), want);
}

// Each lyrics text of the tag in front takes a key no other value takes:
// "LYRICS", else the name ffmpeg shows it under, else that name numbered.
TEST(Flac, EveryLyricsTextOfAnId3TagInFrontTakesAKeyOfItsOwn) {
    using test::id3::frame24;
    const auto lyrics = [](std::string_view language, std::string_view description, std::string_view text) {
        // A v2.4 lyrics frame: encoding 3 (UTF-8), the given three-byte language, the description,
        // a terminator and the text.
        return frame24("USLT", cat({Bytes{3}, bytes(language), bytes(description), Bytes{0}, bytes(text)}));
    };
    const Bytes id3 = test::id3::tag(
        4, 0,
        cat({lyrics("eng", "", "english"), lyrics("deu", "", "german"), lyrics("fra", "", "french"),
             lyrics("eng", "verse", "a verse"), lyrics("eng", "", "english again"), lyrics("eng", "", "and again"),
             lyrics("eng", "a=b", "not a key"), lyrics("eng", "\xC3\xA9", "not ascii"),
             lyrics("\0\0\0"sv, "", "no language"), frame24("TXXX", test::id3::user_text(3, "LYRICS", "user lyrics")),
             frame24("COMM", cat({Bytes{3}, bytes("eng"sv), bytes("lyrics-deu"sv), Bytes{0}, bytes("a comment"sv)}))}));
    // The user text takes LYRICS and the comment described "lyrics-deu" takes that name, so the
    // German lyrics get "lyrics-deu-2"; repeated English texts number on from lyrics-eng; a
    // description with '=' or a non-ASCII one falls back to numbered LYRICS; the NUL language
    // gives "lyrics-".
    const std::vector<std::string> want = {"ALBUM=New",
                                           "lyrics-eng=english",
                                           "lyrics-deu-2=german",
                                           "lyrics-fra=french",
                                           "lyrics-verse-eng=a verse",
                                           "lyrics-eng-2=english again",
                                           "lyrics-eng-3=and again",
                                           "LYRICS-2=not a key",
                                           "LYRICS-3=not ascii",
                                           "lyrics-=no language",
                                           "LYRICS=user lyrics",
                                           "lyrics-deu=a comment"};
    EXPECT_EQ(album_set_behind(id3), want);
}

TEST(Flac, Refusals) {
    // The damaged inputs in order: too short for the marker, a tag whose size of 5 points past the
    // 14-byte file, a header cut to three bytes, a non-last stream info with nothing after it, a
    // length of 34 with 33 bytes, a comment block first, and an eight-byte comment body the
    // comment parser finds cut short.
    const auto damaged = [](std::string_view m) { return TagWriteError::damaged(m); };
    const struct {
        Bytes file;
        TagEdit edit;
        TagWriteError error;
    } rows[] = {
        {bytes("fLa"sv), {}, damaged("not a FLAC stream")},
        {cat({bytes("ID3\4\0\0\0\0\0\5"sv), bytes("fLaC"sv)}), {}, damaged("not a FLAC stream")},
        {cat({bytes("fLaC"sv), Bytes{0, 0, 0}}), {}, damaged("the metadata is cut short")},
        {cat({bytes("fLaC"sv), block(0, stream_info)}), {}, damaged("the metadata is cut short")},
        {cat({bytes("fLaC"sv), Bytes{0x80, 0, 0, 34}, Bytes(33, 0)}), {}, damaged("a metadata block is cut short")},
        {cat({bytes("fLaC"sv), block(4, comments({}), true)}), {}, damaged("the stream info block is not first")},
        {cat({bytes("fLaC"sv), block(0, stream_info), block(4, cat({le(0, 4), le(3, 4)}), true)}),
         {},
         damaged("the comment block is cut short")},
    };
    for (const auto& row : rows)
        EXPECT_EQ(tagwrite::write_tags(TagFileKind::Flac, "a.flac", row.file, row.edit).error(), row.error);

    // A 0x1000001-byte cover makes the picture body larger than the 0xFFFFFF a three-byte length
    // can hold, so the edit is refused rather than the file called damaged.
    TagEdit edit;
    edit.cover = Edit<CoverPicture>::set({"image/png", Bytes(0x1000000 + 1, 0)});
    EXPECT_EQ(
        tagwrite::write_tags(TagFileKind::Flac, "a.flac", cat({bytes("fLaC"sv), block(0, stream_info, true)}), edit)
            .error(),
        TagWriteError::cannot_edit("a metadata block would be bigger than FLAC allows"));
}

}  // namespace
}  // namespace slx
