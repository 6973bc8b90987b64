/*
 * Tests the ID3 tag writer end to end. Each case builds a file from tag, frame and trailer bytes
 * with the test builders, runs it through write_tags with a TagEdit, and checks one of three
 * things: the bytes written, the frames parsed back from the new ID3v2.4 tag, or what the
 * program's reader reads back. The helpers frames_of, ids and write_id3 sit between the writer and
 * the checks, and frames_of expects the output to start with a version 4 tag. Several tests write
 * a second time with an empty TagEdit to show that a written file reads the same after another
 * pass. Table rows carry a name that is streamed into each failure message.
 */
#include "tagwrite/id3_impl.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "demux/demuxer.hpp"
#include "tagwrite/id3_test_impl.hpp"
#include "testing/core_support.hpp"
#include "testing/id3_builder.hpp"

namespace slx {
namespace {

using namespace std::literals;
using test::be;
using test::bytes;
using test::cat;
using Bytes = std::vector<uint8_t>;
using test::leading_tags;
using test::read_back;
using test::id3::frame22;
using test::id3::frame23;
using test::id3::frame24;
using test::id3::latin1;
using test::id3::picture;
using test::id3::synchsafe;
using test::id3::tag;
using test::id3::user_text;
using test::id3::utf8;

// Twelve bytes put after the tags in most tests as the audio; many checks expect them to come out
// of the writer unchanged at the end of the output.
const Bytes audio = {0xFF, 0xFB, 0x90, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};

// The frames of a written file's ID3v2.4 tag, as (id, flags, body).
id3::FrameList frames_of(const Bytes& file) {
    id3::FrameList frames;
    // Ten bytes is the length of the tag header; a shorter file records a failure and yields no
    // frames rather than reading past its end.
    if (file.size() < 10) {
        ADD_FAILURE() << "no tag";
        return frames;
    }
    // The first five bytes must read ID3 with major version 4 and revision 0, so a writer output
    // of any other version fails here; the flags byte at offset 5 is not checked.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 5), bytes("ID3\4\0"sv));
    // Bytes 6 to 9 hold the tag size as a synchsafe integer, counting only the bytes after the
    // 10-byte header.
    const uint32_t size = id3::synchsafe(std::span(file).subspan(6, 4));
    // Frames are parsed as version 4 with no tag flags; a parse failure is recorded, but whatever
    // frames were read are still returned.
    EXPECT_TRUE(id3::read_frames(std::span(file).subspan(10, size), 4, 0, frames));
    return frames;
}

// Frame ids in order, so a test can check the layout of a whole tag in one expectation.
std::vector<std::string> ids(const id3::FrameList& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(f.id);
    return out;
}

// The name matters to the writer: AudioKnownOnlyByItsTagKeepsAnEmptyOne gets different output for
// .mp2 and .MP3. On an error the message is added to the failure and an empty vector comes back,
// so later checks fail instead of crashing.
Bytes write_id3(const Bytes& file, const TagEdit& edit, std::string_view name = "a.mp3") {
    auto out = tagwrite::write_tags(TagFileKind::Id3, name, file, edit);
    EXPECT_TRUE(out) << (out ? "" : tagwrite::error_text(out.error()));
    return out ? *out : Bytes{};
}

// Demuxes a file held in memory and collects the payload of each packet, to compare the audio of
// two files regardless of their tags; a file that cannot be opened gives an empty list.
std::vector<Bytes> packet_data(const Bytes& file) {
    std::vector<Bytes> out;
    auto demuxer = Demuxer::open_memory(std::make_shared<const Bytes>(file), true);
    if (!demuxer) return out;
    // Reading stops at the first error or at the first empty result.
    for (auto packet = demuxer->read_packet(); packet && *packet; packet = demuxer->read_packet())
        out.push_back((*packet)->data);
    return out;
}

TEST(Id3, TitleIntoBareMp3) {
    TagEdit edit;
    edit.title = Edit<std::string>::set("Hi");
    // A file with no tag gets a fresh ID3v2.4 tag holding only the UTF-8 title frame, placed in
    // front of the unchanged audio.
    EXPECT_EQ(write_id3(audio, edit), cat({tag(4, 0, frame24("TIT2", utf8("Hi"))), audio}));
}

TEST(Id3, ClearingTheLastFramesRemovesTheTag) {
    TagEdit edit;
    edit.title = Edit<std::string>::set("");
    // An ID3v2.3 tag whose only frame is the title disappears altogether when the title is set to
    // the empty string, leaving the bare audio.
    EXPECT_EQ(write_id3(cat({tag(3, 0, frame23("TIT2", latin1("Old"))), audio}), edit), audio);
}

TEST(Id3, AnEmptyTagStaysInFrontOfWhatIsNotAudio) {
    // Each row is what follows the old tag, and none of it is audio: 512 zero bytes, a header of
    // ID3 with version bytes FF FF, or a second tag in front of the audio.
    const struct {
        const char* what;
        Bytes after_tag;
    } rows[] = {
        {"zero bytes", cat({Bytes(512, 0), audio})},
        {"a broken tag header", cat({bytes("ID3\xFF\xFF\0\0\0\0\0"sv), audio})},
        {"a second tag", cat({tag(3, 0, frame23("TPE1", latin1("A"))), audio})},
    };
    TagEdit edit;
    edit.title = Edit<std::string>::clear();
    for (const auto& row : rows) {
        // Clearing the only frame still leaves a ten-byte v2.4 tag with no frames in front of
        // these bytes, instead of removing the tag as it would before plain audio.
        const Bytes out = write_id3(cat({tag(3, 0, frame23("TIT2", latin1("Old"))), row.after_tag}), edit);
        EXPECT_EQ(out, cat({tag(4, 0, {}), row.after_tag})) << row.what;
        // The result can be edited again, to the same bytes.
        EXPECT_EQ(write_id3(out, edit), out) << row.what;
    }
}

TEST(Id3, Version3DatesAndFlags) {
    const Bytes old = tag(3, 0,
                          cat({frame23("TYER", latin1("1999")), frame23("TDAT", latin1("1205")),
                               frame23("TIME", latin1("1330")), frame23("TORY", latin1("1990")),
                               frame23("TPE1", latin1("A"), 0x2000), frame23("TSIZ", latin1("9")), Bytes(2000, 0)}));
    TagEdit edit;
    edit.title = Edit<std::string>::set("T");
    const Bytes out = write_id3(cat({old, audio}), edit);
    const auto frames = frames_of(out);
    // TYER, TDAT and TIME fold into one TDRC and TORY becomes TDOR, each taking the place of the
    // first frame it replaces. TSIZ and the 2000 bytes of padding are gone, and the new title is
    // appended last.
    EXPECT_EQ(ids(frames), (std::vector<std::string>{"TPE1", "TDRC", "TDOR", "TIT2"}));
    EXPECT_EQ(frames[0].flags, 0x1000);  // read only moves to its new place
    // TDAT holds day then month and TIME holds hours then minutes, so 1205 and 1330 with 1999 give
    // 1999-05-12T13:30.
    EXPECT_EQ(id3::frame_text(frames, "TDRC"), "1999-05-12T13:30");
    EXPECT_EQ(id3::frame_text(frames, "TDOR"), "1990");
    // Worked size: a 10-byte header, 4 frame headers of 10 bytes, bodies of 2 (A), 17 (the date),
    // 5 (1990) and 2 (T), then 12 audio bytes: 10 + 40 + 26 + 12 = 88, so no padding is written.
    EXPECT_EQ(out.size(), 10 + frames.size() * 10 + 2 + 17 + 5 + 2 + audio.size());
}

TEST(Id3, AYearEditTakesTheReleaseDateAlong) {
    // Readers take the first of TDRC, TYER and TDRL: the release date would
    // hide the year set.
    const Bytes old = tag(4, 0, cat({frame24("TDRL", utf8("2001")), frame24("TIT2", utf8("T"))}));
    const struct {
        Edit<int32_t> year;
        std::vector<std::string> ids;
    } rows[] = {
        {Edit<int32_t>::set(1999), {"TIT2", "TDRC"}},
        {Edit<int32_t>::clear(), {"TIT2"}},
        {Edit<int32_t>::set(0), {"TIT2"}},
        {Edit<int32_t>{}, {"TDRL", "TIT2"}},
    };
    // Setting a year drops TDRL and appends TDRC after TIT2. Clearing it, or setting 0, drops TDRL
    // with no TDRC in its place. An untouched year leaves both frames as they were.
    for (const auto& row : rows) {
        TagEdit edit;
        edit.year = row.year;
        const auto frames = frames_of(write_id3(cat({old, audio}), edit));
        EXPECT_EQ(ids(frames), row.ids);
        // Only a positive set year writes a TDRC, so only that row is checked for its text.
        if (row.year.is_set() && row.year.value > 0) {
            EXPECT_EQ(id3::frame_text(frames, "TDRC"), "1999");
        }
    }
}

TEST(Id3, YearMigrationNeedsValidDates) {
    const struct {
        const char *year, *date, *time, *want;
    } rows[] = {
        {"1999", "1205", "1330", "1999-05-12T13:30"},
        {"1999", "1205", "2460", "1999-05-12"},
        {"1999", "3213", "1330", "1999"},
        {"1999", "120", "1330", "1999"},
        {"99", "1205", "1330", "99"},
        {"1999", "", "1330", "1999"},
    };
    // Rows traced: hour 24 in 2460 keeps only the date; day 32 in 3213 and the three-digit 120
    // keep only the year; the two-digit year 99 is carried as it stands; an empty TDAT also leaves
    // just the year.
    for (const auto& row : rows) {
        id3::FrameList frames{id3::text_frame("TYER", row.year), id3::text_frame("TDAT", row.date),
                              id3::text_frame("TIME", row.time)};
        id3::migrate_dates(frames);
        // In every row the three frames collapse into a single TDRC.
        EXPECT_EQ(ids(frames), std::vector<std::string>{"TDRC"});
        EXPECT_EQ(id3::frame_text(frames, "TDRC"), row.want) << row.year << row.date << row.time;
    }
}

TEST(Id3, Version3CompressedEncryptedAndGroupedFramesSurvive) {
    // A version 3 compressed frame starts with its 4-byte big-endian decompressed size, here 20,
    // ahead of the compressed bytes.
    const Bytes compressed = cat({be(20, 4), bytes("zlibdata"sv)});
    const Bytes old =
        tag(3, 0,
            cat({frame23("TCOM", compressed, 0x0080), frame23("TEXT", cat({Bytes{7}, latin1("G")}), 0x0020),
                 frame23("PRIV", cat({be(99, 4), Bytes{5, 9}, bytes("x"sv)}), 0x80E0),
                 frame23("TOPE", Bytes{1, 2}, 0x0080)}));
    // The input flags are ID3v2.3 ones: 0x0080 compression and 0x0020 grouping, and on PRIV also
    // 0x8000 tag alter preservation and 0x0040 encryption. TOPE claims compression but has only 2
    // bytes, too few for its size, and is absent from the written tag.
    const auto frames = frames_of(write_id3(cat({old, audio}), TagEdit{}));
    ASSERT_EQ(ids(frames), (std::vector<std::string>{"TCOM", "TEXT", "PRIV"}));
    // In version 4, compression becomes 0x0008 together with the data length indicator 0x0001, and
    // the size moves into a synchsafe integer.
    EXPECT_EQ(frames[0].flags, 0x0009);
    EXPECT_EQ(frames[0].data, cat({synchsafe(20), bytes("zlibdata"sv)}));
    // Grouping moves from 0x0020 to 0x0040, and the group byte 7 stays first in the body.
    EXPECT_EQ(frames[1].flags, 0x0040);
    EXPECT_EQ(frames[1].data, cat({Bytes{7}, latin1("G")}));
    EXPECT_EQ(frames[2].flags,
              0x404D);  // tag alter preservation; group, compression, encryption, length
    // Version 3 orders the extra bytes as size, then encryption method 5, then group 9. Version 4
    // wants group, method and then the length, so they are reordered to 9, 5 and the synchsafe 99.
    EXPECT_EQ(frames[2].data, cat({Bytes{9, 5}, synchsafe(99), bytes("x"sv)}));
}

TEST(Id3, Version2FramesByTheTable) {
    const Bytes png = {0x89, 'P', 'N', 'G'};
    const Bytes old =
        tag(2, 0,
            cat({frame22("TT2", latin1("T")), frame22("TP1", latin1("A")),
                 frame22("PIC", cat({Bytes{0}, bytes("PNG"sv), Bytes{3, 0}, png})), frame22("PIC", Bytes{0, 'J', 'P'}),
                 frame22("TOR", latin1("1985")), frame22("UFI", bytes("o\0id"sv)), frame22("POP", bytes("e\0\x80"sv)),
                 frame22("CNT", Bytes{0, 0, 0, 9}), frame22("XXX", bytes("gone"sv)), frame22("EQU", bytes("gone"sv)),
                 frame22("TYE", latin1("1984"))}));
    // Three-letter ids are mapped to their four-letter names in place, with TYE becoming TDRC and
    // TOR becoming TDOR. XXX and EQU are not carried, and neither is the second PIC, which is cut
    // off inside its image format.
    const auto frames = frames_of(write_id3(cat({old, audio}), TagEdit{}));
    EXPECT_EQ(ids(frames), (std::vector<std::string>{"TIT2", "TPE1", "APIC", "TDOR", "UFID", "POPM", "PCNT", "TDRC"}));
    // The three-letter image format PNG becomes the MIME type image/png with its terminator; the
    // encoding 0, the picture type 3 and the empty description are kept around it.
    EXPECT_EQ(frames[2].data, cat({Bytes{0}, bytes("image/png"sv), Bytes{0, 3, 0}, png}));
    EXPECT_EQ(id3::frame_text(frames, "TDRC"), "1984");
}

TEST(Id3, Version4UnsynchronisedTag) {
    // Both the tag flag 0x80 and the frame flag 0x0002 mark unsynchronisation, so each FF carries
    // an inserted 00 after it in storage.
    const Bytes body = frame24("PRIV", Bytes{'o', 0, 0xFF, 0x00, 0xE0, 0xFF, 0x00}, 0x0002);
    const auto frames = frames_of(write_id3(cat({tag(4, 0x80, body), audio}), TagEdit{}));
    ASSERT_EQ(frames.size(), 1u);
    // The written frame is stored plain, with its flags cleared and both inserted zeros removed: 7
    // stored bytes become 5.
    EXPECT_EQ(frames[0].flags, 0);
    EXPECT_EQ(frames[0].data, (Bytes{'o', 0, 0xFF, 0xE0, 0xFF}));
}

TEST(Id3, Version3UnsynchronisedTagEndingInFF) {
    // The frame's 4 bytes 'o' 00 FF FF, unsynchronised in the stored tag.
    const Bytes body = cat({bytes("PRIV"sv), be(4, 4), Bytes{0, 0, 'o', 0, 0xFF, 0x00, 0xFF, 0x00, 0xFF}});
    const auto frames = frames_of(write_id3(cat({tag(3, 0x80, body), audio}), TagEdit{}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data, (Bytes{'o', 0, 0xFF, 0xFF}));
}

TEST(Id3, TrackPairs) {
    const struct {
        const char* old;
        Edit<uint32_t> number, total;
        std::optional<std::string> want;
    } rows[] = {
        {"3/12", Edit<uint32_t>::set(4), {}, "4/12"},
        {"3/12", {}, Edit<uint32_t>::clear(), "3"},
        {"3/12", Edit<uint32_t>::clear(), {}, "0/12"},
        {"3/12", Edit<uint32_t>::clear(), Edit<uint32_t>::clear(), std::nullopt},
        {"3/12", {}, {}, "3/12"},
        {"", Edit<uint32_t>::set(7), {}, "7"},
        {"x", {}, Edit<uint32_t>::set(9), "0/9"},
    };
    // Rows traced: number 4 over 3/12 keeps the total, giving 4/12. A cleared total leaves 3. A
    // cleared number keeps the total with 0 in its place, giving 0/12. Clearing both removes the
    // only frame and with it the tag. Setting 7 on a tagless file gives 7. The unreadable x with
    // total 9 gives 0/9.
    for (const auto& row : rows) {
        TagEdit edit;
        edit.track_no = row.number;
        edit.track_total = row.total;
        // An empty old text means the input has no tag at all.
        const Bytes old = *row.old ? tag(4, 0, frame24("TRCK", latin1(row.old))) : Bytes{};
        const Bytes out = write_id3(cat({old, audio}), edit);
        if (!row.want) {
            EXPECT_EQ(out, audio);
            continue;
        }
        EXPECT_EQ(id3::frame_text(frames_of(out), "TRCK"), row.want) << row.old;
    }
}

TEST(Id3, FrameTextEncodings) {
    const struct {
        Bytes body;
        std::optional<std::string> text;
    } rows[] = {
        {cat({Bytes{0}, bytes("caf\xE9\0rest"sv)}), "caf\u00e9"},
        {cat({Bytes{1, 0xFF, 0xFE}, bytes("h\0i\0\0\0x\0"sv)}), "hi"},
        {cat({Bytes{1, 0xFE, 0xFF}, bytes("\0h\0i"sv)}), "hi"},
        {cat({Bytes{1}, bytes("h\0i\0"sv)}), "hi"},
        {cat({Bytes{2}, Bytes{0xD8, 0x3D, 0xDE, 0x00}}), "\U0001F600"},
        {cat({Bytes{2}, Bytes{0xD8, 0x3D, 0x00, 0x41}}), "\uFFFDA"},
        {cat({Bytes{2}, Bytes{0xDE, 0x00, 0x00}}), "\uFFFD"},
        {cat({Bytes{3}, bytes("  ok\xFF "sv)}), "ok\uFFFD"},
        {Bytes{3, ' '}, std::nullopt},
        {Bytes{}, std::nullopt},
    };
    // Encoding 0 is Latin-1 and stops at the first NUL. Encoding 1 is UTF-16 with a byte order
    // mark, read little-endian when the mark is missing, and stops at a double NUL. Encoding 2 is
    // UTF-16 big-endian, where an unpaired surrogate gives U+FFFD and DE 00 00 gives a single one.
    // Encoding 3 is UTF-8, with blanks trimmed and an invalid byte replaced. A text that is blank,
    // or a body with no bytes, gives no text.
    for (const auto& row : rows) EXPECT_EQ(id3::frame_text({{"TIT2", 0, row.body}}, "TIT2"), row.text);
}

TEST(Id3, SettingACoverKeepsOtherPictureTypes) {
    const Bytes back = cat({Bytes{0}, bytes("image/png"sv), Bytes{0, 4, 0}, bytes("B"sv)});
    const Bytes front = cat({Bytes{0}, bytes("image/png"sv), Bytes{0, 3, 0}, bytes("F"sv)});
    const Bytes other = cat({Bytes{0}, bytes("image/png"sv), Bytes{0, 0, 0}, bytes("O"sv)});
    const Bytes grouped_back = cat({Bytes{7, 0}, bytes("image/png"sv), Bytes{0, 4, 0}, bytes("G"sv)});
    const Bytes broken = Bytes{0, 'i'};
    const Bytes old = tag(4, 0,
                          cat({frame24("APIC", back), frame24("APIC", front), frame24("APIC", other),
                               frame24("APIC", grouped_back, 0x0040), frame24("APIC", broken)}));
    TagEdit edit;
    edit.cover = Edit<CoverPicture>::set({"image/jpeg", {0xFF, 0xD8}});
    // Setting a cover removes the front cover (type 3), the picture of type 0 and the body too
    // short to be a picture, and appends the new front cover last; the back cover and the grouped
    // back cover stay in place.
    auto frames = frames_of(write_id3(cat({old, audio}), edit));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].data, back);
    EXPECT_EQ(frames[1].data, grouped_back);
    // The new APIC holds encoding 0, the MIME type and its terminator, type 3, an empty
    // description and the image bytes.
    EXPECT_EQ(frames[2].data, cat({Bytes{0}, bytes("image/jpeg"sv), Bytes{0, 3, 0, 0xFF, 0xD8}}));

