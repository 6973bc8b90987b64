/*
 * Tests the Ogg side of the tag writer: page parsing and checksums, how paginate splits packets
 * into lacing values, and how write_tags rewrites the header pages of the first link while leaving
 * later bytes alone. Inputs are built by hand. The page helper lays out a page header, lacing and
 * body and stores its checksum, and comment_packet frames a comment block between a codec magic
 * and a tail. pages_of walks a result page by page, so tests can check sequence numbers, flags,
 * bodies and checksums. A final table maps malformed inputs to the exact error write_tags returns.
 */
#include "tagwrite/ogg_impl.hpp"

#include <gtest/gtest.h>

#include "tagwrite/vorbis_comments_impl.hpp"
#include "testing/core_support.hpp"

namespace slx {
namespace {

using namespace std::literals;
using test::bytes;
using test::cat;
using test::le;
using Bytes = std::vector<uint8_t>;

// A page holding whole packets (and, when `open_end`, the start of one more).
Bytes page(uint8_t flags, uint32_t serial, uint32_t sequence, const std::vector<Bytes>& packets, Bytes open_end = {}) {
    Bytes lacing, body;
    for (const Bytes& p : packets) {
        // Each packet is laced as size/255 values of 255 and then a final size%255, so a 255-byte
        // packet takes 255 then 0, and a 10-byte packet takes just 10.
        for (size_t i = 0; i < p.size() / 255; ++i) lacing.push_back(255);
        lacing.push_back(static_cast<uint8_t>(p.size() % 255));
        body = cat({body, p});
    }
    // The open packet gets only its full 255-byte segments and no closing value, so it runs on
    // past this page; of a 300-byte open_end, only 255 bytes and one lacing value of 255 land
    // here.
    for (size_t i = 0; i < open_end.size() / 255; ++i) lacing.push_back(255);
    body = cat({body, Bytes(open_end.begin(), open_end.begin() + static_cast<ptrdiff_t>(open_end.size() / 255 * 255))});
    // The header holds the capture pattern and version 0, the flags, the granule position (-1 when
    // no packet ends here, else 0), the serial, the sequence, a zero checksum field and the
    // segment count; store_crc then fills in the checksum over the finished page.
    Bytes out = cat({bytes("OggS\0"sv), Bytes{flags}, le(packets.empty() ? UINT64_MAX : 0, 8), le(serial, 4),
                     le(sequence, 4), le(0, 4), Bytes{static_cast<uint8_t>(lacing.size())}, lacing, body});
    ogg::store_crc(out);
    return out;
}

Bytes comment_packet(std::string_view magic, std::vector<std::string> comments, Bytes tail) {
    return cat({bytes(magic), tagwrite::serialize_comment_block({"vendor", std::move(comments)}), tail});
}

// A 30-byte Vorbis identification packet, a 306-byte setup packet (laced 255, 51) and a 19-byte
// OpusHead, each past its magic made of filler bytes.
const Bytes vorbis_id = cat({Bytes{1}, bytes("vorbis"sv), Bytes(23, 7)});
const Bytes vorbis_setup = cat({Bytes{5}, bytes("vorbis"sv), Bytes(300, 5)});
const Bytes opus_head = cat({bytes("OpusHead"sv), Bytes(11, 1)});

// One Vorbis link of four pages: the identification packet alone on page 0, the comment and setup
// packets together on page 1, then two audio pages, the last one flagged as the end.
Bytes vorbis_file(const std::string& title, uint32_t serial = 9) {
    return cat({page(ogg::flag_first, serial, 0, {vorbis_id}),
                page(0, serial, 1, {comment_packet("\3vorbis"sv, {"TITLE=" + title}, {1}), vorbis_setup}),
                page(0, serial, 2, {Bytes(40, 0xA1)}), page(ogg::flag_last, serial, 3, {Bytes(50, 0xA2)})});
}

std::vector<ogg::OggPage> pages_of(const Bytes& file) {
    std::vector<ogg::OggPage> pages;
    for (size_t pos = 0; pos < file.size();) {
        auto page = ogg::page_at(file, pos);
        // A parse failure is reported through gtest and ends the walk, so the caller gets the
        // pages read up to that point.
        if (!page) {
            ADD_FAILURE() << tagwrite::error_text(page.error());
            break;
        }
        pages.push_back(*page);
        pos += page->length;
    }
    return pages;
}

Bytes write_ogg(const Bytes& file, const TagEdit& edit) {
    auto out = tagwrite::write_tags(TagFileKind::Ogg, "a.ogg", file, edit);
    // On failure the test is marked failed and an empty vector comes back for the caller to
    // compare.
    EXPECT_TRUE(out) << (out ? "" : tagwrite::error_text(out.error()));
    return out ? *out : Bytes{};
}

Bytes body(const ogg::OggPage& page) { return {page.body.begin(), page.body.end()}; }

// Sets only the title; every other field keeps the default of a fresh TagEdit.
TagEdit title(std::string text) {
    TagEdit edit;
    edit.title = Edit<std::string>::set(std::move(text));
    return edit;
}

TEST(Ogg, CrcAgreesWithLibogg) {
    for (const char* name : {"tagwrite/chained.ogg", "tagwrite/big-comments.ogg"}) {
        const Bytes file = test::read_testdata(name);
        const auto pages = pages_of(file);
        // Each test file must yield at least four pages, so the loop below cannot pass by checking
        // nothing.
        ASSERT_GE(pages.size(), 4u);
        for (const auto& p : pages) EXPECT_TRUE(ogg::crc_matches(std::span(file).subspan(p.start, p.length)));
    }
}

TEST(Ogg, PaginationLacing) {
    // Packets of 10, 255, 65028 and 4 bytes. The first goes alone on the flag_first page. Page 1's
    // 255 lacing values hold the 255-byte packet (255, 0) and 253 segments of the long one. The
    // long packet's remaining 513 bytes (255, 255, 3) and the 4-byte packet follow on a continued
    // page 2.
    const auto out = ogg::paginate({Bytes(10, 1), Bytes(255, 2), Bytes(255 * 255 + 3, 3), Bytes(4, 4)}, 77);
    const auto pages = pages_of(out.pages);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(out.page_count, 3u);
    EXPECT_EQ(pages[0].header_type, ogg::flag_first);
    EXPECT_EQ(Bytes(pages[0].lacing.begin(), pages[0].lacing.end()), Bytes{10});
    // The 255-byte packet takes 255 then 0; the long one fills the page and goes on.
    EXPECT_EQ(pages[1].lacing[0], 255);
    EXPECT_EQ(pages[1].lacing[1], 0);
    EXPECT_EQ(pages[1].lacing.size(), 255u);
    EXPECT_EQ(pages[1].header_type, 0);
    EXPECT_EQ(pages[2].header_type, ogg::flag_continued);
    EXPECT_EQ(Bytes(pages[2].lacing.begin(), pages[2].lacing.end()), (Bytes{255, 255, 3, 4}));
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].serial, 77u);
        EXPECT_EQ(pages[i].sequence, i);
        EXPECT_TRUE(ogg::crc_matches(std::span(out.pages).subspan(pages[i].start, pages[i].length)));
    }
    // A page on which no packet ends has granule position -1; the first page takes 29 bytes.
    const auto spanning = ogg::paginate({Bytes(1, 1), Bytes(255 * 255 + 1, 2)}, 1);
    // Offsets 6 to 13 of the second page are its granule position; its 255 segments carry 65025 of
    // the 65026-byte packet, so no packet ends there.
    EXPECT_EQ(Bytes(spanning.pages.begin() + 29 + 6, spanning.pages.begin() + 29 + 14), Bytes(8, 0xFF));
}

