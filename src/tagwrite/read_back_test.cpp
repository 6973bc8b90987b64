/*
 * Tests the read-back check that stands between a tag edit and the disk. The first table gives
 * reads_as_edited hand-made before and after tags and states whether each pairing counts as the
 * edit reading back. It covers trimming, ID3 genre numbers, four-digit years, zero halves, covers
 * compared by bytes, and MP4 showing the album artist where no artist is held. The other tests run
 * edit_and_read_back on files whose tags the ID3 writer and the readers take differently. Each
 * must either be refused with the tags sentence or produce a copy that reads exactly as asked.
 */
#include "tagwrite/read_back.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "tagwrite/id3_test_impl.hpp"
#include "testing/core_support.hpp"
#include "testing/id3_builder.hpp"

namespace slx {
namespace {

using namespace std::literals;
using test::bytes;
using test::cat;
using test::read_back;
using test::id3::frame23;
using test::id3::frame24;
using test::id3::latin1;
using test::id3::tag;
using test::id3::utf8;
using Bytes = std::vector<uint8_t>;

// The exact sentence edit_and_read_back returns when reads_as_edited fails; refusals are compared
// with it word for word.
constexpr std::string_view tags_refused = "the edited tags would not read back as asked, so nothing was written";

// Every field is filled except the album loudness, album peak and gapless. Rows start both before
// and after from this, so a row that touches nothing reads as unchanged.
MediaTags tagged() {
    MediaTags t;
    t.title = "Title";
    t.artist = "Artist";
    t.album = "Album";
    t.album_artist = "Band";
    t.genre = "Rock";
    t.year = 1999;
    t.track = {3, 12};
    t.disc = {1, 2};
    t.cover = CoverPicture{"image/png", {1, 2, 3}};
    t.track_lufs = -12.5f;
    t.track_peak = 0.9f;
    return t;
}

TEST(ReadBack, TagsReadAsTheEditAsks) {
    using Kind = TagFileKind;
    const struct {
        const char* what;
        Kind kind;
        // make edits the TagEdit and the two tag sets copied from tagged(); reads is the answer
        // reads_as_edited must give.
        std::function<void(TagEdit&, MediaTags& before, MediaTags& after)> make;
        bool reads;
    } rows[] = {
        {"nothing edited, nothing changed", Kind::Id3, [](TagEdit&, MediaTags&, MediaTags&) {}, true},
        {"a field left alone changed", Kind::Flac, [](TagEdit&, MediaTags&, MediaTags& a) { a.album = "Other"; },
         false},
        {"a field left alone gone", Kind::Ogg, [](TagEdit&, MediaTags&, MediaTags& a) { a.genre.reset(); }, false},
        {"the cover's bytes changed", Kind::Mp4, [](TagEdit&, MediaTags&, MediaTags& a) { a.cover->data.push_back(4); },
         false},
        {"a loudness changed", Kind::Id3, [](TagEdit&, MediaTags&, MediaTags& a) { a.track_lufs = -13.f; }, false},
        {"gapless appeared", Kind::Mp4, [](TagEdit&, MediaTags&, MediaTags& a) { a.gapless = true; }, false},
        {"a title set", Kind::Id3,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             e.title = Edit<std::string>::set("New");
             a.title = "New";
         },
         true},
        {"a title set left as it was", Kind::Ogg,
         [](TagEdit& e, MediaTags&, MediaTags&) { e.title = Edit<std::string>::set("New"); }, false},
        {"a title set with spaces, read trimmed", Kind::Flac,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             // After is unequal to " New " but equal to its trimmed form, which text_reads
             // accepts.
             e.title = Edit<std::string>::set(" New ");
             a.title = "New";
         },
         true},
        {"a title set with spaces, read as written", Kind::Mp4,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             // Readers that keep spaces also pass, since after equals the value exactly as
             // written.
             e.title = Edit<std::string>::set(" New ");
             a.title = " New ";
         },
         true},
        {"a blank title set, read as nothing", Kind::Id3,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             // The value trims to nothing, so the only reading accepted is an absent title.
             e.title = Edit<std::string>::set("  ");
             a.title.reset();
         },
         true},
        {"a title cleared", Kind::Id3,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             e.title = Edit<std::string>::clear();
             a.title.reset();
         },
         true},
        {"a title cleared that still reads", Kind::Flac,
         [](TagEdit& e, MediaTags&, MediaTags&) { e.title = Edit<std::string>::clear(); }, false},
        {"an empty title set that still reads", Kind::Mp4,
         [](TagEdit& e, MediaTags&, MediaTags&) { e.title = Edit<std::string>::set(""); }, false},
        {"a genre number ID3 readers name", Kind::Id3,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             // For Id3 only, text_reads also accepts the name resolve_genre gives the trimmed
             // value; here 17 is expected to read as Rock.
             e.genre = Edit<std::string>::set("17");
             a.genre = "Rock";
         },
         true},
        {"a genre number other readers keep", Kind::Flac,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             // The same pairing fails for FLAC, which is not given genre_by_number, so the number
             // itself must read back.
             e.genre = Edit<std::string>::set("17");
             a.genre = "Rock";
         },
         false},
        {"a year set", Kind::Mp4,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             e.year = Edit<int32_t>::set(2024);
             a.year = 2024;
         },
         true},
        {"a year of three digits, which no reader takes", Kind::Ogg,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             // 123 lies outside 1000 to 9999, so year_reads accepts the year reading absent.
             e.year = Edit<int32_t>::set(123);
             a.year.reset();
         },
         true},
        {"a year set to 0, read as none", Kind::Id3,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             // 0 is below 1000, so an absent year is accepted whether or not 0 counts as setting
             // one.
             e.year = Edit<int32_t>::set(0);
             a.year.reset();
         },
         true},
        {"a year set that reads another", Kind::Id3,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             // A four-digit year that reads back as a different one fails.
             e.year = Edit<int32_t>::set(2024);
             a.year = 2023;
         },
         false},
        {"a total set, the number kept", Kind::Id3,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             // Only the total is edited; the track number 3 from tagged() must still read as 3.
             e.track_total = Edit<uint32_t>::set(20);
             a.track.total = 20;
         },
         true},
        {"a total set, the number lost", Kind::Id3,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             // The number reading 0 breaks the half left alone, so the row fails though the total
             // reads right.
             e.track_total = Edit<uint32_t>::set(20);
             a.track = {0, 20};
         },
         false},
        {"a number cleared, written as 0", Kind::Flac,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             // half_reads compares both sides through value_or(0), so a cleared number that reads
             // back as 0 counts as cleared.
             e.disc_no = Edit<uint32_t>::clear();
             a.disc.number = 0;
         },
         true},
        {"a number beyond what MP4 holds", Kind::Mp4,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             // A number read back as 65535 does not equal the 70000 asked for, so the edit is
             // refused.
             e.track_no = Edit<uint32_t>::set(70000);
             a.track.number = 65535;
         },
         false},
        {"a cover set", Kind::Flac,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             e.cover = Edit<CoverPicture>::set({"image/jpeg", {9, 9}});
             a.cover = CoverPicture{"image/jpeg", {9, 9}};
         },
         true},
        {"a cover set that reads the old one", Kind::Id3,
         [](TagEdit& e, MediaTags&, MediaTags&) {
             // Covers are compared by their bytes; after keeps tagged()'s {1, 2, 3}, which differs
             // from {9, 9}.
             e.cover = Edit<CoverPicture>::set({"image/jpeg", {9, 9}});
         },
         false},
        {"a cover cleared", Kind::Ogg,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             e.cover = Edit<CoverPicture>::clear();
             a.cover.reset();
         },
         true},
        // MP4 readers show the album artist where a file holds no artist.
        {"MP4: an album artist set, the artist following it", Kind::Mp4,
         [](TagEdit& e, MediaTags& b, MediaTags& a) {
             // before's artist equals its album artist, so artist_reads accepts the artist
             // following the new album artist.
             b.artist = "Band";
             e.album_artist = Edit<std::string>::set("New Band");
             a.artist = a.album_artist = "New Band";
         },
         true},
        {"MP4: an album artist set, the artist kept", Kind::Mp4,
         [](TagEdit& e, MediaTags& b, MediaTags& a) {
             // The artist reads back unchanged, so text_reads passes it without the MP4 rule.
             b.artist = a.artist = "Band";
             e.album_artist = Edit<std::string>::set("New Band");
             a.album_artist = "New Band";
         },
         true},
        {"MP4: an artist cleared, read as the album artist", Kind::Mp4,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             // A cleared MP4 artist may read as the album artist Band, because after's artist
             // equals after's album artist.
             e.artist = Edit<std::string>::clear();
             a.artist = "Band";
         },
         true},
        {"MP4: an artist of its own changed", Kind::Mp4,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             // before's artist Artist differs from its album artist Band, so it was an artist of
             // its own and may not follow the album artist.
             e.album_artist = Edit<std::string>::set("New Band");
             a.artist = a.album_artist = "New Band";
         },
         false},
        {"ID3: an artist cleared that reads as the album artist", Kind::Id3,
         [](TagEdit& e, MediaTags&, MediaTags& a) {
             // The album-artist rule holds for MP4 only, so for ID3 a cleared artist must read
             // absent.
             e.artist = Edit<std::string>::clear();
             a.artist = "Band";
         },
         false},
    };
    for (const auto& row : rows) {
        TagEdit edit;
        MediaTags before = tagged();
        MediaTags after = tagged();
        // Fresh copies of tagged() for each row keep one row's changes out of the next.
        row.make(edit, before, after);
        EXPECT_EQ(tagwrite::reads_as_edited(row.kind, before, after, edit), row.reads) << row.what;
    }
}