    edit.cover = Edit<CoverPicture>::clear();
    // Clearing the cover removes every picture, back covers included, and with no frames left the
    // whole tag goes.
    EXPECT_EQ(write_id3(cat({old, audio}), edit), audio);
}

// A 128-byte ID3v1 trailer: TAG, then 90 bytes of x across title, artist and album, then year 1998
// and a 28-byte comment. After that come track_byte at offset 125 and 7 at offset 126, and resize
// fills offset 127, the genre byte, with 0x11.
Bytes trailer(const std::string& comment28, uint8_t track_byte) {
    Bytes t = cat({bytes("TAG"sv), Bytes(90, 'x'), bytes("1998"sv), bytes(comment28), Bytes{track_byte, 7}});
    t.resize(128, 0x11);
    return t;
}

TEST(Id3, Version1Trailer) {
    TagEdit edit;
    edit.title = Edit<std::string>::set("Caf\u00e9 \u4e2d");
    edit.artist = Edit<std::string>::clear();
    edit.year = Edit<int32_t>::set(999);
    edit.track_no = Edit<uint32_t>::set(300);
    edit.genre = Edit<std::string>::set("Jazz");
    // Byte 125 of this trailer is 5, not 0, so its comment runs the full 30 bytes and there is no
    // track slot; track 300 is therefore not written.
    const Bytes out = write_id3(cat({audio, trailer(std::string(28, 'c'), 5)}), edit);
    const std::span t = std::span(out).last(128);
    // The title is converted to Latin-1: é stays as 0xE9, the CJK character has no Latin-1 form
    // and becomes ?, and the rest of the 30 bytes is zeroed.
    EXPECT_EQ(Bytes(t.begin() + 3, t.begin() + 33), cat({bytes("Caf\xE9 ?"sv), Bytes(24, 0)}));
    // A cleared artist is 30 zeros; the album, which is not edited, keeps its x bytes.
    EXPECT_EQ(Bytes(t.begin() + 33, t.begin() + 63), Bytes(30, 0));
    EXPECT_EQ(Bytes(t.begin() + 63, t.begin() + 93), Bytes(30, 'x'));
    // Year 999 is written as four digits with a leading zero.
    EXPECT_EQ(Bytes(t.begin() + 93, t.begin() + 97), bytes("0999"sv));
    EXPECT_EQ(t[125], 5);  // a 30-byte comment is left alone
    EXPECT_EQ(t[126], 7);
    // After the Jazz edit the genre byte reads 0xFF in place of the 0x11 that resize put there.
    EXPECT_EQ(t[127], 0xFF);

    // A second pass on a fresh trailer: setting track 9 turns byte 125 into the zero marker and
    // writes the track at 126. Year 0 blanks the four year bytes at offsets 93 to 96, which are
    // end - 35 to end - 31.
    edit = {};
    edit.track_no = Edit<uint32_t>::set(9);
    edit.year = Edit<int32_t>::set(0);
    const Bytes set = write_id3(cat({audio, trailer(std::string(28, 'c'), 5)}), edit);
    EXPECT_EQ(set[set.size() - 3], 0);
    EXPECT_EQ(set[set.size() - 2], 9);
    EXPECT_EQ(Bytes(set.end() - 35, set.end() - 31), Bytes(4, 0));
}

TEST(Id3, OnlyTheInputsTrailerIsUpdated) {
    // A file that is all tag: the new tag's own last bytes may read "TAG".
    TagEdit edit;
    // 200 a's, TAG and 125 b's make a 328-byte title, so the last 128 bytes of the written tag,
    // which are also the last of the file, begin with TAG.
    edit.title = Edit<std::string>::set(std::string(200, 'a') + "TAG" + std::string(125, 'b'));
    // With an empty input there is no audio and no trailer, so the end of the writer's own tag
    // must not be taken for a trailer to update.
    const Bytes out = write_id3(Bytes{}, edit);
    EXPECT_EQ(Bytes(out.end() - 128, out.end()), cat({bytes("TAG"sv), Bytes(125, 'b')}));

    const Bytes old_tag = tag(4, 0, frame24("TIT2", utf8(std::string(200, 'z'))));
    // Starting from a file that is only an older tag gives the same bytes: the old tag is replaced
    // whole, and none of it is read as a trailer.
    EXPECT_EQ(write_id3(old_tag, edit), out);
}

TEST(Id3, RefusalsAndDamage) {
    // Shorthands for the two kinds of error, so each row reads as its expected message.
    const auto cannot = [](std::string_view m) { return TagWriteError::cannot_edit(m); };
    const auto damaged = [](std::string_view m) { return TagWriteError::damaged(m); };
    // Rows traced: major version 5; a size byte with its top bit set, which is not synchsafe; a
    // size of 20 over 19 bytes; a footer flag followed by only 8 footer bytes; extended headers
    // cut off or claiming 100 bytes; a lower-case id; a frame of size 2 with one byte left; sizes
    // of 0xFFFFFFFF and 7F7F7F7F that run past the tag; and a tag in front of Ogg, MP4 or FLAC
    // data.
    const struct {
        Bytes file;
        TagWriteError error;
    } rows[] = {
        {cat({bytes("ID3\5\0\0"sv), synchsafe(0)}), cannot("an ID3 tag of a version this writer does not know")},
        {cat({bytes("ID3\4\0\0"sv), Bytes{0, 0, 0x80, 0}}),
         cannot("an ID3 tag of a version this writer does not know")},
        {cat({bytes("ID3\4\0\0"sv), synchsafe(20), Bytes(19, 0)}), damaged("the ID3 tag is cut short")},
        {cat({tag(4, 0x10, {}), bytes("3DI\4\0\x10\0\0"sv)}), damaged("the ID3 tag is cut short")},
        {tag(3, 0x40, Bytes{0, 0}), damaged("the extended header is cut short")},
        {tag(3, 0x40, cat({be(100, 4), frame23("TIT2", latin1("x"))})), damaged("the extended header is cut short")},
        {tag(4, 0x40, cat({synchsafe(100), frame24("TIT2", latin1("x"))})),
         damaged("the extended header is cut short")},
        {tag(4, 0, cat({bytes("TiT2"sv), synchsafe(1), Bytes{0, 0, 0}})),
         damaged("a frame has a name that is not one")},
        {tag(4, 0, cat({bytes("TIT2"sv), synchsafe(2), Bytes{0, 0, 0}})), damaged("a frame is cut short")},
        {tag(3, 0, cat({bytes("TIT2"sv), be(0xFFFFFFFF, 4), Bytes{0, 0, 0}})), damaged("a frame is cut short")},
        {tag(4, 0, cat({bytes("TIT2"sv), Bytes{0x7F, 0x7F, 0x7F, 0x7F}, Bytes{0, 0}})),
         damaged("a frame is cut short")},
        {cat({tag(4, 0, frame24("TIT2", latin1("x"))), bytes("OggS\0\2"sv)}),
         cannot("the file has an ID3 tag in front of another kind of stream")},
        {cat({tag(4, 0, frame24("TIT2", latin1("x"))), be(24, 4), bytes("ftypM4A "sv)}),
         cannot("the file has an ID3 tag in front of another kind of stream")},
        {cat({tag(4, 0, {}), bytes("fLaC"sv)}), cannot("the file has an ID3 tag in front of another kind of stream")},
    };
    // Each row is written with an empty edit, so every error comes from reading the input rather
    // than from any change.
    for (const auto& row : rows) {
        const auto out = tagwrite::write_tags(TagFileKind::Id3, "a.mp3", row.file, TagEdit{});
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), row.error) << row.error.message;
    }
}

