#include "host/decoders.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>
#include <typeinfo>

#include "codec_audio/chain.hpp"
#include "codec_av1/av1_decoder.hpp"
#include "codec_vp9/vp9_decoder.hpp"
#include "h264/decoder/decoder.hpp"
#include "par/decoder_proxy.hpp"
#include "testing/hevc_writer.hpp"
#include "testing/support.hpp"
#include "testing/video_fixture.hpp"

namespace slx {
namespace {

// A hardware decoder that outputs one frame per packet and notes the thread
// that decodes.
class FakeHardwareDecoder final : public VideoDecoder {
public:
    explicit FakeHardwareDecoder(std::vector<std::thread::id>& threads) : threads_(threads) {}

    MediaResult<void> send_packet(const Packet& packet) override {
        threads_.push_back(std::this_thread::get_id());
        VideoFrame frame;
        frame.pts = packet.pts;
        frames_.push_back(std::move(frame));
        return {};
    }
    std::optional<VideoFrame> receive_frame() override {
        if (frames_.empty()) return std::nullopt;
        auto frame = std::move(frames_.front());
        frames_.pop_front();
        return frame;
    }
    void reset() override { frames_.clear(); }
    MediaResult<void> drain() override { return {}; }
    size_t queued() const override { return 0; }

private:
    std::vector<std::thread::id>& threads_;
    std::deque<VideoFrame> frames_;
};

// Decodes HEVC only, as the VA-API provider does.
class FakeProvider final : public HardwareVideoProvider {
public:
    std::string name() const override { return "Fake"; }
    std::optional<std::string> probe(const TrackInfo& track) override {
        ++probes;
        if (track.codec != "hevc") return "only HEVC here";
        return refusal;
    }
    VideoDecoderResult create(const TrackInfo&) override {
        ++creates;
        return std::make_unique<FakeHardwareDecoder>(decode_threads);
    }