// Tags this writer takes another way than readers: frames ID3v2.3 marks
// encrypted or grouped, which readers pass over and the writer carries, and
// a later tag of version 0, which readers read and the writer does not take
// for a tag. The edit is refused, or reads back as asked.
TEST(ReadBack, TagsTheWriterTakesApartAreRefusedOrWrittenRight) {
    // Each row puts an ID3 tag in front of this plain MP3's bytes.
    const Bytes mp3 = test::read_testdata("tagwrite/plain.mp3");
    const Bytes title = frame23("TIT2", latin1("T"));
    const struct {
        const char* what;
        Bytes file;
        std::function<void(TagEdit&, MediaTags&)> edit;
    } rows[] = {
        {"an encrypted track number, its total cleared",
         cat({tag(3, 0, cat({title, frame23("TRCK", cat({Bytes{0x03}, bytes("5/12"sv)}), 0x0040)})), mp3}),
         [](TagEdit& e, MediaTags& t) {
             // The row name calls flag 0x0040 encrypted; readers skip that TRCK frame, so want
             // starts with no track and the result must read back with none.
             e.track_total = Edit<uint32_t>::clear();
             t.track.total.reset();
         }},
        {"a grouped track number, its total cleared",
         cat({tag(3, 0, cat({title, frame23("TRCK", cat({Bytes{0x03}, bytes("5/12"sv)}), 0x0020)})), mp3}),
         [](TagEdit& e, MediaTags& t) {
             // Flag 0x0020 is the one the row name calls grouped; want is built the same way as in
             // the row above.
             e.track_total = Edit<uint32_t>::clear();
             t.track.total.reset();
         }},
        {"a grouped title, another field set",
         cat({tag(3, 0,
                  cat({frame23("TIT2", cat({Bytes{0x41}, utf8("Hidden")}), 0x0020), frame23("TPE1", latin1("P"))})),
              mp3}),
         [](TagEdit& e, MediaTags& t) {
             // want keeps the title as readers took it from the original, with the grouped frame
             // passed over, and gains the album New.
             e.album = Edit<std::string>::set("New");
             t.album = "New";
         }},
        {"a later tag of version 0, its album cleared",
         cat({tag(4, 0, frame24("TIT2", utf8("T"))), tag(0, 0, frame23("TALB", latin1("Alb"))), mp3}),
         [](TagEdit& e, MediaTags& t) {
             // Readers take the album Alb from the version-0 tag, and the writer does not count
             // that tag as one, so a copy in which Alb still reads must be refused rather than
             // written.
             e.album = Edit<std::string>::clear();
             t.album.reset();
         }},
    };
    for (const auto& row : rows) {
        TagEdit edit;
        // want is the original as readers take it, then changed by hand the way the edit asks.
        MediaTags want = read_back(row.file);
        row.edit(edit, want);
        // An expected length of 0 makes length_agrees pass, so the tracks, packets and tags decide
        // the outcome.
        const auto edited = tagwrite::edit_and_read_back(TagFileKind::Id3, "a.mp3", row.file, edit, 0);
        // Either outcome passes, but a written copy must match want field for field, and a refusal
        // must be the tags refusal, not the read-back or length one.
        if (edited) {
            EXPECT_EQ(read_back(*edited), want) << row.what;
        } else {
            EXPECT_EQ(edited.error(), tags_refused) << row.what;
        }
    }
}