TEST(Id3, FrameSizeTopBitsAreIgnoredInVersion4) {
    // In version 4 the frame size is synchsafe and the top bit of each byte is dropped: 80 80 80
    // 82 reads as 2, which covers the encoding byte and x.
    const Bytes old = tag(4, 0, cat({bytes("TIT2"sv), Bytes{0x80, 0x80, 0x80, 0x82}, Bytes{0, 0}, latin1("x")}));
    EXPECT_EQ(id3::frame_text(frames_of(write_id3(cat({old, audio}), TagEdit{})), "TIT2"), "x");
}

TEST(Id3, FooterIsDroppedWithTheOldTag) {
    const Bytes body = frame24("TIT2", utf8("x"));
    const Bytes old = cat({tag(4, 0x10, body), bytes("3DI\4\0\x10"sv), synchsafe(static_cast<uint32_t>(body.size()))});
    // The footer flag 0x10 and the 10-byte footer (3DI, version, flags, size) both vanish: the new
    // tag has flags 0 and no footer.
    EXPECT_EQ(write_id3(cat({old, audio}), TagEdit{}), cat({tag(4, 0, body), audio}));
}

TEST(Id3, AnEditLeavesTheYearThatWasRead) {
    const Bytes mp3 = test::read_testdata("tagwrite/plain.mp3");
    // Per the rows, the reader takes the year from the first frame that gives one, whether TYER,
    // TDRC or TDRL; a frame that gives none, such as unknown or 99, is passed over.
    const struct {
        const char* what;
        Bytes tag;
        std::optional<int32_t> year;  // as read before and after an edit of the title
    } rows[] = {
        {"TYER, then TDRL",
         tag(3, 0,
             cat({frame23("TIT2", latin1("T")), frame23("TYER", latin1("1999")), frame23("TDAT", latin1("1205")),
                  frame23("TDRL", latin1("2001"))})),
         1999},
        {"TYER, then TDRC",
         tag(4, 0, cat({frame24("TIT2", utf8("T")), frame24("TYER", utf8("1999")), frame24("TDRC", utf8("2005"))})),
         1999},
        {"TDRC without a year, then TYER",
         tag(4, 0, cat({frame24("TDRC", utf8("unknown")), frame24("TYER", utf8("1999"))})), 1999},
        {"TDRC, then TYER", tag(4, 0, cat({frame24("TDRC", utf8("2005")), frame24("TYER", utf8("1999"))})), 2005},
        {"TDRL, then TYER", tag(4, 0, cat({frame24("TDRL", utf8("2001")), frame24("TYER", utf8("1999"))})), 2001},
        {"TYER without a year, then TDRL",
         tag(3, 0, cat({frame23("TYER", latin1("99")), frame23("TDRL", latin1("2001"))})), 2001},
        {"ID3v2.2 TYE", tag(2, 0, cat({frame22("TYE", latin1("1984")), frame22("TT2", latin1("T"))})), 1984},
    };
    // For every row, the year read before is read again after retitling, and no TYER is left in
    // the written v2.4 tag; setting 2024 and clearing the year are then each checked from the
    // original file.
    for (const auto& row : rows) {
        const Bytes file = cat({row.tag, mp3});
        EXPECT_EQ(read_back(file).year, row.year) << row.what;
        TagEdit edit;
        edit.title = Edit<std::string>::set("New");
        const Bytes retitled = write_id3(file, edit);
        EXPECT_EQ(read_back(retitled).year, row.year) << row.what;
        EXPECT_EQ(read_back(retitled).title, "New") << row.what;
        EXPECT_FALSE(id3::frame_text(frames_of(retitled), "TYER")) << row.what;

        edit = {};
        edit.year = Edit<int32_t>::set(2024);
        EXPECT_EQ(read_back(write_id3(file, edit)).year, 2024) << row.what;
        edit.year = Edit<int32_t>::clear();
        EXPECT_EQ(read_back(write_id3(file, edit)).year, std::nullopt) << row.what;
    }
}

