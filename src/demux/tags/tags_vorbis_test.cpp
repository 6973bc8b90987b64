/*
 * Builds Vorbis comment blocks, FLAC picture blocks, base64 text and RIFF INFO lists byte by byte,
 * then checks what the tag readers make of them. The cases cover which of several repeated values
 * wins, the cap on the comment count, how pictures are chosen and decoded, and MIME fallbacks.
 * Some loops feed every truncated prefix of a valid block with no expectation, so the readers only
 * need to return on them.
 */
#include <gtest/gtest.h>

#include "demux/tags/tags.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian, as the Vorbis comment and RIFF readers expect. put_be32 below writes the
// big-endian picture fields.
void put_le32(Bytes& out, uint32_t n) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
}

void put_be32(Bytes& out, uint32_t n) {
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(n >> (8 * i)));
}

// Writes a 6-byte vendor "vendor", then the comment count and each length-prefixed comment.
// Passing count declares a number that differs from the comments actually written.
Bytes comment_block(const std::vector<std::string>& comments, std::optional<uint32_t> count = std::nullopt) {
    Bytes out;
    put_le32(out, 6);
    for (char c : std::string("vendor")) out.push_back(uint8_t(c));
    put_le32(out, count.value_or(static_cast<uint32_t>(comments.size())));
    for (const auto& c : comments) {
        put_le32(out, static_cast<uint32_t>(c.size()));
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// Lays fields out in the order read_picture_block reads them: a 4-byte description "desc", four
// 32-bit values filling the 16 skipped bytes, then the data. len overrides the declared data
// length, e.g. 3 over two data bytes to point past the end.
Bytes picture_block(uint32_t type, std::string_view mime, const Bytes& data, std::optional<uint32_t> len = {}) {
    Bytes out;
    put_be32(out, type);
    put_be32(out, static_cast<uint32_t>(mime.size()));
    out.insert(out.end(), mime.begin(), mime.end());
    put_be32(out, 4);
    for (char c : std::string("desc")) out.push_back(uint8_t(c));
    for (int i = 0; i < 4; ++i) put_be32(out, 16);
    put_be32(out, len.value_or(static_cast<uint32_t>(data.size())));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Standard base64 with '=' padding. symbols is the bytes left plus one, capped at 4: one trailing
// byte gives 2 symbols and "==", two give 3 and "=". A nonzero line wraps the output with CRLF,
// which the decoder must skip.
std::string base64(const Bytes& data, size_t line = 0) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t v = uint32_t(data[i]) << 16;
        if (i + 1 < data.size()) v |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < data.size()) v |= data[i + 2];
        const size_t symbols = std::min<size_t>(4, data.size() - i + 1);
        for (size_t s = 0; s < 4; ++s) out += s < symbols ? alphabet[(v >> (18 - 6 * s)) & 63] : '=';
    }
    if (line == 0) return out;
    std::string wrapped;
    for (size_t i = 0; i < out.size(); i += line) wrapped += out.substr(i, line) + "\r\n";
    return wrapped;
}

MediaTags read_vorbis_block(const Bytes& block) {
    MediaTags t;
    tags::read_vorbis_comments(block, t);
    return t;
}

