/*
 * Table-driven check of probe against every signature, their order of precedence, and inputs too
 * short or unknown.
 */
#include "demux/probe.hpp"

#include <gtest/gtest.h>

#include "testing/support.hpp"

namespace slx {
namespace {

using namespace std::string_literals;

TEST(Probe, RecognisesEveryContainerInOrder) {
    // Heads are built with the s suffix so embedded zero bytes stay in the string.
    const struct {
        std::string head;
        ContainerKind kind;
    } cases[] = {
        {"\0\0\0\x20"
         "ftypisom"s,
         ContainerKind::Mp4},
        {"OggS"
         "ftyp"
         "abcd"s,
         ContainerKind::Mp4},  // ftyp at 4 wins over everything
        {"\x1A\x45\xDF\xA3"s, ContainerKind::Matroska},
        {"RIFF\x24\0\0\0WAVE"s, ContainerKind::Wav},
        {"RF64\xFF\xFF\xFF\xFFWAVE"s, ContainerKind::Wav},
        {"BW64\0\0\0\0WAVE"s, ContainerKind::Wav},
        {"RIFF\x24\0\0\0WAV"s, ContainerKind::Unrecognised},  // 11 bytes are not enough
        {"fLaC"s, ContainerKind::Flac},
        {"OggS"s, ContainerKind::Ogg},
        {"ID3"s, ContainerKind::Mpeg},
        {"\xFF\xF1"s, ContainerKind::Adts},
        {"\xFF\xF9"s, ContainerKind::Adts},
        {"\xFF\xFB"s, ContainerKind::Mpeg},
        {"\xFF\xE3"s, ContainerKind::Mpeg},
        {"\xFF\xE1"s, ContainerKind::Unrecognised},  // reserved layer
        {std::string("\xFF\x00", 2), ContainerKind::Unrecognised},
        {"\xFF"s, ContainerKind::Unrecognised},
        {""s, ContainerKind::Unrecognised},
        {"hello world!"s, ContainerKind::Unrecognised},
    };
    // On failure the message prints the head's size and the name of the kind probe returned.
    for (const auto& c : cases) {
        const auto b = test::bytes(c.head);
        EXPECT_EQ(demux::probe(b), c.kind)
            << "head of " << c.head.size() << " bytes gives " << to_string(demux::probe(b));
    }
}

}  // namespace
}  // namespace slx