TEST(Ogg, HeaderPagesGrowAndShrink) {
    // Two chained links with serials 9 and 5. A 70000-byte title makes the first link's comment
    // packet exceed one page's 65025-byte limit, so that link grows from four pages to five,
    // beside the second link's four.
    const Bytes chained = vorbis_file("second", 5);
    const Bytes original = cat({vorbis_file("a"), chained});
    const Bytes grown = write_ogg(original, title(std::string(70000, 'x')));
    const auto pages = pages_of(grown);
    ASSERT_EQ(pages.size(), 9u);
    // The first link is renumbered 0 to 4 with a fresh checksum on each page, while its audio
    // bodies and the whole chained link come through unchanged.
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(pages[i].sequence, i);
        EXPECT_TRUE(ogg::crc_matches(std::span(grown).subspan(pages[i].start, pages[i].length)));
    }
    EXPECT_EQ(body(pages[4]), Bytes(50, 0xA2));
    EXPECT_EQ(Bytes(grown.end() - static_cast<ptrdiff_t>(chained.size()), grown.end()), chained);
    // Writing the short title back shrinks the headers to one page again and reproduces the
    // original exactly, sequence numbers and checksums included.
    EXPECT_EQ(write_ogg(grown, title("a")), original);
}

TEST(Ogg, OnlyTheFirstLinkIsRenumbered) {
    const Bytes second = vorbis_file("b");  // the same serial number again
    // The second link shares serial 9 with the first, yet keeps its sequence numbers 0 to 3 after
    // the first link grows, so renumbering stops at the end of the first link rather than
    // following the serial.
    const Bytes out = write_ogg(cat({vorbis_file("a"), second}), title(std::string(70000, 'x')));
    EXPECT_EQ(Bytes(out.end() - static_cast<ptrdiff_t>(second.size()), out.end()), second);
}