// "TITLE =Three" has a different key and loses. Empty and blank albums are skipped, so "Real"
// wins. TRACKTOTAL after 3/12 leaves 12. DISCTOTAL=2 sets the total first, so DISCNUMBER=1/3 adds
// only 1. GENRE stays the text "17", with no table lookup.
TEST(VorbisComments, KeysAndFirstValueWins) {
    const auto t = read_vorbis_block(comment_block({
        "title=One",
        "Title=Two",
        "TITLE =Three",
        "artist= Spaced ",
        "ALBUM=",
        "album=   ",
        "ALBUM=Real",
        "ALBUM ARTIST=Band",
        "GENRE=17",
        "DATE=",
        "DATE=2019-05-01",
        "YEAR=1990",
        "TRACKNUMBER=3/12",
        "TRACKTOTAL=14",
        "TRACKTOTAL=13",
        "DISCTOTAL=2",
        "DISCNUMBER=1/3",
        "REPLAYGAIN_TRACK_GAIN=-6.00 dB",
        "R128_ALBUM_GAIN=0",
        "no equals sign",
        "GAPLESS_PLAYBACK=true",
        "COMMENT=x",
    }));
    EXPECT_EQ(t.title, "One");
    EXPECT_EQ(t.artist, "Spaced");
    EXPECT_EQ(t.album, "Real");
    EXPECT_EQ(t.album_artist, "Band");
    EXPECT_EQ(t.genre, "17");
    EXPECT_EQ(t.year, 2019);
    EXPECT_EQ(t.track, (NumberPair{3, 12}));
    EXPECT_EQ(t.disc, (NumberPair{1, 2}));
    EXPECT_EQ(t.track_lufs, -12.0f);
    EXPECT_EQ(t.album_lufs, -23.0f);
    EXPECT_TRUE(t.gapless);

    // With the total first, TRACKNUMBER adds only its number, giving 3 of 14. A blank DATE is
    // skipped, so YEAR sets the year.
    EXPECT_EQ(read_vorbis_block(comment_block({"TRACKTOTAL=14", "TRACKNUMBER=3/12"})).track, (NumberPair{3, 14}));
    EXPECT_EQ(read_vorbis_block(comment_block({"DATE= ", "YEAR=1990"})).year, 1990);
    // The invalid byte 0xFF becomes U+FFFD, encoded as EF BF BD, and the "a" after it is kept.
    EXPECT_EQ(read_vorbis_block(comment_block({"TITLE=\xFF"
                                               "a"}))
                  .title,
              "\xEF\xBF\xBD"
              "a");
}