TEST(Id3, AnEditReachesTheTagsAfterTheFirst) {
    const Bytes mp3 = test::read_testdata("tagwrite/plain.mp3");
    const auto picture = [](uint8_t type, std::string_view data) {
        return cat({Bytes{0}, bytes("image/png"sv), Bytes{0, type, 0}, bytes(data)});
    };
    // The reader takes from the second tag what the first leaves open.
    const Bytes two_tags = cat({tag(4, 0, cat({frame24("TPE1", utf8("First Artist")), frame24("TRCK", utf8("3"))})),
                                tag(3, 0,
                                    cat({frame23("TIT2", latin1("Second Title")), frame23("APIC", picture(3, "F")),
                                         frame23("TALB", latin1("Second Album")), frame23("TPE1", latin1("Hidden")),
                                         frame23("TRCK", latin1("3/12"))})),
                                mp3});
    // A picture of the first tag is the cover, whatever the second holds.
    const Bytes two_pictures =
        cat({tag(4, 0, frame24("APIC", picture(0, "O"))),
             tag(4, 0, cat({frame24("TIT2", utf8("T")), frame24("APIC", picture(3, "F"))})), mp3});
    // Each row makes its edit and the change it should make to what is read.
    const struct {
        const char* what;
        const Bytes& file;
        void (*edit)(TagEdit&, MediaTags&);
    } rows[] = {
        {"cover cleared", two_tags,
         [](TagEdit& e, MediaTags& t) {
             e.cover = Edit<CoverPicture>::clear();
             t.cover.reset();
         }},
        {"title cleared", two_tags,
         [](TagEdit& e, MediaTags& t) {
             e.title = Edit<std::string>::clear();
             t.title.reset();
         }},
        {"title set", two_tags,
         [](TagEdit& e, MediaTags& t) {
             e.title = Edit<std::string>::set("New");
             t.title = "New";
         }},
        {"track number set", two_tags,
         [](TagEdit& e, MediaTags& t) {
             e.track_no = Edit<uint32_t>::set(4);
             t.track.number = 4;
         }},
        {"track total cleared", two_tags,
         [](TagEdit& e, MediaTags& t) {
             e.track_total = Edit<uint32_t>::clear();
             t.track.total.reset();
         }},
        {"album artist set", two_tags,
         [](TagEdit& e, MediaTags& t) {
             e.album_artist = Edit<std::string>::set("Band");
             t.album_artist = "Band";
         }},
        {"title cleared beside two pictures", two_pictures,
         [](TagEdit& e, MediaTags& t) {
             e.title = Edit<std::string>::clear();
             t.title.reset();
         }},
    };
    // want starts as what the reader takes from both tags, and the row applies the same change to
    // it; the written file, and a second pass over it with no edit, must both read exactly that.
    for (const auto& row : rows) {
        TagEdit edit;
        MediaTags want = read_back(row.file);
        row.edit(edit, want);
        const Bytes out = write_id3(row.file, edit);
        EXPECT_EQ(read_back(out), want) << row.what;
        EXPECT_EQ(read_back(write_id3(out, TagEdit{})), want) << row.what;
    }
    // A later tag that the edit reaches is read like the first: damage in it
    // is not passed over.
    const Bytes damaged =
        cat({tag(4, 0, frame24("TIT2", utf8("A"))),
             tag(4, 0, cat({frame24("TPE1", utf8("B")), bytes("TALB"sv), synchsafe(9), Bytes{0, 0}, utf8("x")})), mp3});
    // The artist here comes from the second tag, so clearing it reaches that tag. Its TALB frame,
    // sized 9 with only 2 body bytes, then makes the write fail.
    TagEdit artist_cleared;
    artist_cleared.artist = Edit<std::string>::clear();
    EXPECT_EQ(tagwrite::write_tags(TagFileKind::Id3, "a.mp3", damaged, artist_cleared).error(),
              TagWriteError::damaged("a frame is cut short"));
}