TEST(Ogg, OpusBinaryTail) {
    const auto file = [](Bytes tail) {
        return cat({page(ogg::flag_first, 3, 0, {opus_head}),
                    page(0, 3, 1, {comment_packet("OpusTags", {"A=1"}, tail)}),
                    page(ogg::flag_last, 3, 2, {Bytes(9, 1)})});
    };
    // ARTIST=B is expected after the existing A=1 comment, not in its place.
    TagEdit edit;
    edit.artist = Edit<std::string>::set("B");
    // A tail whose first byte has its low bit set is kept after the new comments; a tail beginning
    // with 0 is dropped as padding.
    const Bytes kept = write_ogg(file({0x01, 'x', 'y'}), edit);
    EXPECT_EQ(body(pages_of(kept)[1]), comment_packet("OpusTags", {"A=1", "ARTIST=B"}, {1, 'x', 'y'}));
    const Bytes padding = write_ogg(file({0x00, 0, 0}), edit);
    EXPECT_EQ(body(pages_of(padding)[1]), comment_packet("OpusTags", {"A=1", "ARTIST=B"}, {}));
}

TEST(Ogg, VorbisGetsAFreshFramingByte) {
    const Bytes file = cat({page(ogg::flag_first, 1, 0, {vorbis_id}),
                            page(0, 1, 1, {comment_packet("\3vorbis"sv, {}, {0, 9, 9}), vorbis_setup})});
    // An empty edit still rewrites the comment packet: the tail 0, 9, 9 gives way to a single
    // framing byte of 1, and the other packets come out as built.
    const Bytes out = write_ogg(file, TagEdit{});
    EXPECT_EQ(out, cat({page(ogg::flag_first, 1, 0, {vorbis_id}),
                        page(0, 1, 1, {comment_packet("\3vorbis"sv, {}, {1}), vorbis_setup})}));
}

TEST(Ogg, ChecksumsOfPagesReadAndRenumbered) {
    // Byte 40 falls in the identification packet, which starts after the 27-byte header and its
    // one lacing value.
    Bytes bad_header = vorbis_file("a");
    bad_header[40] ^= 1;  // inside the first page
    const auto wrong = TagWriteError::damaged("a page's checksum is wrong");
    EXPECT_EQ(tagwrite::write_tags(TagFileKind::Ogg, "a.ogg", bad_header, TagEdit{}).error(), wrong);

    Bytes bad_audio = vorbis_file("a");
    // The file's last byte lies in the final audio page's body, which is read only when a long
    // title makes that page renumbered.
    bad_audio[bad_audio.size() - 1] ^= 1;
    EXPECT_EQ(tagwrite::write_tags(TagFileKind::Ogg, "a.ogg", bad_audio, title(std::string(70000, 'x'))).error(),
              wrong);
    // Pages copied byte for byte are not vouched for, so they are not checked.
    EXPECT_TRUE(tagwrite::write_tags(TagFileKind::Ogg, "a.ogg", bad_audio, title("b")));
}

