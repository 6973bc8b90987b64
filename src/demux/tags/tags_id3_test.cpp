/*
 * Builds ID3v2 tags byte by byte with small helpers, then checks what the readers take from them:
 * string decoding in each encoding, unsynchronisation, genre resolution, text, comment and picture
 * frames, header variants, truncation and ID3v1 blocks. The frame helper writes version-specific
 * frame headers, text prefixes an encoding byte, tag wraps a body in a header with a synchsafe
 * size, and read_id3 runs the single-tag reader on a fresh record. The cover test also runs the
 * framed readers on two tags in a row, both from memory and through a SourceReader, and expects
 * the same cover from each.
 */
#include <gtest/gtest.h>

#include "demux/media_source.hpp"
#include "demux/tags/framed_id3.hpp"
#include "demux/tags/tags.hpp"
#include "testing/ffprobe_tags.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

using Bytes = std::vector<uint8_t>;
using test::cat;
using namespace std::string_view_literals;

// Splits n into four 7-bit bytes, the inverse of the reader's synchsafe sum.
Bytes synchsafe(uint32_t n) {
    return {uint8_t(n >> 21 & 0x7F), uint8_t(n >> 14 & 0x7F), uint8_t(n >> 7 & 0x7F), uint8_t(n & 0x7F)};
}

// One frame of the given version; `flags` is the second flag byte.
Bytes frame(uint8_t major, std::string_view id, const Bytes& data, uint8_t flags = 0) {
    // Version 2.2 frames have a 3-letter id and a 3-byte big-endian size with no flags; version 3
    // uses a 4-byte big-endian size and version 4 a synchsafe one.
    const auto n = static_cast<uint32_t>(data.size());
    if (major == 2) return cat({test::bytes(id), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}, data});
    return cat({test::bytes(id), major == 4 ? synchsafe(n) : test::be(n, 4), {0, flags}, data});
}

// Text is written without a terminator, so the reader falls back to the end of the frame.
Bytes text(std::string_view s, uint8_t encoding = 3) { return cat({{encoding}, test::bytes(s)}); }

Bytes tag(uint8_t major, uint8_t flags, const Bytes& body) {
    // Revision is 0; body.size() counts any footer bytes passed in the body.
    return cat({test::bytes("ID3"), {major, 0, flags}, synchsafe(static_cast<uint32_t>(body.size())), body});
}

MediaTags read_id3(const Bytes& bytes) {
    MediaTags t;
    tags::read_id3v2(bytes, t);
    return t;
}