// Damage in a later tag that an edit does not reach leaves that tag as it is.
TEST(Id3, DamageInALaterTagTheEditDoesNotReachStays) {
    const Bytes mp3 = test::read_testdata("tagwrite/plain.mp3");
    const Bytes first = tag(4, 0, frame24("TIT2", utf8("Old")));
    const struct {
        const char* what;
        Bytes later;
    } rows[] = {
        {"a frame named in lower case", tag(3, 0, cat({frame23("TPE1", latin1("P")), frame23("txxx", latin1("v"))}))},
        {"a frame cut short",
         tag(4, 0, cat({frame24("TPE1", utf8("P")), bytes("TALB"sv), synchsafe(9), Bytes{0, 0}, utf8("x")}))},
    };
    for (const auto& row : rows) {
        const Bytes file = cat({first, row.later, mp3});
        // The title lives in the first tag, so setting or clearing it rewrites only that tag; the
        // later tag's bytes and the audio must end the output unchanged.
        for (const bool cleared : {false, true}) {
            TagEdit edit;
            edit.title = cleared ? Edit<std::string>::clear() : Edit<std::string>::set("New");
            MediaTags want = read_back(file);
            want.title = cleared ? std::nullopt : std::optional<std::string>("New");
            const Bytes out = write_id3(file, edit);
            const Bytes rest = cat({row.later, mp3});
            // The size check comes first so that the tail comparison below never forms an iterator
            // before the start of out.
            ASSERT_GE(out.size(), rest.size()) << row.what;
            EXPECT_EQ(Bytes(out.end() - static_cast<std::ptrdiff_t>(rest.size()), out.end()), rest) << row.what;
            EXPECT_EQ(read_back(out), want) << row.what;
        }
    }
}