TEST(Ogg, Refusals) {
    const auto damaged = [](std::string_view m) { return TagWriteError::damaged(m); };
    const auto cannot = [](std::string_view m) { return TagWriteError::cannot_edit(m); };
    const Bytes good = vorbis_file("a");
    Bytes version1 = good;
    // Byte 4 is the stream version; a nonzero version stops the bytes from being taken as a page.
    version1[4] = 1;
    Bytes long_body = good;
    // Byte 26 is the first page's segment count; at 255 its lacing runs into the body and the page
    // claims more bytes than the file holds.
    long_body[26] = 255;
    // An identification packet opening with 0x7F and FLAC, so the stream parses but is neither
    // Vorbis nor Opus.
    const Bytes flac_id = cat({Bytes{0x7F}, bytes("FLAC"sv), Bytes(20, 0)});
    // 26 bytes is one short of a page header; three trailing bytes read as a page cut short, while
    // 128 trailing bytes beginning TAG read as bytes between pages. The last rows cover a setup
    // packet left open by a closing 255, an Opus audio packet sharing the comment page, a wrong
    // comment magic, and a comment count of 0xFFFFFFFF with no comments after it.
    const struct {
        Bytes file;
        TagWriteError error;
    } rows[] = {
        {{}, damaged("no pages")},
        {Bytes(good.begin(), good.begin() + 26), damaged("a page is cut short")},
        {cat({good, bytes("TAG"sv), Bytes(125, 0)}), damaged("the stream has bytes between pages")},
        {cat({good, bytes("TAG"sv)}), damaged("a page is cut short")},
        {version1, damaged("the stream has bytes between pages")},
        {long_body, damaged("a page is cut short")},
        {page(0, 1, 0, {vorbis_id}), damaged("the stream does not begin where it should")},
        {page(ogg::flag_first, 1, 0, {flac_id}), cannot("only Ogg Vorbis and Ogg Opus can be edited")},
        {cat({page(ogg::flag_first, 1, 0, {vorbis_id}), page(ogg::flag_first, 2, 0, {vorbis_id})}),
         cannot("a stream that begins with several logical streams at once")},
        {page(ogg::flag_first, 1, 0, {vorbis_id}), damaged("the headers are cut short")},
        {cat({page(ogg::flag_first, 1, 0, {vorbis_id}),
              page(0, 1, 1, {comment_packet("\3vorbis"sv, {}, {1})}, Bytes(255, 0))}),
         damaged("the headers are cut short")},
        {cat({page(ogg::flag_first, 1, 0, {opus_head}),
              page(0, 1, 1, {comment_packet("OpusTags", {}, {}), Bytes(3, 0)})}),
         cannot("the audio starts on the page the headers end on")},
        {cat({page(ogg::flag_first, 1, 0, {opus_head}), page(0, 1, 1, {comment_packet("OpusTagz", {}, {})})}),
         damaged("the second packet is not the comment header")},
        {cat({page(ogg::flag_first, 1, 0, {opus_head}),
              page(0, 1, 1, {cat({bytes("OpusTags"sv), le(0, 4), le(~0u, 4)})})}),
         damaged("the comment block is cut short")},
    };
    // Every row gets an empty edit, so each error comes from reading the file, not from the tags
    // asked for.
    for (const auto& row : rows)
        EXPECT_EQ(tagwrite::write_tags(TagFileKind::Ogg, "a.ogg", row.file, TagEdit{}).error(), row.error)
            << row.error.message;
}

}  // namespace
}  // namespace slx
