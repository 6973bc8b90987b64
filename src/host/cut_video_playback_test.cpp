// A video file cut inside one of its last packets, played through a session
// with the host's decoders: every complete picture is shown before the item
// ends on its "ends early" warning, whether the decoder runs inline or on a
// worker thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/decoders.hpp"
#include "player/session.hpp"
#include "testing/frame_stepper.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

// A worker-thread decoder whose frames are awaited, so the simulated clock
// never runs ahead of the worker and every run shows the same pictures.
class AwaitedDecoder final : public VideoDecoder {
public:
    explicit AwaitedDecoder(std::unique_ptr<VideoDecoder> worker) : worker_(std::move(worker)) {}

    MediaResult<void> send_packet(const Packet& packet) override { return worker_->send_packet(packet); }
    std::optional<VideoFrame> receive_frame() override {
        for (;;) {
            const bool busy = worker_->queued() > 0;
            if (auto frame = worker_->receive_frame()) return frame;
            if (!busy) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    void reset() override { worker_->reset(); }
    MediaResult<void> drain() override { return worker_->drain(); }
    size_t queued() const override { return 0; }

private:
    std::unique_ptr<VideoDecoder> worker_;
};

enum class DecoderPath : uint8_t { Inline, Worker };

class PathDecoders final : public DecoderFactory {
public:
    explicit PathDecoders(DecoderPath path) : path_(path) {}

    MediaResult<std::unique_ptr<AudioDecoder>> audio_decoder(const TrackInfo& track) override {
        return host_.audio_decoder(track);
    }
    VideoDecoderResult video_decoder(const TrackInfo& track) override {
        if (path_ == DecoderPath::Inline) return host_.video_decoder_inline(track);
        auto worker = host_.video_decoder(track);
        if (!worker) return worker;
        return std::make_unique<AwaitedDecoder>(std::move(*worker));
    }
    VideoDecoderResult video_decoder_inline(const TrackInfo& track) override {
        return host_.video_decoder_inline(track);
    }

private:
    DecoderPath path_;
    DesktopDecoders host_{nullptr};
};

TEST(CutVideoPlayback, ShowsEveryCompletePictureBeforeTheItemEnds) {
    struct Case {
        const char* fixture;
        size_t bytes_cut;
        // What ffmpeg decodes from the cut file.
        size_t complete_pictures;
    };
    // B-pyramid streams: the pictures held for reordering come out only
    // when the decoder is drained at the end of the data.
    const Case cases[] = {
        {"h264/b_pyramid.mkv", 200, 11},
        {"h264/b_pyramid.mkv", 800, 9},
        {"h264/b_pyramid_faststart.mp4", 100, 11},
        {"h264/b_pyramid_faststart.mp4", 300, 10},
    };
    for (const Case& c : cases) {
        for (const DecoderPath path : {DecoderPath::Inline, DecoderPath::Worker}) {
            SCOPED_TRACE(testing::Message() << c.fixture << " cut by " << c.bytes_cut << " bytes, "
                                            << (path == DecoderPath::Inline ? "inline" : "on a worker"));
            std::vector<uint8_t> bytes = test::read_testdata(c.fixture);
            ASSERT_GT(bytes.size(), c.bytes_cut);
            bytes.resize(bytes.size() - c.bytes_cut);
            Session session(test::memory_source(std::move(bytes)), std::make_shared<PathDecoders>(path));
            session.play();
            test::Stepper stepper;
            std::vector<int64_t> shown;
            uint64_t serial = stepper.picture.serial;
            ASSERT_TRUE(stepper.step_until(session, [&] {
                if (stepper.picture.serial != serial) {
                    serial = stepper.picture.serial;
                    shown.push_back(stepper.picture.pts_us);
                }
                return session.status() == SessionStatus::Ended;
            }));
            EXPECT_EQ(shown.size(), c.complete_pictures);
            EXPECT_TRUE(std::ranges::is_sorted(shown) && std::ranges::adjacent_find(shown) == shown.end());
            EXPECT_EQ(session.warnings(), std::vector<std::string>{"The file ends early: playing what is there."});
        }
    }
}

}  // namespace
}  // namespace slx
