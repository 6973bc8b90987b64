#include "h264/decoder/decoder.hpp"

#include <gtest/gtest.h>

#include "testing/support.hpp"
#include "testing/video_fixture.hpp"

namespace slx::h264 {
namespace {

struct RefusalCase {
    const char* file;
    const char* message;
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, FirstPacketAnswersUnsupportedWithItsText) {
    const auto v = test::read_video_packets(test::testdata(std::string("h264/") + GetParam().file));
    auto decoder = H264Decoder::create(v.track, {}, {});
    ASSERT_TRUE(decoder);
    const auto sent = (*decoder)->send_packet(v.packets.at(0));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), MediaError::unsupported(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Refusal,
                         testing::Values(RefusalCase{"refuse_422.mp4", "chroma format other than 4:2:0"},
                                         RefusalCase{"refuse_444.mp4", "chroma format other than 4:2:0"},
                                         RefusalCase{"refuse_high10.mp4", "bit depth above 8 or lossless coding"},
                                         RefusalCase{"refuse_lossless.mp4", "bit depth above 8 or lossless coding"}));

}  // namespace
}  // namespace slx::h264