// A FLAC file whose comments hold no value behind an ID3 tag of more frames
// than the comments' reader reads: the save is not refused, the edit reads
// back, and the last frame's value reaches the comments.
TEST(ReadBack, AFlacBehindATagOfManyFramesReadsBackEdited) {
    using test::id3::ManyFrames;
    // A FLAC stream with an ID3 tag of 40000 frames put in front of it.
    const Bytes flac = test::read_testdata("flac/noseek.flac");
    const struct {
        ManyFrames kind;
        std::string_view last_comment;
    } rows[] = {
        {ManyFrames::Texts, "TUV3=value 39999"},
        {ManyFrames::Lyrics, "lyrics-eng-39999=words 39999"},
        {ManyFrames::UserTexts, "KEY39999=text 39999"},
    };
    for (const auto& row : rows) {
        TagEdit edit;
        edit.album = Edit<std::string>::set("New");
        // The frames are numbered 0 to 39999, so each row's last_comment is the text the final
        // frame becomes as a comment.
        const Bytes file = cat({tag(3, 0, test::id3::many_frames(row.kind, 40'000)), flac});
        const auto edited = tagwrite::edit_and_read_back(TagFileKind::Flac, "a.flac", file, edit, 0);
        ASSERT_TRUE(edited) << row.last_comment << ": " << edited.error();
        EXPECT_EQ(read_back(*edited).album, "New") << row.last_comment;
        // Finding the last frame's comment anywhere in the written bytes shows the frames were
        // carried into the comments through to the end.
        EXPECT_FALSE(std::ranges::search(*edited, row.last_comment).empty()) << row.last_comment;
    }
}

}  // namespace
}  // namespace slx