// The block declares 50,000 comments, but only 10,000 are read. The title at index 10,000 is past
// the cap, while the one at 9,999 is the last comment read.
TEST(VorbisComments, CountIsCappedAndBlockBoundsHold) {
    std::vector<std::string> many(10'001, "X=1");
    many.back() = "TITLE=late";
    EXPECT_EQ(read_vorbis_block(comment_block(many, 50'000)).title, std::nullopt);
    many[9'999] = "TITLE=in time";
    EXPECT_EQ(read_vorbis_block(comment_block(many, 50'000)).title, "in time");

    // A count larger than the comments present ends at the block's end.
    EXPECT_EQ(read_vorbis_block(comment_block({"TITLE=a"}, 0xFFFFFFFF)).title, "a");
    const Bytes full = comment_block({"TITLE=abc", "ARTIST=def"});
    for (size_t n = 0; n < full.size(); ++n)
        read_vorbis_block(Bytes(full.begin(), full.begin() + static_cast<ptrdiff_t>(n)));
    Bytes vendor_too_long = full;
    // The vendor length becomes 255, longer than the whole block, so reading stops before any
    // comment.
    vendor_too_long[0] = 0xFF;
    EXPECT_EQ(read_vorbis_block(vendor_too_long), MediaTags::empty());
}

TEST(VorbisComments, PicturesInComments) {
    const Bytes back = picture_block(4, "image/png", {1, 2, 3});
    const Bytes front = picture_block(3, "image/jpeg", {4, 5, 6, 7});
    const Bytes front2 = picture_block(3, "image/png", {8});
    std::string url_safe = base64(front);
    for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
    // The cases show several rules. A front cover (type 3) beats an earlier back cover, and the
    // first of two fronts wins. Line breaks are skipped. A value that is not valid UTF-8 is
    // dropped before decoding. "AAAA" decodes to three zero bytes, too short to be a picture
    // block.
    const struct {
        const char* name;
        std::vector<std::string> comments;
        std::optional<CoverPicture> cover;
    } cases[] = {
        {"back then front",
         {"METADATA_BLOCK_PICTURE=" + base64(back), "metadata_block_picture=" + base64(front)},
         CoverPicture{"image/jpeg", {4, 5, 6, 7}}},
        {"two fronts",
         {"METADATA_BLOCK_PICTURE=" + base64(front), "METADATA_BLOCK_PICTURE=" + base64(front2)},
         CoverPicture{"image/jpeg", {4, 5, 6, 7}}},
        {"wrapped lines", {"METADATA_BLOCK_PICTURE=" + base64(front, 76)}, CoverPicture{"image/jpeg", {4, 5, 6, 7}}},
        {"url-safe", {"METADATA_BLOCK_PICTURE=" + url_safe}, CoverPicture{"image/jpeg", {4, 5, 6, 7}}},
        {"not utf8", {"METADATA_BLOCK_PICTURE=\xFF" + base64(front)}, std::nullopt},
        {"not a picture", {"METADATA_BLOCK_PICTURE=AAAA"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_vorbis_block(comment_block(c.comments)).cover, c.cover) << c.name;
}

// A lone "T" carries only 6 bits, so it gives no byte. With limit 2, decoding stops once the third
// byte makes the output larger than the limit.
TEST(VorbisComments, Base64Decoding) {
    EXPECT_EQ(tags::decode_base64("TWFu", 100), test::bytes("Man"));
    EXPECT_EQ(tags::decode_base64("TWE=", 100), test::bytes("Ma"));
    EXPECT_EQ(tags::decode_base64("TQ==", 100), test::bytes("M"));
    EXPECT_EQ(tags::decode_base64("T", 100), Bytes{});
    EXPECT_EQ(tags::decode_base64("T W\nF u", 100), test::bytes("Man"));
    EXPECT_EQ(tags::decode_base64("TWFuTWFu", 2), test::bytes("Man"));  // stops once past the limit
}

// The last case gives type 3 and then a MIME length of 0xFFFFFFFF, which runs past the block.
TEST(PictureBlock, Fields) {
    const struct {
        const char* name;
        Bytes block;
        std::optional<tags::PictureBlock> picture;
    } cases[] = {
        {"png", picture_block(3, "image/png", {1, 2}), tags::PictureBlock{3, "image/png", {1, 2}}},
        {"link marker", picture_block(0, "-->", {1}), tags::PictureBlock{0, "image/jpeg", {1}}},
        {"empty mime", picture_block(6, "", {1}), tags::PictureBlock{6, "image/jpeg", {1}}},
        {"not lower-cased", picture_block(3, "Image/PNG", {1}), tags::PictureBlock{3, "Image/PNG", {1}}},
        {"no data", picture_block(3, "image/png", {}), std::nullopt},
        {"data past end", picture_block(3, "image/png", {1, 2}, 3), std::nullopt},
        {"over 16 MiB", picture_block(3, "image/png", Bytes(tags::max_picture_bytes + 1, 1)), std::nullopt},
        {"mime past end", Bytes{0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(tags::read_picture_block(c.block), c.picture) << c.name;
    // Every prefix cuts some field short, so each one must give nullopt.
    const Bytes full = picture_block(3, "image/png", {1, 2, 3});
    for (size_t n = 0; n < full.size(); ++n)
        EXPECT_EQ(tags::read_picture_block(Bytes(full.begin(), full.begin() + static_cast<ptrdiff_t>(n))),
                  std::nullopt);
}

// Odd values get a pad byte. The first INAM stops at its NUL and wins over "Second". A blank IART
// gives way to "Artist". ITRK 4/10 wins over the later IPRT value.
TEST(RiffInfo, Fields) {
    Bytes list = test::bytes("INFO");
    auto sub = [&](std::string_view id, std::string_view value) {
        list.insert(list.end(), id.begin(), id.end());
        put_le32(list, static_cast<uint32_t>(value.size()));
        list.insert(list.end(), value.begin(), value.end());
        if (value.size() & 1) list.push_back(0);
    };
    sub("INAM", std::string_view("Name\0junk", 9));
    sub("INAM", "Second");
    sub("IART", "   ");
    sub("IART", "Artist");
    sub("IPRD", "Album");
    sub("IGNR", "17");
    sub("ICRD", "2001-02-03");
    sub("ITRK", "4/10");
    sub("IPRT", "5/11/x");
    MediaTags t;
    tags::read_riff_info(list, t);
    EXPECT_EQ(t.title, "Name");
    EXPECT_EQ(t.artist, "Artist");
    EXPECT_EQ(t.album, "Album");
    EXPECT_EQ(t.genre, "17");
    EXPECT_EQ(t.year, 2001);
    EXPECT_EQ(t.track, (NumberPair{4, 10}));

    for (size_t n = 0; n < list.size(); ++n) {
        MediaTags u;
        tags::read_riff_info(Bytes(list.begin(), list.begin() + static_cast<ptrdiff_t>(n)), u);
    }
}

}  // namespace
}  // namespace slx