TEST(Id3Strings, DecodesEachEncoding) {
    const struct {
        const char* name;
        uint8_t encoding;
        Bytes bytes;
        std::string text;
        size_t used;
    } cases[] = {
        {"latin1", 0, {'c', 0xE9, 0, 'x'}, "c\xC3\xA9", 3},
        {"latin1 unterminated", 0, {'a', 'b'}, "ab", 2},
        {"utf8", 3, {0xC3, 0xA9, 0}, "\xC3\xA9", 3},
        {"utf8 invalid",
         3,
         {0xFF, 'a'},
         "\xEF\xBF\xBD"
         "a",
         2},
        {"utf16 FF FE", 1, {0xFF, 0xFE, 'h', 0, 'i', 0, 0, 0, 'z', 0}, "hi", 8},
        {"utf16 FE FF", 1, {0xFE, 0xFF, 0, 'h', 0, 'i'}, "hi", 6},
        {"utf16 no mark", 1, {'h', 0, 'i', 0}, "hi", 4},
        {"utf16be", 2, {0, 'h', 0, 'i', 0, 0}, "hi", 6},
        {"odd byte ignored", 2, {0, 'h', 0}, "h", 3},
        {"terminator at even offset only", 2, {0, 'h', 0, 0}, "h", 4},
        {"surrogate pair", 2, {0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80", 4},
        {"high then other",
         2,
         {0xD8, 0x3D, 0, 'a'},
         "\xEF\xBF\xBD"
         "a",
         4},
        {"lone low",
         2,
         {0xDE, 0x00, 0, 'a'},
         "\xEF\xBF\xBD"
         "a",
         4},
        {"high at end", 2, {0, 'a', 0xD8, 0x3D}, "a\xEF\xBF\xBD", 4},
    };
    // used includes the terminator: "utf16 FF FE" counts 2 mark bytes, 4 text bytes and 2
    // terminator bytes, giving 8, while "odd byte ignored" is capped at its 3 bytes.
    for (const auto& c : cases) {
        const auto d = tags::decode_id3_string(c.encoding, c.bytes);
        EXPECT_EQ(d.text, c.text) << c.name;
        EXPECT_EQ(d.used, c.used) << c.name;
    }
    EXPECT_EQ(tags::id3_text(text("  Song \n")), "Song");
    EXPECT_EQ(tags::id3_text(Bytes{}), std::nullopt);
    EXPECT_EQ(tags::id3_text(text(" ")), std::nullopt);
    EXPECT_EQ(tags::id3_text(text("A\0B"sv)), "A");
}

TEST(Id3Strings, RemoveUnsync) {
    // The 00 00 after the first FF keeps its second 00, and 00 after E0 is kept because only FF
    // triggers removal.
    EXPECT_EQ(tags::remove_unsync(Bytes{0xFF, 0x00, 0x00, 0xFF, 0x00, 0xE0, 0x00}),
              (Bytes{0xFF, 0x00, 0xFF, 0xE0, 0x00}));
}

TEST(Id3Genre, Resolution) {
    const struct {
        const char* text;
        std::optional<std::string> genre;
    } cases[] = {
        {"(17)", "Rock"},
        {"(17)Alt Rock", "Alt Rock"},
        {"(17)18", "Techno"},
        {"17", "Rock"},
        {"+17", "Rock"},
        {"200", std::nullopt},
        {"(200)", std::nullopt},
        {"(RX)", "(RX)"},
        {"()", "()"},
        {"(+)", "(+)"},
        {"Electronic", "Electronic"},
        {"-", "-"},
        {"191", "Psybient"},
        {"99999999999999999999999", "99999999999999999999999"},
    };
    // "+17" strips the sign, "(+)" leaves nothing after it and falls through to the text, and a
    // number too big for 64 bits is kept as text.
    for (const auto& c : cases) EXPECT_EQ(tags::resolve_genre(c.text), c.genre) << c.text;
}

TEST(Id3v2, TextFramesOfEachVersion) {
    for (uint8_t major : {2, 3, 4}) {
        SCOPED_TRACE(int(major));
        const bool v2 = major == 2;
        // The 2.2 ids reach the same handlers through the id table; the TXXX value −6 dB gives −18
        // + 6 = −12 LUFS.
        const auto t = read_id3(tag(
            major, 0,
            cat({frame(major, v2 ? "TT2" : "TIT2", text("Title")), frame(major, v2 ? "TP1" : "TPE1", text("Artist", 0)),
                 frame(major, v2 ? "TAL" : "TALB", text("Album")), frame(major, v2 ? "TP2" : "TPE2", text("Band")),
                 frame(major, v2 ? "TCO" : "TCON", text("(17)")), frame(major, v2 ? "TRK" : "TRCK", text("5/12")),
                 frame(major, v2 ? "TPA" : "TPOS", text("1/2")), frame(major, v2 ? "TYE" : "TYER", text("1999")),
                 frame(major, v2 ? "TXX" : "TXXX", text("REPLAYGAIN_TRACK_GAIN\0-6 dB"sv))})));
        EXPECT_EQ(t.title, "Title");
        EXPECT_EQ(t.artist, "Artist");
        EXPECT_EQ(t.album, "Album");
        EXPECT_EQ(t.album_artist, "Band");
        EXPECT_EQ(t.genre, "Rock");
        EXPECT_EQ(t.track, (NumberPair{5, 12}));
        EXPECT_EQ(t.disc, (NumberPair{1, 2}));
        EXPECT_EQ(t.year, 1999);
        EXPECT_EQ(t.track_lufs, -12.0f);
    }
}

TEST(Id3v2, FirstValueWinsPerField) {
    const auto t =
        read_id3(tag(3, 0,
                     cat({frame(3, "TIT2", text("One")), frame(3, "TIT2", text("Two")), frame(3, "TRCK", text("/12")),
                          frame(3, "TRCK", text("7/9")), frame(3, "TCON", text("200")), frame(3, "TCON", text("Jazz")),
                          frame(3, "TDRC", text("c. 2001")), frame(3, "TDRL", text("2002-01-01"))})));
    // The second TIT2 is ignored, "/12" then "7/9" fills the track as 7/12, and "c. 2001" fails so
    // TDRL supplies 2002.
    EXPECT_EQ(t.title, "One");
    EXPECT_EQ(t.track, (NumberPair{7, 12}));
    EXPECT_EQ(t.genre, "Jazz");  // an unknown number leaves the genre to a later frame
    EXPECT_EQ(t.year, 2002);

    // "5/12" fills both halves, so the later "7" frame is skipped.
    const auto u = read_id3(tag(4, 0, cat({frame(4, "TRCK", text("5/12")), frame(4, "TRCK", text("7"))})));
    EXPECT_EQ(u.track, (NumberPair{5, 12}));
}

TEST(Id3v2, CommentFramesCarryExtraKeys) {
    // The first COMM has language "eng", key ITUNPGAP and value "1"; the second is too short to
    // hold any string; the TXXX key in UTF-16 is "R128_", with value "1".
    const auto t = read_id3(tag(3, 0,
                                cat({frame(3, "COMM",
                                           cat({{0},
                                                test::bytes("engITUNPGAP\0"
                                                            "1"sv)})),
                                     frame(3, "COMM", Bytes{0, 'e'}),
                                     frame(3, "TXXX",
                                           cat({{1},
                                                {0xFF, 0xFE, 'R', 0, '1', 0, '2', 0, '8', 0, '_', 0},
                                                test::bytes("\0\0"sv),
                                                {0xFF, 0xFE, '1', 0}}))})));
    EXPECT_TRUE(t.gapless);
    EXPECT_EQ(t.track_lufs, std::nullopt);  // "R128_" is not a key
}

// APIC layout: encoding, mime, 0 byte, picture type, description "desc" with its 0 byte, then the
// image bytes.
Bytes apic(std::string_view mime, uint8_t type, const Bytes& data, uint8_t encoding = 0) {
    return cat({{encoding}, test::bytes(mime), {0, type}, test::bytes("desc\0"sv), data});
}

TEST(Id3v2, PictureFrames) {
    const struct {
        const char* name;
        Bytes tag;
        std::optional<CoverPicture> cover;
    } cases[] = {
        {"JPG", tag(3, 0, frame(3, "APIC", apic("JPG", 3, {1, 2}))), CoverPicture{"image/jpeg", {1, 2}}},
        {"Image/PNG", tag(3, 0, frame(3, "APIC", apic("Image/PNG", 3, {1}))), CoverPicture{"image/png", {1}}},
        {"empty mime", tag(3, 0, frame(3, "APIC", apic("", 0, {5}))), CoverPicture{"image/jpeg", {5}}},
        {"utf16 description",
         tag(3, 0, frame(3, "APIC", cat({{1}, test::bytes("image/png\0\x03"sv), {0xFF, 0xFE, 'd', 0, 0, 0, 7}}))),
         CoverPicture{"image/png", {7}}},
        {"back then front",
         tag(3, 0, cat({frame(3, "APIC", apic("image/png", 4, {1})), frame(3, "APIC", apic("image/png", 3, {2}))})),
         CoverPicture{"image/png", {2}}},
        {"two fronts",
         tag(4, 0, cat({frame(4, "APIC", apic("image/png", 3, {1})), frame(4, "APIC", apic("image/png", 3, {2}))})),
         CoverPicture{"image/png", {1}}},
        {"no data", tag(3, 0, frame(3, "APIC", apic("image/png", 3, {}))), std::nullopt},
        {"no picture type", tag(3, 0, frame(3, "APIC", test::bytes("\0image/png\0"sv))), std::nullopt},
        {"no mime end", tag(3, 0, frame(3, "APIC", test::bytes("\0image/png"sv))), std::nullopt},
        {"PIC png", tag(2, 0, frame(2, "PIC", cat({test::bytes("\0PNG\x03x\0"sv), {9}}))),
         CoverPicture{"image/png", {9}}},
        {"PIC other", tag(2, 0, frame(2, "PIC", cat({test::bytes("\0GIF\x03\0"sv), {9}}))),
         CoverPicture{"image/jpeg", {9}}},
        {"PIC short", tag(2, 0, frame(2, "PIC", test::bytes("\0PNG"sv))), std::nullopt},
    };
    // "utf16 description" skips "d" and its 00 00 terminator before byte 7; "no picture type" ends
    // right after the mime's 0 byte.
    for (const auto& c : cases) EXPECT_EQ(read_id3(c.tag).cover, c.cover) << c.name;
}

TEST(Id3v2, PictureSizeLimit) {
    Bytes big(tags::max_picture_bytes + 1, 0xAB);
    // One byte over max_picture_bytes drops the frame; after pop_back the size equals the limit
    // and is kept.
    EXPECT_EQ(read_id3(tag(4, 0, frame(4, "APIC", apic("image/png", 3, big)))).cover, std::nullopt);
    big.pop_back();
    const auto t = read_id3(tag(4, 0, frame(4, "APIC", apic("image/png", 3, big))));
    ASSERT_TRUE(t.cover);
    EXPECT_EQ(t.cover->data.size(), tags::max_picture_bytes);
}

TEST(Id3v2, KeepsAnEarlierCover) {
    MediaTags t;
    t.cover = CoverPicture{"image/png", {1}};
    // The tag's front cover is not applied because the record already has one.
    tags::read_id3v2(tag(3, 0, frame(3, "APIC", apic("image/jpeg", 3, {2}))), t);
    EXPECT_EQ(t.cover->data, Bytes{1});
}

// Over the tags in a row at the start of a file, as within one: the first
// front cover, else the first picture.
TEST(Id3v2, CoverIsChosenOverTagsInARow) {
    const auto picture = [](uint8_t major, uint8_t type, const Bytes& data) {
        return frame(major, "APIC", apic("image/png", type, data));
    };
    const struct {
        const char* name;
        Bytes first;
        Bytes later;
        uint8_t cover;
    } cases[] = {
        {"a back cover, then a front cover", picture(4, 4, {1}), picture(3, 3, {2}), 2},
        {"a picture of type 0, then a front cover", picture(4, 0, {1}), picture(3, 3, {2}), 2},
        {"two front covers", picture(4, 3, {1}), picture(3, 3, {2}), 1},
        {"a back cover, then a picture of type 0", picture(4, 4, {1}), picture(3, 0, {2}), 1},
        {"a front cover without bytes, then a back cover", picture(4, 3, {}), picture(3, 4, {2}), 2},
        {"no picture, then a back cover", frame(4, "TIT2", text("T")), picture(3, 4, {2}), 2},
    };
    for (const auto& c : cases) {
        // A version 4 tag, then a version 3 tag, then FLAC bytes; the same choice is expected both
        // from memory and from the reader.
        const Bytes file = cat({tag(4, 0, c.first), tag(3, 0, c.later), test::bytes("fLaC"sv)});
        const CoverPicture expected{"image/png", {c.cover}};
        EXPECT_EQ(framed::read_id3_tags(file).cover, expected) << c.name;
        MediaTags from_source;
        SourceReader reader(std::make_unique<MemorySource>(std::make_shared<const Bytes>(file)));
        ASSERT_TRUE(framed::read_leading_id3v2(reader, from_source).has_value()) << c.name;
        EXPECT_EQ(from_source.cover, expected) << c.name;
    }
}

TEST(Id3v2, Unsynchronisation) {
    // The frame size counts the bytes after removal: encoding 0, "ÿx".
    const Bytes stuffed = cat({test::bytes("TIT2"), test::be(3, 4), {0, 0}, {0, 0xFF, 0x00, 'x'}});
    EXPECT_EQ(read_id3(tag(3, 0x80, stuffed)).title, "\xC3\xBFx");
    // A version 4 header flag alone changes nothing: the frame keeps its 00 byte.
    const Bytes v4 = cat({test::bytes("TIT2"), synchsafe(4), {0, 0}, {0, 0xFF, 0x00, 'x'}});
    // The frame size counts its 00 byte, and in Latin-1 that 0 ends the string after FF, giving
    // only "ÿ".
    EXPECT_EQ(read_id3(tag(4, 0x80, v4)).title, "\xC3\xBF");
    // Frame flag 0x02 removes it, then 0x01 drops the four length bytes.
    const Bytes flagged = cat({test::bytes("TIT2"), synchsafe(9), {0, 0x03}, {0, 0, 0, 5, 0, 0xFF, 0x00, 'x', 0}});
    // The data 00 00 00 05 00 FF 00 78 00 loses the 00 after FF, then the first four bytes,
    // leaving encoding 0 and "ÿx".
    EXPECT_EQ(read_id3(tag(4, 0, flagged)).title, "\xC3\xBFx");
}

TEST(Id3v2, HeaderVariants) {
    const Bytes title = frame(3, "TIT2", text("T"));
    const Bytes title4 = frame(4, "TIT2", text("T"));
    const struct {
        const char* name;
        Bytes tag;
        bool has_title;
    } cases[] = {
        {"v3 extended header", tag(3, 0x40, cat({test::be(6, 4), Bytes(6, 0), title})), true},
        {"v4 extended header", tag(4, 0x40, cat({synchsafe(6), Bytes(2, 0), title4})), true},
        {"extended header past body", tag(3, 0x40, cat({test::be(0xFFFFFFFF, 4), title})), false},
        {"v4 footer", tag(4, 0x10, cat({title4, test::bytes("3DI\x04\0\x10\0\0\0\0"sv)})), true},
        {"v4 footer cuts frame", tag(4, 0x10, title4), false},
        {"padding first", tag(3, 0, cat({Bytes(4, 0), title})), false},
        {"frame past body", tag(3, 0, cat({test::bytes("TIT2"), test::be(100, 4), {0, 0}, text("T")})), false},
        {"v3 compressed skipped", tag(3, 0, cat({frame(3, "TIT2", text("X"), 0x80), title})), true},
        {"v4 encrypted skipped", tag(4, 0, frame(4, "TIT2", text("X"), 0x04)), false},
        {"id not utf8", tag(3, 0, cat({frame(3, "\xFFTIT", text("X")), title})), true},
        {"short tag", test::bytes("ID3\x03\0\0\0\0\0"sv), false},
    };
    // The v3 extended header adds 4 to the stored 6; the v4 one counts itself in its 6; "padding
    // first" stops at the 0 byte; the footer cut takes the last 10 bytes of the frame itself.
    for (const auto& c : cases) {
        const auto t = read_id3(c.tag);
        EXPECT_EQ(t.title, c.has_title ? std::optional<std::string>("T") : std::nullopt) << c.name;
    }
}

TEST(Id3v2, TruncatedTagsNeverReadPastTheEnd) {
    const Bytes full = tag(4, 0,
                           cat({frame(4, "TIT2", text("Title")), frame(4, "APIC", apic("image/png", 3, {1, 2, 3})),
                                frame(4, "TXXX", cat({{1}, {0xFF, 0xFE, 'a', 0}}))}));
    // Every prefix length from 0 bytes to the whole tag is tried, including those that cut a
    // header, a size or a UTF-16 string.
    for (size_t n = 0; n <= full.size(); ++n) {
        // An exact-size copy, so that ASan sees any read past the end.
        const Bytes prefix(full.begin(), full.begin() + static_cast<ptrdiff_t>(n));
        read_id3(prefix);
    }
}

TEST(Id3v1, Fields) {
    Bytes block(128, 0);
    auto put = [&](size_t at, std::string_view s) { std::copy(s.begin(), s.end(), block.begin() + at); };
    put(0, "TAG");
    put(3, "Title  ");
    put(33, std::string(30, 'A'));
    put(63, "Alb\xE9");
    put(93, "1987");
    block[126] = 7;
    block[127] = 17;
    MediaTags t;
    t.title = "From ID3v2";
    tags::read_id3v1(block, t);
    // A title already present in the record stays; the artist fills all 30 bytes with no 0 byte,
    // and 0xE9 is read as Latin-1 é.
    EXPECT_EQ(t.title, "From ID3v2");
    EXPECT_EQ(t.artist, std::string(30, 'A'));
    EXPECT_EQ(t.album, "Alb\xC3\xA9");
    EXPECT_EQ(t.year, 1987);
    EXPECT_EQ(t.track, (NumberPair{7, std::nullopt}));
    EXPECT_EQ(t.genre, "Rock");

    // A non-zero byte at 125 means there is no track number, and genre 255 is outside the list.
    block[125] = 32;
    block[127] = 255;
    MediaTags u;
    tags::read_id3v1(block, u);
    EXPECT_EQ(u.track.number, std::nullopt);
    EXPECT_EQ(u.genre, std::nullopt);

    block[0] = 'X';
    MediaTags v;
    tags::read_id3v1(block, v);
    EXPECT_EQ(v, MediaTags::empty());
    // Without "TAG", or with fewer than 128 bytes, the record stays empty.
    tags::read_id3v1(std::span(block).first(127), v);
    EXPECT_EQ(v, MediaTags::empty());
}

}  // namespace
}  // namespace slx
