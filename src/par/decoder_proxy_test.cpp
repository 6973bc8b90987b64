/*
 * Tests the worker decoder proxy against a fake decoder that runs on the worker thread and reports
 * to the test through a shared Control record. The fake answers one frame per packet and can fail
 * on a marked first byte. It can also hold frames until drain, or release extra frames without any
 * packet. The gate in Control stalls the worker inside send_packet, so a test can queue commands
 * behind it and check what reset, drain and errors do to them. Polling helpers wait for the
 * proxy's command count to reach zero before frames are read.
 */
#include "par/decoder_proxy.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

namespace slx::par {
namespace {

using namespace std::chrono_literals;

// What the test sees of the real decoder on the worker thread.
struct Control {
    std::mutex mutex;
    std::vector<int64_t> decoded;  // pts of every packet sent to the real decoder
    int resets = 0;
    int drains = 0;
    std::string thread_name;
    std::atomic<bool> gate_open{true};  // send_packet waits while closed
    // Set while send_packet waits on the gate, so a test knows the worker is stuck there.
    std::atomic<bool> in_send{false};
    std::atomic<bool> destroyed{false};
    // Frames that become ready on their own, as with work on other threads.
    std::atomic<int> background{0};
    // While set, each receive_frame on the fake turns one background unit into a frame with pts
    // -1.
    std::atomic<bool> release_background{false};
};

// Answers one frame per packet with the packet's pts; a first data byte 'E'
// or 'U' makes the packet fail with InvalidData or Unsupported. With
// hold_until_drain, frames are handed out only after drain.
class FakeDecoder final : public VideoDecoder {
public:
    FakeDecoder(std::shared_ptr<Control> control, bool hold_until_drain)
        : control_(std::move(control)), hold_(hold_until_drain) {
        // The constructor runs inside make, on the worker, so the recorded name is the worker
        // thread's.
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        control_->thread_name = name;
    }
    ~FakeDecoder() override { control_->destroyed = true; }