// Collects the identity of every APIC frame over all the given tags. It dereferences
// frame_identity, so each APIC here must have one. Duplicates are kept:
// StackedTagsFoldWithoutDuplicates compares the result as a set, while EveryPictureStaysInTheFold
// counts each identity.
std::multiset<std::string> picture_identities(const std::vector<id3::FrameList>& tags) {
    std::multiset<std::string> out;
    for (const id3::FrameList& frames : tags)
        for (const id3::Id3Frame& frame : frames)
            if (frame.id == "APIC") out.insert(*id3::frame_identity(frame));
    return out;
}

// Tags in a row folded into one for an edit that reaches past the first:
// the written tag holds one frame of each identity, the first as readers
// take it, every picture stays but for the covers an edit replaces, and
// the program's reader reads what it read before but for the edit.
TEST(Id3, StackedTagsFoldWithoutDuplicates) {
    const Bytes mp3 = test::read_testdata("tagwrite/plain.mp3");
    // The first tag's title, artist and track stand over the second tag's, while the album is
    // found only in the second.
    const Bytes texts_in_both =
        cat({tag(4, 0, cat({frame24("TIT2", utf8("A")), frame24("TPE1", utf8("X")), frame24("TRCK", utf8("3"))})),
             tag(3, 0,
                 cat({frame23("TIT2", latin1("B")), frame23("TPE1", latin1("Y")), frame23("TALB", latin1("Alb")),
                      frame23("TRCK", latin1("4/12"))})),
             mp3});
    // User texts with the same description appear in both tags, with different values and
    // encodings; the peak appears only in the second.
    const Bytes user_texts = cat({tag(4, 0,
                                      cat({frame24("TXXX", user_text(3, "REPLAYGAIN_TRACK_GAIN", "-3 dB")),
                                           frame24("TXXX", user_text(3, "mood", "calm")), frame24("TIT2", utf8("A"))})),
                                  tag(3, 0,
                                      cat({frame23("TXXX", user_text(0, "REPLAYGAIN_TRACK_GAIN", "-9 dB")),
                                           frame23("TXXX", user_text(0, "REPLAYGAIN_TRACK_PEAK", "0.5")),
                                           frame23("TXXX", user_text(0, "mood", "loud")), frame23("TIT2", latin1("B")),
                                           frame23("TALB", latin1("Alb"))})),
                                  mp3});
    // The first tag holds a front and a back cover; the second holds a back cover, one described
    // as spine, a type 6 picture and another front cover.
    const Bytes pictures = cat({tag(4, 0,
                                    cat({frame24("TIT2", utf8("A")), frame24("APIC", picture(3, "", "F1")),
                                         frame24("APIC", picture(4, "", "B1"))})),
                                tag(3, 0,
                                    cat({frame23("TALB", latin1("Alb")), frame23("APIC", picture(4, "", "B2")),
                                         frame23("APIC", picture(4, "spine", "S")),
                                         frame23("APIC", picture(6, "", "M")), frame23("APIC", picture(3, "", "F2"))})),
                                mp3});
    const Bytes back_cover_behind =
        cat({tag(4, 0, cat({frame24("TIT2", utf8("T")), frame24("APIC", picture(3, "", "F"))})),
             tag(3, 0, cat({frame23("TALB", latin1("Alb")), frame23("APIC", picture(4, "", "B"))})), mp3});
    // Three tags of versions 2, 3 and 4, with the artist in the first two and the year in TYER of
    // one and TDRC of another.
    const Bytes three_versions =
        cat({tag(2, 0, cat({frame22("TT2", latin1("Two")), frame22("TP1", latin1("P2")), frame22("TRK", latin1("3"))})),
             tag(3, 0,
                 cat({frame23("TPE1", latin1("P3")), frame23("TALB", latin1("Alb3")), frame23("TRCK", latin1("4/12")),
                      frame23("TYER", latin1("1999"))})),
             tag(4, 0,
                 cat({frame24("TIT2", utf8("Four")), frame24("TCON", utf8("Rock")), frame24("TPE2", utf8("AA")),
                      frame24("TDRC", utf8("2005"))})),
             mp3});
    const struct {
        const char* what;
        const Bytes& file;
    } files[] = {
        {"text frames in both tags", texts_in_both}, {"user texts in both tags", user_texts},
        {"pictures in both tags", pictures},         {"a back cover behind a front cover", back_cover_behind},
        {"ID3v2.2, 2.3 and 2.4", three_versions},
    };
    const CoverPicture new_cover{"image/png", {1, 2, 3}};
    // Each edit with the change it makes to what is read.
    const struct {
        const char* what;
        std::function<void(TagEdit&, MediaTags&)> edit;
    } edits[] = {
        {"title set",
         [](TagEdit& e, MediaTags& t) {
             e.title = Edit<std::string>::set("N");
             t.title = "N";
         }},
        {"title cleared",
         [](TagEdit& e, MediaTags& t) {
             e.title = Edit<std::string>::clear();
             t.title.reset();
         }},
        {"album set",
         [](TagEdit& e, MediaTags& t) {
             e.album = Edit<std::string>::set("New Album");
             t.album = "New Album";
         }},
        {"album cleared",
         [](TagEdit& e, MediaTags& t) {
             e.album = Edit<std::string>::clear();
             t.album.reset();
         }},
        {"track total cleared",
         [](TagEdit& e, MediaTags& t) {
             e.track_total = Edit<uint32_t>::clear();
             t.track.total.reset();
         }},
        {"cover set",
         [&](TagEdit& e, MediaTags& t) {
             e.cover = Edit<CoverPicture>::set(new_cover);
             t.cover = new_cover;
         }},
        {"cover cleared",
         [](TagEdit& e, MediaTags& t) {
             e.cover = Edit<CoverPicture>::clear();
             t.cover.reset();
         }},
        {"an unrelated edit",
         [](TagEdit& e, MediaTags& t) {
             e.disc_no = Edit<uint32_t>::set(2);
             t.disc.number = 2;
         }},
    };
    for (const auto& file : files) {
        // Pictures are collected once per file, before any edit, across all leading tags.
        const std::multiset<std::string> pictures_before = picture_identities(leading_tags(file.file));
        for (const auto& edit : edits) {
            const std::string what = std::string(file.what) + ", " + edit.what;
            TagEdit change;
            MediaTags want = read_back(file.file);
            edit.edit(change, want);
            const Bytes out = write_id3(file.file, change);
            EXPECT_EQ(read_back(out), want) << what;
            EXPECT_EQ(read_back(write_id3(out, TagEdit{})), want) << what;

            const std::vector<id3::FrameList> tags = leading_tags(out);
            ASSERT_FALSE(tags.empty()) << what;
            std::set<std::string> identities;
            // Within the written first tag no two frames may share an identity; frames that have
            // no identity are not checked.
            for (const id3::Id3Frame& frame : tags[0]) {
                const auto identity = id3::frame_identity(frame);
                EXPECT_TRUE(!identity || identities.insert(*identity).second) << what << ": " << *identity;
            }
            // Expected pictures are the ones from before, minus all of them when the cover is
            // cleared, or only types 0 and 3 when it is set. Byte 5 of the identity, after APIC
            // and a zero, is the type. One new front cover is added when the cover is set.
            std::set<std::string> pictures_want(pictures_before.begin(), pictures_before.end());
            if (!change.cover.is_unchanged()) {
                std::erase_if(pictures_want, [&](const std::string& identity) {
                    return change.cover.kind == EditKind::Clear || identity[5] == 0 || identity[5] == 3;
                });
            }
            if (change.cover.is_set()) pictures_want.insert("APIC\0\3"s);
            const std::multiset<std::string> pictures_after = picture_identities(tags);
            // The picture sets are compared as sets, so how many copies of an identity remain is
            // not checked here.
            EXPECT_EQ(std::set<std::string>(pictures_after.begin(), pictures_after.end()), pictures_want) << what;
        }
    }
}