    std::optional<std::string> refusal;  // of HEVC too, when set
    int probes = 0;
    int creates = 0;
    std::vector<std::thread::id> decode_threads;
};

// An avcC record of an H.264 High 10 stream: one SPS, one PPS and the High
// extension with bit_depth_luma_minus8 = 2.
TrackInfo h264_high10() {
    TrackInfo track = test::video_track("h264");
    track.extradata = {1, 110, 0, 40, 0xFF, 0xE1, 0, 4, 0x67, 110, 0, 40, 1, 0, 2, 0x68, 0xCE, 0xFD, 0xFA, 0xFA, 0};
    return track;
}

Packet key_packet(int64_t pts) {
    Packet packet;
    packet.pts = pts;
    packet.key_frame = true;
    packet.data = {0, 0, 1};
    return packet;
}

// Waits until the decoder has no work left on worker threads.
void wait_idle(const VideoDecoder& decoder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (decoder.queued() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::vector<int64_t> frame_times(VideoDecoder& decoder) {
    std::vector<int64_t> times;
    while (auto frame = decoder.receive_frame()) times.push_back(frame->pts);
    return times;
}

// What a worker proxy whose decoder could not be made answers: the refusal
// reaches the caller once the worker thread has met it.
std::optional<MediaError> refusal_on_worker(VideoDecoder& decoder) {
    auto first = decoder.send_packet(key_packet(0));
    if (!first) return first.error();
    wait_idle(decoder);
    auto second = decoder.send_packet(key_packet(40));
    if (!second) return second.error();
    return std::nullopt;
}

struct WithFakeHardware {
    std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
    DesktopDecoders factory{provider};
};

template <class T>
bool is(const VideoDecoderResult& result) {
    return result && dynamic_cast<T*>(result->get()) != nullptr;
}

TEST(DesktopDecoders, WhichPathServesWhichCodec) {
    WithFakeHardware s;
    EXPECT_TRUE(is<par::WorkerDecoderProxy>(s.factory.video_decoder(test::video_track("h264"))));
    EXPECT_TRUE(is<par::WorkerDecoderProxy>(s.factory.video_decoder(test::video_track("av1"))));
    EXPECT_TRUE(is<par::WorkerDecoderProxy>(s.factory.video_decoder(test::video_track("vp9"))));
    EXPECT_TRUE(is<h264::H264Decoder>(s.factory.video_decoder_inline(test::video_track("h264"))));
    EXPECT_TRUE(is<Av1Decoder>(s.factory.video_decoder_inline(test::video_track("av1"))));
    EXPECT_TRUE(is<Vp9Decoder>(s.factory.video_decoder_inline(test::video_track("vp9"))));
    EXPECT_EQ(s.provider->probes, 0);
}

TEST(DesktopDecoders, UnknownCodecsAreRefusedOnBothPaths) {
    for (const char* codec : {"mpeg4", "", "AV1", "VP9", "HEVC", "H264", "av01"}) {
        WithFakeHardware s;
        const auto expected = MediaError::unsupported(std::string("video codec `") + codec + "`");
        EXPECT_EQ(s.factory.video_decoder(test::video_track(codec)).error(), expected) << codec;
        EXPECT_EQ(s.factory.video_decoder_inline(test::video_track(codec)).error(), expected) << codec;
        EXPECT_EQ(s.provider->probes, 0) << codec;
    }
}

TEST(DesktopDecoders, HighBitDepthH264GoesToTheProviderWhichRefuses) {
    WithFakeHardware s;
    const auto expected = MediaError::unsupported("bit depth above 8 or lossless coding [Fake: only HEVC here]");
    EXPECT_EQ(s.factory.video_decoder(h264_high10()).error(), expected);
    EXPECT_EQ(s.factory.video_decoder_inline(h264_high10()).error(), expected);
    DesktopDecoders without(nullptr);
    EXPECT_EQ(without.video_decoder(h264_high10()).error(),
              MediaError::unsupported("bit depth above 8 or lossless coding"));
}

TEST(DesktopDecoders, H264HighBitDepthFileIsRefusedAtCreation) {
    WithFakeHardware s;
    const auto video = test::read_video_packets(test::testdata("h264/refuse_high10.mp4"));
    const auto expected = MediaError::unsupported("bit depth above 8 or lossless coding [Fake: only HEVC here]");
    EXPECT_EQ(s.factory.video_decoder(video.track).error(), expected);
    EXPECT_EQ(s.factory.video_decoder_inline(video.track).error(), expected);
    EXPECT_EQ(s.provider->creates, 0);
}

// Streams the decoder refuses at their first picture: inline the first
// send_packet answers, on a worker the next call after the thread met it.
// Either way no frame comes out and H.264 is never handed to the provider.
TEST(DesktopDecoders, H264RefusalsComeWithTheFirstPacket) {
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"h264/refuse_422.mp4", "chroma format other than 4:2:0"},
        {"h264/refuse_444.mp4", "chroma format other than 4:2:0"},
        {"h264/refuse_lossless_444.mp4", "chroma format other than 4:2:0"},
        {"h264/refuse_lossless.mp4", "bit depth above 8 or lossless coding"},
        {"h264/refuse_mbaff.mp4", "interlaced video (PAFF/MBAFF)"},
    };
    for (const auto& c : cases) {
        const auto video = test::read_video_packets(test::testdata(c.file));
        ASSERT_FALSE(video.packets.empty()) << c.file;
        WithFakeHardware s;
        auto inline_decoder = s.factory.video_decoder_inline(video.track);
        ASSERT_TRUE(inline_decoder) << c.file;
        EXPECT_EQ((*inline_decoder)->send_packet(video.packets[0]).error(), MediaError::unsupported(c.message))
            << c.file;
        EXPECT_FALSE((*inline_decoder)->receive_frame()) << c.file;

        auto worker = s.factory.video_decoder(video.track);
        ASSERT_TRUE(is<par::WorkerDecoderProxy>(worker)) << c.file;
        ASSERT_TRUE((*worker)->send_packet(video.packets[0])) << c.file;
        wait_idle(**worker);
        EXPECT_EQ((*worker)->drain().error(), MediaError::unsupported(c.message)) << c.file;
        wait_idle(**worker);
        EXPECT_FALSE((*worker)->receive_frame()) << c.file;
        EXPECT_EQ(s.provider->creates, 0) << c.file;
    }
}

// An HEVC track whose hvcC holds a 4:2:2 SPS, which the software decoder refuses.
TrackInfo hevc_422_track() {
    test::hevcw::SpsFields sps;
    sps.profile_idc = 4;
    sps.chroma_format_idc = 2;
    TrackInfo track = test::video_track("hevc");
    track.extradata = test::hevcw::hvcc({test::hevcw::nal(33, test::hevcw::sps_rbsp(sps))});
    return track;
}

TEST(DesktopDecoders, HevcMovesToHardwareWhenSoftwareCannotStart) {
    WithFakeHardware s;
    auto worker = s.factory.video_decoder(hevc_422_track());
    ASSERT_TRUE(is<FallbackDecoder>(worker));
    EXPECT_EQ(s.provider->creates, 0);
    // The worker's refusal comes with the first packet the proxy answers
    // after its thread failed to make the decoder; the packets since the key
    // frame are replayed into the hardware decoder.
    ASSERT_TRUE((*worker)->send_packet(key_packet(40)));
    wait_idle(**worker);
    Packet delta = key_packet(80);
    delta.key_frame = false;
    ASSERT_TRUE((*worker)->send_packet(delta));
    EXPECT_EQ(s.provider->creates, 1);
    EXPECT_EQ(frame_times(**worker), (std::vector<int64_t>{40, 80}));
    // The hardware decoder works on the thread that feeds it.
    const auto here = std::this_thread::get_id();
    EXPECT_EQ(s.provider->decode_threads, (std::vector{here, here}));

    // Inline, software is refused at creation and the hardware decoder is made at once.
    auto inline_decoder = s.factory.video_decoder_inline(hevc_422_track());
    ASSERT_TRUE(inline_decoder);
    EXPECT_EQ(s.provider->creates, 2);
    ASSERT_TRUE((*inline_decoder)->send_packet(key_packet(120)));
    EXPECT_EQ(frame_times(**inline_decoder), std::vector<int64_t>{120});
}

TEST(DesktopDecoders, HevcWithoutProviderIsRefused) {
    DesktopDecoders factory(nullptr);
    EXPECT_EQ(factory.video_decoder_inline(hevc_422_track()).error(),
              MediaError::unsupported("chroma format other than 4:2:0"));
    auto worker = factory.video_decoder(hevc_422_track());
    ASSERT_TRUE(is<par::WorkerDecoderProxy>(worker));
    EXPECT_EQ(refusal_on_worker(**worker), MediaError::unsupported("chroma format other than 4:2:0"));
}

TEST(DesktopDecoders, AudioDecoderIsTheChainsChoice) {
    WithFakeHardware s;
    const TrackInfo pcm = TrackInfo::new_audio("pcm_s16le", {}, 48000, 2, std::nullopt);
    auto ours = s.factory.audio_decoder(pcm);
    auto chains = chain::new_audio_decoder(pcm);
    ASSERT_TRUE(ours && chains);
    const AudioDecoder& made = **ours;
    const AudioDecoder& chained = **chains;
    EXPECT_EQ(typeid(made), typeid(chained));
    const TrackInfo unknown = TrackInfo::new_audio("xyz", {}, 48000, 2, std::nullopt);
    EXPECT_EQ(s.factory.audio_decoder(unknown).error(), chain::new_audio_decoder(unknown).error());
    EXPECT_EQ(s.provider->probes, 0);
}

TEST(DesktopDecoders, FixturesDecodeThroughBothPaths) {
    const char* fixtures[] = {"h264/b_pyramid.mp4", "h264/b_pyramid.mkv", "hevc/b_pyramid.mp4", "hevc/b_pyramid.mkv",
                              "hevc/filters.mkv",   "hevc/main10.mp4",    "av1/yuv420p8.webm",  "av1/yuv420p10.webm",
                              "vp9/profile0.webm",  "vp9/profile2.webm"};
    for (const char* name : fixtures) {
        const auto video = test::read_video_packets(test::testdata(name));
        const auto reference = test::read_frame_hashes(test::testdata(std::string(name) + ".frames.csv"));
        WithFakeHardware s;
        for (bool on_worker : {true, false}) {
            auto decoder =
                on_worker ? s.factory.video_decoder(video.track) : s.factory.video_decoder_inline(video.track);
            ASSERT_TRUE(decoder) << name;
            const auto got = test::decode_all(**decoder, video.packets);
            EXPECT_TRUE(got.errors.empty()) << name;
            EXPECT_EQ(test::frame_md5s(got.frames), reference) << name << (on_worker ? " on a worker" : " inline");
            if (!on_worker) {
                EXPECT_EQ((*decoder)->queued(), 0u) << name;
            }
        }
        EXPECT_EQ(s.provider->creates, 0) << name;
    }
}

// The 4:2:2 file's SPS comes in its hvcC: inline the software refuses at
// creation, on a worker with the first packet the proxy answers after its
// thread met the refusal. That is the first packet or the second, as the
// threads run.
TEST(DesktopDecoders, HevcFileTheSoftwareRefusesGoesToTheProvider) {
    const auto video = test::read_video_packets(test::testdata("hevc/refuse_422.mp4"));
    ASSERT_GE(video.packets.size(), 2u);
    {
        WithFakeHardware s;
        s.provider->refusal = "no 4:2:2 here";
        EXPECT_EQ(s.factory.video_decoder_inline(video.track).error(),
                  MediaError::unsupported("chroma format other than 4:2:0 [Fake: no 4:2:2 here]"));
        EXPECT_EQ(s.provider->creates, 0);
    }
    WithFakeHardware s;
    auto inline_decoder = s.factory.video_decoder_inline(video.track);
    ASSERT_TRUE(inline_decoder);
    EXPECT_EQ(s.provider->creates, 1);
    ASSERT_TRUE((*inline_decoder)->send_packet(video.packets[0]));
    EXPECT_EQ(frame_times(**inline_decoder), std::vector<int64_t>{video.packets[0].pts});

    auto worker = s.factory.video_decoder(video.track);
    ASSERT_TRUE(is<FallbackDecoder>(worker));
    ASSERT_TRUE((*worker)->send_packet(video.packets[0]));
    wait_idle(**worker);
    ASSERT_TRUE((*worker)->send_packet(video.packets[1]));
    EXPECT_EQ(s.provider->creates, 2);
    // Every picture of the file is a key frame: the replay starts at the last
    // one sent when the refusal came, and no packet is lost or doubled.
    const std::vector<int64_t> refused_at_first{video.packets[0].pts, video.packets[1].pts};
    const std::vector<int64_t> refused_at_second{video.packets[1].pts};
    const auto times = frame_times(**worker);
    EXPECT_TRUE(times == refused_at_first || times == refused_at_second) << ::testing::PrintToString(times);
}

// A stream whose fifth packet brings an SPS with a range extension tool: the
// software decodes the first four, refuses the fifth, and the provider's
// decoder gets every packet again from the key frame on.
TEST(DesktopDecoders, HevcRangeExtensionMidStreamMovesToTheProvider) {
    const auto video = test::read_video_packets(test::testdata("hevc/p_main.mp4"));
    ASSERT_GE(video.packets.size(), 6u);
    auto packets = video.packets;
    test::hevcw::prepend_range_extension_sps(packets[4]);
    std::vector<int64_t> fed;
    for (size_t i = 0; i < 6; ++i) fed.push_back(packets[i].pts);

    WithFakeHardware s;
    for (bool on_worker : {false, true}) {
        SCOPED_TRACE(on_worker ? "on a worker" : "inline");
        auto decoder = on_worker ? s.factory.video_decoder(video.track) : s.factory.video_decoder_inline(video.track);
        ASSERT_TRUE(is<FallbackDecoder>(decoder));
        const int creates = s.provider->creates;
        std::vector<int64_t> software, hardware;  // the fake's frames have no size
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_TRUE((*decoder)->send_packet(packets[i])) << i;
            wait_idle(**decoder);
            while (auto frame = (*decoder)->receive_frame()) (frame->width ? software : hardware).push_back(frame->pts);
        }
        EXPECT_FALSE(software.empty());
        EXPECT_EQ(hardware, fed);
        EXPECT_EQ(s.provider->creates, creates + 1);
    }

    DesktopDecoders without(nullptr);
    auto decoder = without.video_decoder_inline(video.track);
    ASSERT_TRUE(decoder);
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE((*decoder)->send_packet(packets[i])) << i;
    EXPECT_EQ((*decoder)->send_packet(packets[4]).error(), MediaError::unsupported("range extension coding tools"));
}

}  // namespace
}  // namespace slx
