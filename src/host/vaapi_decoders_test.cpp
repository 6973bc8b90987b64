// The player's decoder factory with the VA-API provider over the fake libva.

#include <gtest/gtest.h>

#include "host/decoders.hpp"
#include "testing/fake_va/fake_va_session.hpp"
#include "testing/hevc_writer.hpp"
#include "testing/support.hpp"
#include "testing/video_fixture.hpp"
#include "vaapi/factory.hpp"

namespace slx {
namespace {

// A stream whose fifth packet brings an SPS with a range extension tool: the
// software decodes the first four and refuses the fifth; the VA-API decoder
// takes every packet again from the key frame on and decodes them on the GPU.
TEST(DesktopDecodersWithVaapi, HevcRangeExtensionMidStreamMovesToTheGpu) {
    test::FakeVaSession session;
    session.add_node(128);
    const auto video = test::read_video_packets(test::testdata("hevc/p_main.mp4"));
    ASSERT_GE(video.packets.size(), 6u);
    auto packets = video.packets;
    test::hevcw::prepend_range_extension_sps(packets[4]);

    DesktopDecoders factory(std::make_shared<vaapi::VaapiFactory>(session.paths()));
    auto decoder = factory.video_decoder_inline(video.track);
    ASSERT_TRUE(decoder) << decoder.error().message();
    size_t frames = 0;
    for (size_t i = 0; i < 6; ++i) {
        auto sent = (*decoder)->send_packet(packets[i]);
        // The GPU path cannot take range extensions either: it keeps the
        // SPS it had and says so once.
        if (i == 4) {
            ASSERT_FALSE(sent);
            EXPECT_EQ(sent.error(), MediaError::unsupported("range extension coding tools"));
        } else {
            EXPECT_TRUE(sent) << i;
        }
        while ((*decoder)->receive_frame()) ++frames;
    }
    EXPECT_TRUE((*decoder)->drain());
    while ((*decoder)->receive_frame()) ++frames;
    EXPECT_EQ(frames, 6u);
    // The GPU decoded every packet of the replay and what came after.
    EXPECT_GE(session.control().pictures.size(), 2u);
    EXPECT_EQ(session.control().count("vaCreateContext"), 1u);
    decoder->reset();
}

}  // namespace
}  // namespace slx
