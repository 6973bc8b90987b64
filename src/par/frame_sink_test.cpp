/*
 * Tests the frame sink with an engine whose constructor and handler report to one process-wide
 * EngineControl, since the sink thread makes the engine itself. A closed gate stalls DecodePicture
 * messages inside handle, so a test can fill the sink and check which posts wait. The file also
 * tests the slice executor's job limit and what new_sliced_decoder hands a decoder's create.
 */
#include "par/frame_sink.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace slx::par {
namespace {

using namespace std::chrono_literals;

// The engine runs on the sink thread, which makes it; the test steers it
// through this process-wide record.
struct EngineControl {
    std::atomic<bool> gate_open{true};  // DecodePicture messages wait while closed
    std::atomic<int> engines{0};
    std::mutex mutex;
    std::vector<int> handled;
};
// Shared by all tests in this file, so the engine count is compared against its value at the start
// of a test.
EngineControl control;

struct FakeEngine {
    struct Message {
        bool decode_picture;
        int id;
        bool is_decode_picture() const { return decode_picture; }
    };
    using Picture = int;

    FakeEngine() { ++control.engines; }
    void handle(Message m, std::deque<Picture>& output) {
        if (m.decode_picture) {
            while (!control.gate_open) std::this_thread::sleep_for(100us);
            // Only DecodePicture messages produce a picture, which carries their id.
            output.push_back(m.id);
        }
        std::lock_guard lock(control.mutex);
        control.handled.push_back(m.id);
    }
};

// Runs `call` on another thread and answers whether it finished within
// `grace`: generous for calls that must not wait, short for calls that must.
template <class F>
bool finishes_within(std::future<void>& done, std::chrono::milliseconds grace, F call) {
    // Storing the future in done keeps this function from waiting on a stuck call; the test joins
    // it later with get.
    done = std::async(std::launch::async, call);
    return done.wait_for(grace) == std::future_status::ready;
}

TEST(FrameSink, HandlesMessagesInOrderAndHandsOutPictures) {
    control.gate_open = true;
    control.handled.clear();
    const int engines = control.engines;
    auto sink = new_frame_sink<FakeEngine>();
    // Odd ids are DecodePicture messages, so pictures 1, 3 and 5 come out.
    for (int id = 1; id <= 6; ++id) sink.post({id % 2 == 1, id});
    sink.wait_idle();
    EXPECT_EQ(sink.queued(), 0u);
    EXPECT_EQ(control.engines, engines + 1);  // made once, on the sink thread
    {
        std::lock_guard lock(control.mutex);
        EXPECT_EQ(control.handled, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    }
    // Pictures are appended after the existing 0.
    std::deque<int> out{0};
    sink.take_output(out);
    EXPECT_EQ(out, (std::deque<int>{0, 1, 3, 5}));
    // The output was already taken, so a second take adds nothing.
    sink.take_output(out);
    EXPECT_EQ(out.size(), 4u);
    // Nothing pending: returns at once.
    sink.wait_idle();
}

TEST(FrameSink, FourthDecodePictureWaits) {
    control.gate_open = false;
    auto sink = new_frame_sink<FakeEngine>();
    // Message 1 is stuck at the gate, so three DecodePicture messages stay unhandled, reaching
    // max_decode_pictures_ahead.
    for (int id = 1; id <= 3; ++id) sink.post({true, id});
    EXPECT_EQ(sink.queued(), 3u);
    std::future<void> other, fourth;
    // Other kinds are never held back.
    EXPECT_TRUE(finishes_within(other, 5s, [&] { sink.post({false, 10}); }));
    EXPECT_FALSE(finishes_within(fourth, 50ms, [&] { sink.post({true, 4}); }));
    control.gate_open = true;  // the sink thread finishes the first picture
    // Handling message 1 drops the count to 2 and wakes the waiting post.
    fourth.get();
    sink.wait_idle();
    std::deque<int> out;
    sink.take_output(out);
    // Message 10 is not a DecodePicture and adds no picture.
    EXPECT_EQ(out, (std::deque<int>{1, 2, 3, 4}));
}

TEST(SliceExecutor, JobPastTheLimitWaits) {
    auto executor = new_slice_executor(2);
    // With 2 threads, three jobs may be outstanding; the fourth spawn waits.
    EXPECT_EQ(executor.limit(), 3u);
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    auto blocked_job = [&] {
        while (!release) std::this_thread::sleep_for(100us);
        ++ran;
    };
    std::future<void> third, fourth;
    executor.spawn(blocked_job);
    executor.spawn(blocked_job);
    EXPECT_TRUE(finishes_within(third, 5s, [&] { executor.spawn(blocked_job); }));
    EXPECT_FALSE(finishes_within(fourth, 50ms, [&] { executor.spawn(blocked_job); }));
    release = true;
    fourth.get();
    while (ran < 4) std::this_thread::sleep_for(100us);
}

TEST(SliceExecutor, ZeroThreadsMeansOne) { EXPECT_EQ(new_slice_executor(0).limit(), 2u); }

// What new_sliced_decoder hands the decoder.
struct Built {
    bool sink = false;
    bool executor = false;
    size_t limit = 0;
};
Built built;

struct SlicedFakeDecoder {
    using Engine = FakeEngine;
    static MediaResult<std::unique_ptr<VideoDecoder>> create(const TrackInfo& track,
                                                             std::optional<FrameSink<Engine>> sink,
                                                             std::optional<SliceExecutor> executor) {
        // Records what create received, then fails so the test can check that the error is passed
        // back unchanged.
        built = {sink.has_value(), executor.has_value(), executor ? executor->limit() : 0};
        return fail_unsupported("not an H.264 stream: " + track.codec);
    }
};

TEST(NewSlicedDecoder, BuildsSinkAlwaysAndExecutorOnRequest) {
    TrackInfo track;
    track.codec = "hevc";
    track.kind = TrackKind::Video;
    // With 0 slice threads no executor is made, but a sink always is.
    const auto r = new_sliced_decoder<SlicedFakeDecoder>(track, 0);
    EXPECT_EQ(r.error(), MediaError::unsupported("not an H.264 stream: hevc"));  // passed on unchanged
    EXPECT_TRUE(built.sink);
    EXPECT_FALSE(built.executor);
    (void)new_sliced_decoder<SlicedFakeDecoder>(track, 2);
    EXPECT_TRUE(built.sink);
    EXPECT_TRUE(built.executor);
    EXPECT_EQ(built.limit, 3u);
}

}  // namespace
}  // namespace slx::par
