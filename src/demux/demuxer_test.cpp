/*
 * Tests container identification behind ID3v2 tags and the failure of Demuxer::open_memory on
 * unknown data. Files are built from raw tag headers, padding and a container signature, and
 * served through a recording source. This lets a test bound the bytes identify reads and make its
 * reads fail.
 */
#include "demux/demuxer.hpp"

#include <gtest/gtest.h>

#include "testing/support.hpp"

namespace slx {
namespace {

using namespace std::string_view_literals;

// Builds a 10-byte ID3v2 header whose size is written as four 7-bit bytes, high first; e.g. 5000
// becomes 0, 0, 39, 8.
std::vector<uint8_t> id3_header(uint8_t major, uint8_t flags, uint32_t size) {
    return {'I',
            'D',
            '3',
            major,
            0,
            flags,
            static_cast<uint8_t>((size >> 21) & 0x7F),
            static_cast<uint8_t>((size >> 14) & 0x7F),
            static_cast<uint8_t>((size >> 7) & 0x7F),
            static_cast<uint8_t>(size & 0x7F)};
}

// Each call wraps the bytes in a fresh recording source, so cases share no read state.
MediaResult<ContainerKind> identify(std::vector<uint8_t> data) {
    test::RecordingSource source(std::move(data));
    return demux::identify(source);
}

TEST(Identify, LooksBehindLeadingId3Tags) {
    const std::vector<uint8_t> flac = test::bytes("fLaC\0\0\0\x22 streaminfo.."sv);
    const std::vector<uint8_t> junk = test::bytes("not a container");
    const std::vector<uint8_t> body(30, 0);
    // In the v2.4 case the header, 30 body bytes and 10 footer bytes put fLaC at offset 50, while
    // the v2.3 case with the same flag expects it at 40. A size byte with its top bit set fails
    // parsing, so the second probe runs at offset 0 again and still sees the tag.
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        ContainerKind kind;
    } cases[] = {
        {"empty tag then fLaC", test::cat({id3_header(3, 0, 0), flac}), ContainerKind::Flac},
        {"v2.4 footer adds 20", test::cat({id3_header(4, 0x10, 30), body, std::vector<uint8_t>(10), flac}),
         ContainerKind::Flac},
        {"v2.3 ignores the footer bit", test::cat({id3_header(3, 0x10, 30), body, flac}), ContainerKind::Flac},
        {"two tags in a row", test::cat({id3_header(3, 0, 30), body, id3_header(4, 0, 0), flac}), ContainerKind::Flac},
        {"junk behind the tag stays mpeg", test::cat({id3_header(3, 0, 0), junk}), ContainerKind::Mpeg},
        {"only a tag", test::cat({id3_header(3, 0, 30), body}), ContainerKind::Mpeg},
        {"tag claiming more than the file", test::cat({id3_header(3, 0, 5000), flac}), ContainerKind::Mpeg},
        {"bad size byte is not skipped", test::cat({{'I', 'D', '3', 3, 0, 0, 0x80, 0, 0, 0}, flac}),
         ContainerKind::Mpeg},
        {"bare mpeg frame", test::bytes("\xFF\xFB\x90\x64"), ContainerKind::Mpeg},
        {"three bytes ID3", test::bytes("ID3"), ContainerKind::Mpeg},
    };
    // On failure the message names the case and the kind actually found, with an error printed as
    // Unrecognised.
    for (const auto& c : cases)
        EXPECT_EQ(identify(c.file), c.kind)
            << c.name << ": " << to_string(identify(c.file).value_or(ContainerKind::Unrecognised));
}

TEST(Identify, ReadsOnlyHeaders) {
    auto owned = test::cat({id3_header(3, 0, 100), std::vector<uint8_t>(100), test::bytes("OggS........")});
    test::RecordingSource source(owned);
    EXPECT_EQ(demux::identify(source), ContainerKind::Ogg);
    size_t total = 0;
    for (const auto& r : source.reads) total += r.size;
    // The reads traced here total 12 + 10 + 10 + 12: the first probe, the header at 0, the failed
    // header at 110 and the probe there; the bound leaves room for one more header read.
    EXPECT_LE(total, 12u + 10 + 10 + 12 + 10);
}

TEST(Identify, ReadErrorIsHost) {
    test::RecordingSource source(test::bytes("ID3"));
    source.fail_reads = true;
    // With reads failing, identify answers a Host error carrying the message of the source.
    EXPECT_EQ(demux::identify(source).error(), MediaError::host("Input/output error (os error 5)"));
}

TEST(Demuxer, UnknownContainerIsUnsupported) {
    // Empty input, plain text and a lone FF byte all end in the unsupported answer of open_reader.
    const struct { std::string data; } cases[] = {{""}, {"plain text file"}, {"\xFF"}};
    for (const auto& c : cases) {
        auto d = Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(test::bytes(c.data)), false);
        ASSERT_FALSE(d);
        EXPECT_EQ(d.error().to_string(), "unsupported: unrecognised container");
    }
}

}  // namespace
}  // namespace slx