// Readers choose the cover over the tags in a row as within one tag: every
// picture stays in the fold, and the front cover is the cover before and
// after it.
TEST(Id3, EveryPictureStaysInTheFold) {
    const Bytes later = tag(3, 0,
                            cat({frame23("TALB", latin1("Alb")), frame23("TIT2", latin1("T")),
                                 frame23("APIC", picture(3, "", "F")), frame23("APIC", picture(6, "", "M"))}));
    const struct {
        const char* what;
        Bytes first;
        std::multiset<std::string> pictures;
    } rows[] = {
        {"a back cover",
         tag(4, 0, cat({frame24("TPE1", utf8("A")), frame24("APIC", picture(4, "", "B"))})),
         {"APIC\0\4"s, "APIC\0\3"s, "APIC\0\6"s}},
        {"a picture of type 0",
         tag(4, 0, cat({frame24("TPE1", utf8("A")), frame24("APIC", picture(0, "", "O"))})),
         {"APIC\0\0"s, "APIC\0\3"s, "APIC\0\6"s}},
        {"a grouped picture",
         tag(3, 0, cat({frame23("TPE1", latin1("A")), frame23("APIC", cat({Bytes{7}, picture(4, "", "G")}), 0x0020)})),
         {"APIC\0\4"s, "APIC\0\3"s, "APIC\0\6"s}},
    };
    // In each row the front cover F of the later tag is the cover read, even though the first tag
    // holds another picture; after a title edit folds the tags, every picture is still there and F
    // is still the cover.
    for (const auto& row : rows) {
        const Bytes file = cat({row.first, later, audio});
        ASSERT_TRUE(read_back(file).cover) << row.what;
        ASSERT_EQ(read_back(file).cover->data, bytes("F"sv)) << row.what;
        for (const auto set_title : {true, false}) {
            TagEdit edit;
            edit.title = set_title ? Edit<std::string>::set("X") : Edit<std::string>::clear();
            const Bytes out = write_id3(file, edit);
            // Each identity must appear exactly once. The grouped picture counts as APIC type 4
            // like an ungrouped one.
            EXPECT_EQ(picture_identities(leading_tags(out)), row.pictures) << row.what;
            ASSERT_TRUE(read_back(out).cover) << row.what;
            EXPECT_EQ(read_back(out).cover->data, bytes("F"sv)) << row.what;
        }
    }
}

// An ID3v1.1 trailer with every field: track 5, genre Rock.
const Bytes full_trailer =
    cat({bytes("TAG"sv), bytes("V1 Title"sv), Bytes(22, 0), bytes("V1 Artist"sv), Bytes(21, 0), bytes("V1 Album"sv),
         Bytes(22, 0), bytes("1998"sv), bytes("a comment"sv), Bytes(19, 0), Bytes{0, 5, 17}});

// Readers that find a text in the ID3v2 tags may leave the trailer unread:
// a tag written where those show none holds what the trailer gives.
TEST(Id3, ATagInFrontOfATrailerStartsFromItWhereTheTagsShowNoText) {
    const Bytes mp3 = test::read_testdata("tagwrite/plain.mp3");
    const struct {
        const char* what;
        Bytes tag;
    } fronts[] = {
        {"no tag", {}},
        {"a tag header alone", tag(3, 0, {})},
        {"a tag of padding alone", tag(3, 0, Bytes(512, 0))},
        {"a front cover alone", tag(4, 0, frame24("APIC", picture(3, "", "F")))},
        {"an ID3v2.2 back cover and padding",
         tag(2, 0, cat({frame22("PIC", cat({Bytes{0}, bytes("PNG\4"sv), Bytes{0}, bytes("B"sv)})), Bytes(64, 0)}))},
    };
    const struct {
        const char* what;
        std::function<void(TagEdit&, MediaTags&)> edit;
    } rows[] = {
        {"title set",
         [](TagEdit& e, MediaTags& t) {
             e.title = Edit<std::string>::set("New");
             t.title = "New";
         }},
        {"artist cleared",
         [](TagEdit& e, MediaTags& t) {
             e.artist = Edit<std::string>::clear();
             t.artist.reset();
         }},
        {"track total set",
         [](TagEdit& e, MediaTags& t) {
             e.track_total = Edit<uint32_t>::set(9);
             t.track.total = 9;
         }},
        {"an unrelated edit",
         [](TagEdit& e, MediaTags& t) {
             e.album_artist = Edit<std::string>::set("Band");
             t.album_artist = "Band";
         }},
    };
    // Every front leaves the trailer as the only source of text: no tag, an empty header, padding,
    // or pictures alone.
    for (const auto& front : fronts) {
        const Bytes file = cat({front.tag, mp3, full_trailer});
        // The track 5 and the genre Rock can only come from the trailer, which shows that it was
        // read.
        const MediaTags before = read_back(file);
        ASSERT_EQ(before.track.number, 5u) << front.what;
        ASSERT_EQ(before.genre, "Rock") << front.what;
        for (const auto& row : rows) {
            const std::string what = std::string(front.what) + ", " + row.what;
            TagEdit edit;
            MediaTags want = before;
            row.edit(edit, want);
            const Bytes out = write_id3(file, edit);
            EXPECT_EQ(read_back(out), want) << what;
            // Without the trailer, as readers that stop at the tag see it.
            EXPECT_EQ(read_back(Bytes(out.begin(), out.end() - 128)), want) << what;
            const id3::FrameList frames = frames_of(out);
            // The trailer's comment is carried into a COMM frame with UTF-8 encoding 3, language
            // XXX, an empty description and then the text.
            const auto comment = std::ranges::find(frames, "COMM", &id3::Id3Frame::id);
            ASSERT_NE(comment, frames.end()) << what;
            EXPECT_EQ(comment->data, cat({Bytes{3}, bytes("XXX"sv), Bytes{0}, bytes("a comment"sv)})) << what;
        }
    }
}