    MediaResult<void> send_packet(const Packet& packet) override {
        control_->in_send = true;
        while (!control_->gate_open) std::this_thread::sleep_for(100us);
        control_->in_send = false;
        {
            std::lock_guard lock(control_->mutex);
            control_->decoded.push_back(packet.pts);
        }
        // Failing packets are still recorded in decoded, so tests see that they reached the fake.
        if (!packet.data.empty() && packet.data[0] == 'E') return fail_invalid("broken packet");
        if (!packet.data.empty() && packet.data[0] == 'U') return fail_unsupported("odd profile");
        VideoFrame f;
        f.pts = packet.pts;
        (hold_ ? held_ : ready_).push_back(std::move(f));
        return {};
    }
    std::optional<VideoFrame> receive_frame() override {
        if (control_->release_background && control_->background > 0) {
            --control_->background;
            VideoFrame f;
            f.pts = -1;
            ready_.push_back(f);
        }
        if (ready_.empty()) return std::nullopt;
        VideoFrame f = std::move(ready_.front());
        ready_.pop_front();
        return f;
    }
    void reset() override {
        std::lock_guard lock(control_->mutex);
        ++control_->resets;
        ready_.clear();
        held_.clear();
    }
    MediaResult<void> drain() override {
        {
            std::lock_guard lock(control_->mutex);
            ++control_->drains;
        }
        for (auto& f : held_) ready_.push_back(std::move(f));
        held_.clear();
        // Held frames move to the ready queue before the failure, so a test can check both that
        // frames come out and that the proxy drops this error.
        return fail_invalid("drain errors are dropped");
    }
    // A nonzero count keeps the proxy's worker polling the fake instead of sleeping until the next
    // command.
    size_t queued() const override { return static_cast<size_t>(control_->background.load()); }

private:
    std::shared_ptr<Control> control_;
    bool hold_;
    std::deque<VideoFrame> ready_, held_;
};

std::unique_ptr<VideoDecoder> make_proxy(const std::shared_ptr<Control>& control, bool hold = false) {
    return spawn_decoder_thread([control, hold]() -> MediaResult<std::unique_ptr<VideoDecoder>> {
        return std::make_unique<FakeDecoder>(control, hold);
    });
}

Packet packet(int64_t pts, char first = 'p') {
    Packet p;
    p.pts = pts;
    p.data = {static_cast<uint8_t>(first)};
    return p;
}

// Waits until the proxy has finished every command it counts, not until the fake's own background
// work is done.
void wait_idle(const VideoDecoder& d) {
    while (d.queued() > 0) std::this_thread::sleep_for(100us);
}

template <class Predicate>
void wait_for(Predicate done) {
    while (!done()) std::this_thread::sleep_for(100us);
}

std::vector<int64_t> drain_frames(VideoDecoder& d) {
    std::vector<int64_t> pts;
    while (auto f = d.receive_frame()) pts.push_back(f->pts);
    return pts;
}

TEST(WorkerDecoderProxy, DecodesOnANamedWorkerThread) {
    auto control = std::make_shared<Control>();
    auto proxy = make_proxy(control);
    for (int64_t pts : {10, 20, 30}) ASSERT_TRUE(proxy->send_packet(packet(pts)));
    wait_idle(*proxy);
    EXPECT_EQ(drain_frames(*proxy), (std::vector<int64_t>{10, 20, 30}));
    EXPECT_EQ(control->thread_name, "slx-worker");
}

TEST(WorkerDecoderProxy, ResetDropsQueuedPacketsAndFrames) {
    auto control = std::make_shared<Control>();
    auto proxy = make_proxy(control);
    ASSERT_TRUE(proxy->send_packet(packet(1)));
    wait_idle(*proxy);  // frame 1 waits in the output queue

    control->gate_open = false;
    ASSERT_TRUE(proxy->send_packet(packet(2)));
    wait_for([&] { return control->in_send.load(); });  // packet 2 is being decoded
    for (int64_t pts : {3, 4, 5, 6}) ASSERT_TRUE(proxy->send_packet(packet(pts)));
    // One packet stuck at the gate plus four waiting: 1 + 4 = 5.
    EXPECT_EQ(proxy->queued(), 5u);
    proxy->reset();
    // The four waiting packets are gone at once; the reset itself is queued.
    EXPECT_EQ(proxy->queued(), 2u);
    EXPECT_FALSE(proxy->receive_frame());  // frame 1 was dropped
    control->gate_open = true;
    wait_idle(*proxy);
    // Packet 2 finishes after the reset, but its frame carries the old generation, so
    // receive_frame drops it.
    EXPECT_FALSE(proxy->receive_frame());  // frame 2 belongs to the old generation
    ASSERT_TRUE(proxy->send_packet(packet(7)));
    wait_idle(*proxy);
    EXPECT_EQ(drain_frames(*proxy), std::vector<int64_t>{7});
    std::lock_guard lock(control->mutex);
    // Packets 3 to 6 were taken back by reset and never reached the fake.
    EXPECT_EQ(control->decoded, (std::vector<int64_t>{1, 2, 7}));
    EXPECT_EQ(control->resets, 1);
}

TEST(WorkerDecoderProxy, DrainHandsOutHeldFrames) {
    auto control = std::make_shared<Control>();
    auto proxy = make_proxy(control, /*hold=*/true);
    for (int64_t pts : {1, 2}) ASSERT_TRUE(proxy->send_packet(packet(pts)));
    wait_idle(*proxy);
    EXPECT_FALSE(proxy->receive_frame());
    EXPECT_TRUE(proxy->drain());  // the real decoder's drain error is dropped
    wait_idle(*proxy);
    EXPECT_EQ(drain_frames(*proxy), (std::vector<int64_t>{1, 2}));
    // A drain sent before a reset is ignored.
    control->gate_open = false;
    ASSERT_TRUE(proxy->send_packet(packet(3)));
    wait_for([&] { return control->in_send.load(); });
    // This drain carries the generation from before the reset below, so the worker skips it and
    // the fake's drain count stays 1.
    EXPECT_TRUE(proxy->drain());
    proxy->reset();
    control->gate_open = true;
    wait_idle(*proxy);
    std::lock_guard lock(control->mutex);
    EXPECT_EQ(control->drains, 1);
}

TEST(WorkerDecoderProxy, DecodingErrorKeepsItsKindAndComesOnce) {
    struct Case {
        char first;
        MediaError error;
    };
    const Case cases[] = {{'E', MediaError::invalid("broken packet")}, {'U', MediaError::unsupported("odd profile")}};
    for (const auto& c : cases) {
        auto control = std::make_shared<Control>();
        auto proxy = make_proxy(control);
        control->gate_open = false;  // both fail after both were sent
        ASSERT_TRUE(proxy->send_packet(packet(1, c.first)));
        // The error slot already holds packet 1's error, so packet 2's failure is dropped.
        ASSERT_TRUE(proxy->send_packet(packet(2, 'E')));  // a later failure before the report is not kept
        control->gate_open = true;
        wait_idle(*proxy);
        // Packet 3 is queued before the stored error is taken, so it is still decoded and yields a
        // frame.
        const auto reported = proxy->send_packet(packet(3));
        ASSERT_FALSE(reported);
        EXPECT_EQ(reported.error(), c.error);
        wait_idle(*proxy);
        EXPECT_TRUE(proxy->send_packet(packet(4)));
        wait_idle(*proxy);
        // Packets 1 and 2 failed and made no frames.
        EXPECT_EQ(drain_frames(*proxy), (std::vector<int64_t>{3, 4}));
    }
}

TEST(WorkerDecoderProxy, CreationFailure) {
    struct Case {
        MediaError made;
        MediaError answered;
    };
    // The second and third cases show a non-Unsupported error coming back as Unsupported, carrying
    // the original error's to_string text.
    const Case cases[] = {
        {MediaError::unsupported("not an AV1 stream: vp9"), MediaError::unsupported("not an AV1 stream: vp9")},
        {MediaError::invalid("dav1d: opening the decoder failed (-12)"),
         MediaError::unsupported("invalid data: dav1d: opening the decoder failed (-12)")},
        {MediaError::eof(), MediaError::unsupported("unexpected end of data")},
    };
    for (const auto& c : cases) {
        auto proxy = spawn_decoder_thread(
            [e = c.made]() -> MediaResult<std::unique_ptr<VideoDecoder>> { return std::unexpected(e); });
        // Packets sent before the failure is known are dropped by the thread.
        MediaResult<void> r;
        while ((r = proxy->send_packet(packet(1)))) std::this_thread::sleep_for(100us);
        // The loop ends on the first send_packet after the worker has stored the creation error;
        // earlier packets were queued and discarded.
        EXPECT_EQ(r.error(), c.answered);
        EXPECT_EQ(proxy->send_packet(packet(2)).error(), c.answered);
        EXPECT_EQ(proxy->drain().error(), c.answered);
        // The worker counts off discarded commands, so queued() still reaches zero.
        wait_idle(*proxy);
        EXPECT_FALSE(proxy->receive_frame());
    }
}

TEST(WorkerDecoderProxy, FramesFinishedElsewhereArriveWithoutAPacket) {
    auto control = std::make_shared<Control>();
    // Two frames will appear without packets; until then the fake reports them as queued work.
    control->background = 2;
    auto proxy = make_proxy(control);
    ASSERT_TRUE(proxy->send_packet(packet(1)));
    // The proxy's queued() counts only its own commands, so it reaches zero while the fake still
    // reports background work.
    wait_for([&] { return proxy->queued() == 0; });
    EXPECT_EQ(drain_frames(*proxy), std::vector<int64_t>{1});
    control->release_background = true;  // the decoder's own threads finish
    std::vector<int64_t> late;
    wait_for([&] {
        for (auto pts : drain_frames(*proxy)) late.push_back(pts);
        return late.size() == 2;
    });
    // No packet was sent for these; the worker's bounded polling found them.
    EXPECT_EQ(late, (std::vector<int64_t>{-1, -1}));
}

TEST(WorkerDecoderProxy, DestroyingDropsTheDecoderOnItsThread) {
    auto control = std::make_shared<Control>();
    auto proxy = make_proxy(control);
    ASSERT_TRUE(proxy->send_packet(packet(1)));
    wait_idle(*proxy);
    // Resets the unique_ptr, destroying the proxy; the fake is then destroyed on the worker
    // thread.
    proxy.reset();
    wait_for([&] { return control->destroyed.load(); });
}

// Packets, resets and drains in a random mix; afterwards only frames sent
// after the last reset come out, in order.
TEST(WorkerDecoderProxy, ResetDuringDecodeStress) {
    // A fixed seed keeps each run's sequence of steps the same.
    std::mt19937 random(7);
    for (int run = 0; run < 20; ++run) {
        auto control = std::make_shared<Control>();
        // Odd runs hold frames until a drain.
        auto proxy = make_proxy(control, run % 2 == 1);
        std::vector<int64_t> since_reset;
        int64_t pts = 0;
        for (int step = 0; step < 300; ++step) {
            // Of 20 values, 0 resets, 1 drains and the other 18 send a packet.
            const auto what = random() % 20;
            if (what == 0) {
                proxy->reset();
                since_reset.clear();
            } else if (what == 1) {
                ASSERT_TRUE(proxy->drain());
            } else {
                ASSERT_TRUE(proxy->send_packet(packet(++pts)));
                since_reset.push_back(pts);
            }
            while (auto f = proxy->receive_frame()) {
                // Any frame handed out belongs to the current generation.
                ASSERT_NE(std::find(since_reset.begin(), since_reset.end(), f->pts), since_reset.end());
                // Frames leave in pts order, so once a frame is seen no earlier packet may still
                // produce one.
                std::erase_if(since_reset, [&](int64_t p) { return p <= f->pts; });
            }
        }
        // A final drain releases held frames, so every packet since the last reset must now come
        // out.
        ASSERT_TRUE(proxy->drain());
        wait_idle(*proxy);
        std::vector<int64_t> rest = drain_frames(*proxy);
        EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end()));
        EXPECT_EQ(rest, since_reset);
    }
}

}  // namespace
}  // namespace slx::par