// The tags show a text to readers that then leave the trailer unread when
// a frame of any of them gives those readers a text, even an empty comment;
// the trailer's values are carried only where none does.
TEST(Id3, TheTrailerIsCarriedWhereNoFrameShowsText) {
    // Only the artist is filled in this trailer: TAG, 30 blank title bytes, V1 Artist with 21
    // zeros, then 30 + 4 + 30 + 1 zero bytes of album, year, comment and genre, 128 bytes in all.
    const Bytes trailer = cat({bytes("TAG"sv), Bytes(30, 0), bytes("V1 Artist"sv), Bytes(21 + 30 + 4 + 30 + 1, 0)});
    // Per the rows, a blank title, an empty comment, an empty user text and a title in a later tag
    // all count as shown text. An empty title, private data, version 2.2 lyrics, an unknown
    // encoding byte and a grouped title do not.
    const struct {
        const char* what;
        Bytes tags;
        bool carried;
    } rows[] = {
        {"a number of beats", tag(4, 0, frame24("TBPM", utf8("120"))), false},
        {"a blank title", tag(4, 0, frame24("TIT2", utf8(" "))), false},
        {"an empty comment", tag(4, 0, frame24("COMM", cat({Bytes{3}, bytes("eng"sv), Bytes{0}}))), false},
        {"an empty user text", tag(4, 0, frame24("TXXX", user_text(3, "MOOD", ""))), false},
        {"lyrics", tag(3, 0, frame23("USLT", cat({Bytes{0}, bytes("eng"sv), Bytes{0}, bytes("la"sv)}))), false},
        {"a title in a later tag",
         cat({tag(4, 0, frame24("APIC", picture(3, "", "F"))), tag(3, 0, frame23("TIT2", latin1("T")))}), false},
        {"an empty title", tag(4, 0, frame24("TIT2", utf8(""))), true},
        {"private data", tag(4, 0, frame24("PRIV", cat({bytes("owner"sv), Bytes{0, 1}}))), true},
        {"ID3v2.2 lyrics", tag(2, 0, frame22("ULT", cat({Bytes{0}, bytes("eng"sv), Bytes{0}, bytes("la"sv)}))), true},
        {"a title in an unknown encoding", tag(4, 0, frame24("TIT2", cat({Bytes{9}, bytes("T"sv)}))), true},
        {"a grouped title", tag(3, 0, frame23("TIT2", cat({Bytes{7}, latin1("T")}), 0x0020)), true},
    };
    // The album artist edit does not touch TPE1, so TPE1 appears in the output only if the
    // trailer's artist was carried.
    for (const auto& row : rows) {
        TagEdit edit;
        edit.album_artist = Edit<std::string>::set("Band");
        const Bytes out = write_id3(cat({row.tags, audio, trailer}), edit);
        EXPECT_EQ(id3::frame_text(frames_of(out), "TPE1"), row.carried ? std::optional("V1 Artist"s) : std::nullopt)
            << row.what;
    }
}

// A frame of a field that shows those readers no text (empty, a first
// value that is empty, an unknown encoding, a comment too short to hold
// one) stays for the readers that take it, and the trailer's value follows.
TEST(Id3, TheTrailerFillsFieldsWhoseFramesShowNoText) {
    // kept lists, in order, the frames of the old tag expected to stay for each id that the
    // trailer also fills.
    const struct {
        const char* what;
        Bytes tag;
        std::vector<id3::Id3Frame> kept;
    } rows[] = {
        {"an empty title and album",
         tag(4, 0, cat({frame24("TIT2", utf8("")), frame24("TALB", utf8(""))})),
         {{"TIT2", 0, utf8("")}, {"TALB", 0, utf8("")}}},
        {"an ID3v2.3 empty title and album",
         tag(3, 0, cat({frame23("TIT2", latin1("")), frame23("TALB", latin1(""))})),
         {{"TIT2", 0, latin1("")}, {"TALB", 0, latin1("")}}},
        {"a title whose first value is empty",
         tag(4, 0, frame24("TIT2", utf8("\0Second"sv))),
         {{"TIT2", 0, utf8("\0Second"sv)}}},
        {"a title in an unknown encoding",
         tag(4, 0, frame24("TIT2", cat({Bytes{9}, bytes("T"sv)}))),
         {{"TIT2", 0, cat({Bytes{9}, bytes("T"sv)})}}},
        {"a comment too short to hold a text",
         tag(4, 0, frame24("COMM", cat({Bytes{3}, bytes("en"sv)}))),
         {{"COMM", 0, cat({Bytes{3}, bytes("en"sv)})}}},
    };
    // Frames the trailer is expected to add for title, album and comment; the trailer's artist is
    // not checked here.
    const std::vector<id3::Id3Frame> from_trailer = {
        id3::text_frame("TIT2", "V1 Title"),
        id3::text_frame("TALB", "V1 Album"),
        {"COMM", 0, cat({Bytes{3}, bytes("XXX"sv), Bytes{0}, bytes("a comment"sv)})},
    };
    for (const auto& row : rows) {
        const Bytes file = cat({row.tag, audio, full_trailer});
        TagEdit edit;
        edit.album_artist = Edit<std::string>::set("Band");
        MediaTags want = read_back(file);
        want.album_artist = "Band";
        const Bytes out = write_id3(file, edit);
        EXPECT_EQ(read_back(out), want) << row.what;
        const id3::FrameList frames = frames_of(out);
        // For each carried id, the written frames must be exactly the kept ones of that id, in
        // order, followed by the one from the trailer.
        for (const id3::Id3Frame& carried : from_trailer) {
            std::vector<id3::Id3Frame> expected;
            std::ranges::copy_if(row.kept, std::back_inserter(expected),
                                 [&](const id3::Id3Frame& f) { return f.id == carried.id; });
            expected.push_back(carried);
            std::vector<id3::Id3Frame> held;
            std::ranges::copy_if(frames, std::back_inserter(held),
                                 [&](const id3::Id3Frame& f) { return f.id == carried.id; });
            EXPECT_EQ(held, expected) << row.what << ", " << carried.id;
        }
    }
}

TEST(Id3, AudioKnownOnlyByItsTagKeepsAnEmptyOne) {
    const Bytes mp2 = test::read_testdata("mpeg/layer2.mp2");
    const Bytes file = cat({tag(3, 0, frame23("TIT2", latin1("Only"))), mp2});
    TagEdit clear;
    clear.title = Edit<std::string>::clear();
    const struct {
        const char* name;
        Bytes cleared;
    } rows[] = {
        {"song.mp2", cat({tag(4, 0, {}), mp2})}, {"SONG.MP3", mp2},  // known by its name alone
    };
    for (const auto& row : rows) {
        // As song.mp2, the clear leaves an empty ten-byte v2.4 tag in front of the audio; as
        // SONG.MP3, the name alone marks the file, so the tag goes entirely.
        const Bytes cleared = write_id3(file, clear, row.name);
        EXPECT_EQ(cleared, row.cleared) << row.name;
        // Detection looks at the name and the first 16 bytes of the cleared file, and both files
        // must still be taken as ID3.
        const auto kind = tagwrite::detect_kind(row.name, std::span(cleared).first(16));
        ASSERT_EQ(kind, TagFileKind::Id3) << row.name;
        TagEdit retitle;
        retitle.title = Edit<std::string>::set("Again");
        const Bytes again = write_id3(cleared, retitle, row.name);
        EXPECT_EQ(read_back(again).title, "Again") << row.name;
        // The demuxed packets must match those of the bare mp2, so neither the clear nor the
        // retitle alters the audio payload.
        EXPECT_EQ(packet_data(again), packet_data(mp2)) << row.name;
    }
    // Guards the comparison above: two empty packet lists would also be equal.
    EXPECT_FALSE(packet_data(mp2).empty());
}

}  // namespace
}  // namespace slx
