/*
 * Tests HostAudioOutput in three ways. First, the silent sink runs against a ManualClock and
 * explicit ticks, so the frames it consumes are exact. Second, fill_callback is called directly to
 * check sample conversion, channel layout, underrun and latency. Third, the device path runs
 * against a fake PCM to check which configuration open picks, the fallback to silence with its
 * stderr message, and the output thread's recovery, failure and pacing. The thread tests use the
 * real clock and poll with wait_for, because the thread runs on its own schedule.
 */
#include "host/audio_output.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "host/audio_stream.hpp"
#include "testing/fake_pcm.hpp"
#include "testing/manual_clock.hpp"

namespace slx {
namespace {

using namespace std::chrono_literals;
using test::FakePcmState;
using test::ManualClock;

// The frame count is truncated before it is multiplied by the channel count. For example, 1.0 s at
// 48 kHz stereo gives 48,000 frames, which is 96,000 samples.
std::vector<float> seconds_of(double seconds, uint32_t rate, uint16_t channels, float value = 0.25f) {
    return std::vector<float>(static_cast<size_t>(seconds * rate) * channels, value);
}

// Passing true for no_audio makes every open take the silent sink. The sink then moves only when
// the manual clock is advanced and tick or set_paused is called.
struct Silent {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    HostAudioOutput output{true, clock};
    // Reads the ring's counter of frames actually consumed. This differs from buffered, which is
    // only an estimate.
    uint64_t played() const { return output.ring()->frames_played.load(); }
    // Queues `seconds` of stereo at 48 kHz and lets the sink run.
    void start(double seconds) {
        output.open(48'000, 2);
        output.set_paused(false);
        AudioRing::push(output, seconds_of(seconds, 48'000, 2));
    }
};

TEST(SilentSink, ConsumesAtTheOutputRate) {
    Silent s;
    // With no_audio, the format that open reports is exactly the one requested.
    EXPECT_EQ(s.output.open(48'000, 2), (OutputFormat{48'000, 2}));
    s.output.set_paused(false);
    // push returns the frames accepted: 96,000 samples over 2 channels is 48,000 frames.
    ASSERT_EQ(AudioRing::push(s.output, seconds_of(1.0, 48'000, 2)), 48'000u);
    s.clock->advance(500ms);
    s.output.tick();
    // 500 ms at 48 kHz is 24,000 frames, half of what was queued.
    EXPECT_EQ(s.played(), 24'000u);
    EXPECT_EQ(AudioRing::buffered(s.output), 24'000u);
    // More time than is queued: the shortfall is not owed later.
    s.clock->advance(2s);
    s.output.tick();
    // The 2 s tick would cover 96,000 frames, but only the remaining 24,000 are queued, so the
    // count stops at 48,000.
    EXPECT_EQ(s.played(), 48'000u);
    EXPECT_EQ(AudioRing::buffered(s.output), 0u);
    // A fresh half second stays fully buffered afterwards, so the 72,000 frames of excess time
    // were dropped rather than owed.
    ASSERT_EQ(AudioRing::push(s.output, seconds_of(0.5, 48'000, 2)), 24'000u);
    EXPECT_EQ(AudioRing::buffered(s.output), 24'000u);
}

TEST(SilentSink, BufferedFallsSmoothlyAndNeverBelowZero) {
    Silent s;
    s.output.open(48'000, 1);
    s.output.set_paused(false);
    // Ten mono samples are ten frames.
    AudioRing::push(s.output, std::vector<float>(10, 0.0f));
    // One frame lasts about 20.8 us: between two frames the estimate holds.
    s.clock->advance(10us);
    // 10 us at 48 kHz is 0.48 of a frame, which floors to 0, so all 10 frames still count as
    // buffered.
    EXPECT_EQ(AudioRing::buffered(s.output), 10u);
    s.clock->advance(11us);
    // 21 us in total is about 1.008 frames, so one frame is counted as gone.
    EXPECT_EQ(AudioRing::buffered(s.output), 9u);
    s.clock->advance(1s);
    // A second's worth of frames far exceeds the 10 queued, and the estimate clamps at 0 instead
    // of wrapping.
    EXPECT_EQ(AudioRing::buffered(s.output), 0u);
    // The estimate consumed nothing.
    EXPECT_EQ(s.played(), 0u);
}

// open leaves the sink paused here, because set_paused(false) is not called until later.
TEST(SilentSink, PausedTimeIsNeverConsumed) {
    Silent s;
    s.output.open(48'000, 2);
    AudioRing::push(s.output, seconds_of(1.0, 48'000, 2));
    s.clock->advance(10s);
    // Ten seconds pass while paused, yet the buffered estimate still counts nothing as played.
    EXPECT_EQ(AudioRing::buffered(s.output), 48'000u);
    s.output.tick();
    EXPECT_EQ(s.played(), 0u);
    s.output.set_paused(false);
    // Unpausing must not charge the paused 10 s either. It restarts the time base rather than
    // consuming it.
    EXPECT_EQ(AudioRing::buffered(s.output), 48'000u);
    s.clock->advance(100ms);
    s.output.tick();
    // 100 ms at 48 kHz is 4,800 frames.
    EXPECT_EQ(s.played(), 4'800u);
}

TEST(SilentSink, SetPausedLetsTheSinkCatchUpFirst) {
    Silent s;
    s.start(1.0);
    s.clock->advance(250ms);
    // Pausing first consumes the 250 ms that ran unpaused. That is 12,000 frames, counted without
    // any tick.
    s.output.set_paused(true);
    EXPECT_EQ(s.played(), 12'000u);
    s.clock->advance(5s);
    s.output.set_paused(false);
    s.output.tick();
    // The 5 s spent paused adds nothing to the count.
    EXPECT_EQ(s.played(), 12'000u);
}

TEST(SilentSink, CarriesFractionsOfAFrame) {
    Silent s;
    // At 1 kHz one frame lasts 1 ms, so each 250 us tick is a quarter of a frame.
    s.output.open(1'000, 1);
    s.output.set_paused(false);
    AudioRing::push(s.output, std::vector<float>(1'000, 0.0f));
    for (int i = 0; i < 12; ++i) {
        s.clock->advance(250us);
        s.output.tick();
    }
    // Twelve ticks make 3 ms, which is 3 frames. Because the quarter-frame remainders are carried,
    // no tick is lost to flooring on its own.
    EXPECT_EQ(s.played(), 3u);
}

TEST(SilentSink, NoAudioGivesTheRequestSilently) {
    Silent s;
    EXPECT_EQ(s.output.backend_label(), "closed");
    testing::internal::CaptureStderr();
    // Six channels at 44.1 kHz are granted as requested, and nothing is printed.
    EXPECT_EQ(s.output.open(44'100, 6), (OutputFormat{44'100, 6}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.output.backend_label(), "none");
    // The silent sink reports no device latency.
    EXPECT_FALSE(s.output.device_latency_us());
}

// A ring holding `samples` (one channel per ring frame), not consumed by
// anything but the callback under test.
struct Filled {
    // The ring is unpaused directly through its atomic, so no set_paused call or tick runs. The
    // gain goes in through set_volume, and the conversion tests scale by it.
    Filled(uint16_t channels, const std::vector<float>& samples, float gain = 1.0f) {
        s.output.open(48'000, channels);
        AudioRing::push(s.output, samples);
        s.output.ring()->set_volume(gain);
        s.output.ring()->paused.store(false);
    }
    Silent s;
    std::shared_ptr<AudioRing> ring() const { return s.output.ring(); }
};

// Runs a single callback over a fresh ring and returns exactly one buffer's worth of device
// samples.
template <typename T>
std::vector<T> fill(uint32_t device_channels, uint16_t ring_channels, const std::vector<float>& samples, float gain,
                    bool paused = false) {
    Filled f(ring_channels, samples, gain);
    f.ring()->paused.store(paused);
    // The fields are an empty scratch, the ring, the device channel count, the ring channel count
    // and a last playback time of 0.
    audio::CallbackState state{{}, f.ring(), device_channels, ring_channels, 0};
    // The ring frames (samples divided by ring channels) times the device channels. For example, 4
    // samples at 2 ring channels on 6 device channels gives 12.
    std::vector<T> out(samples.size() / ring_channels * device_channels);
    audio::fill_callback<T>(state, std::span<T>(out), 0, 0);
    return out;
}

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();
// The list covers both full scales, a half, an over-range value, NaN and both infinities.
const std::vector<float> inputs{1.0f, -1.0f, 0.5f, 2.0f, not_a_number, infinity, -infinity};

template <typename T>
void expect_conversion(const std::vector<T>& at_full, const std::vector<T>& at_half) {
    EXPECT_EQ(fill<T>(1, 1, inputs, 1.0f), at_full);
    EXPECT_EQ(fill<T>(1, 1, inputs, 0.5f), at_half);
}

// The expectations show the rules. A value is scaled by 2 to the power of one less than the
// format's bits: 0.5 gives 16384 in S16 and 2^30 in S32. Results are clamped to the format's
// range, so 2.0 is full scale even at half gain. NaN and infinities become the format's silence.
// Unsigned formats are offset to their midpoint, so 0.5 in U8 is 128 + 64 = 192.
TEST(FillCallback, ConvertsToEachFormat) {
    expect_conversion<int16_t>({32767, -32768, 16384, 32767, 0, 0, 0}, {16384, -16384, 8192, 32767, 0, 0, 0});
    expect_conversion<int8_t>({127, -128, 64, 127, 0, 0, 0}, {64, -64, 32, 127, 0, 0, 0});
    expect_conversion<uint8_t>({255, 0, 192, 255, 128, 128, 128}, {192, 64, 160, 255, 128, 128, 128});
    expect_conversion<uint16_t>({65535, 0, 49152, 65535, 32768, 32768, 32768},
                                {49152, 16384, 40960, 65535, 32768, 32768, 32768});
    expect_conversion<int32_t>({2147483647, -2147483647 - 1, 1073741824, 2147483647, 0, 0, 0},
                               {1073741824, -1073741824, 536870912, 2147483647, 0, 0, 0});
    expect_conversion<float>({1.0f, -1.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f}, {0.5f, -0.5f, 0.25f, 1.0f, 0.0f, 0.0f, 0.0f});
    expect_conversion<double>({1.0, -1.0, 0.5, 1.0, 0.0, 0.0, 0.0}, {0.5, -0.5, 0.25, 1.0, 0.0, 0.0, 0.0});
}

// Paused output is the format's midpoint, 128 or 32768, not zero bytes.
TEST(FillCallback, PausedGivesTheFormatsSilence) {
    EXPECT_EQ(fill<uint8_t>(1, 1, {1.0f, -1.0f}, 1.0f, true), (std::vector<uint8_t>{128, 128}));
    EXPECT_EQ(fill<uint16_t>(1, 1, {1.0f, -1.0f}, 1.0f, true), (std::vector<uint16_t>{32768, 32768}));
}

TEST(FillCallback, ExtraDeviceChannelsStaySilent) {
    // Each of the 2 frames fills the first two of its 6 device channels, and the other four are
    // zero.
    const auto out = fill<float>(6, 2, {0.5f, -0.5f, 0.25f, -0.25f}, 1.0f);
    EXPECT_EQ(out, (std::vector<float>{0.5f, -0.5f, 0, 0, 0, 0, 0.25f, -0.25f, 0, 0, 0, 0}));
}

TEST(FillCallback, UnderrunIsSilenceAndCountsOnlyWhatWasRead) {
    Filled f(1, {0.5f, 0.5f});
    audio::CallbackState state{{}, f.ring(), 1, 1, 0};
    std::vector<uint8_t> out(4);
    // Four frames are asked for, but only two are queued.
    audio::fill_callback<uint8_t>(state, std::span<uint8_t>(out), 0, 0);
    // 0.5 becomes 192 in U8. The two frames with nothing behind them get U8 silence, 128.
    EXPECT_EQ(out, (std::vector<uint8_t>{192, 192, 128, 128}));
    // Only the 2 frames actually read are counted as played, not the 4 written.
    EXPECT_EQ(f.ring()->frames_played.load(), 2u);
}

TEST(FillCallback, LatencySettlesOnASteadyDelay) {
    Filled f(1, {});
    audio::CallbackState state{{}, f.ring(), 1, 1, 0};
    std::vector<float> out(8);
    uint64_t now = 1'000'000'000;
    for (int i = 0; i < 23; ++i) {
        // Each callback is heard 20 ms after it runs, and callbacks come every 20 ms.
        audio::fill_callback<float>(state, std::span<float>(out), now, now + 20'000'000);
        now += 20'000'000;
        // The reported latency never drops below the actual 20 ms delay.
        EXPECT_GE(f.ring()->latency_us.load(), 20'000);
    }
    // After 23 callbacks the value is pinned at exactly 20,924 us.
    EXPECT_EQ(f.ring()->latency_us.load(), 20'924);
}

// Opening against a fake device.
struct OnFake {
    // The state is shared with the fake opener, so the test can read the chosen configuration and
    // the write counts and can inject errors.
    std::shared_ptr<FakePcmState> device = std::make_shared<FakePcmState>();
    std::unique_ptr<HostAudioOutput> output;
    HostAudioOutput& make() {
        // The real clock is used because the output thread does its pacing on CLOCK_MONOTONIC, not
        // on this clock.
        output = std::make_unique<HostAudioOutput>(false, system_clock(), test::fake_opener(device));
        return *output;
    }
};

TEST(OpenOutput, ChoosesTheConfiguration) {
    struct Case {
        const char* what;
        std::vector<test::FakePcmRange> ranges;
        OutputFormat result;
        uint16_t device_channels;
    };
    // Each range is read as channels, lowest rate and highest rate. The request is always 48 kHz
    // stereo.
    const Case cases[] = {
        {"request in range", {{2, 44'100, 48'000}}, {48'000, 2}, 2},
        {"six channels only", {{6, 44'100, 44'100}}, {44'100, 2}, 6},
        {"mono only", {{1, 32'000, 32'000}}, {32'000, 1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OnFake f;
        f.device->ranges = c.ranges;
        testing::internal::CaptureStderr();
        // With six channels only, the ring stays stereo and the device runs with 6 channels. With
        // mono only, the ring drops to 1 channel. In both cases the rate falls to the one the
        // device has.
        EXPECT_EQ(f.make().open(48'000, 2), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(f.device->config.channels, c.device_channels);
        EXPECT_EQ(f.output->backend_label(), "alsa:fake");
        EXPECT_EQ(f.output->format(), c.result);
        // A device sink always reports a latency.
        EXPECT_TRUE(f.output->device_latency_us());
    }
}

TEST(OpenOutput, PicksTheFirstFormatWeConvert) {
    OnFake f;
    f.device->formats = {SampleFormat::U8, SampleFormat::S16, SampleFormat::S32};
    // U8, S16 and S32 are all convertible.
    f.make().open(48'000, 2);
    // S32 wins over both U8 and S16.
    EXPECT_EQ(f.device->config.format, SampleFormat::S32);
}

TEST(OpenOutput, RefusedDevicesPlaySilently) {
    struct Case {
        const char* what;
        std::vector<test::FakePcmRange> ranges;
        std::set<SampleFormat> formats;
        std::string message;
    };
    // Each refusal prints its reason and plays silently at the requested format.
    const Case cases[] = {
        {"24-bit only",
         {{2, 48'000, 48'000}},
         {},
         "solvane: no sound (unsupported sample format S24_LE); playing silently\n"},
        {"rate 10 MHz",
         {{2, 10'000'000, 10'000'000}},
         {SampleFormat::F32},
         "solvane: no sound (unusable sample rate); playing silently\n"},
        {"no configuration", {}, {SampleFormat::F32}, "solvane: no sound (no configurations); playing silently\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OnFake f;
        f.device->ranges = c.ranges;
        f.device->formats = c.formats;
        testing::internal::CaptureStderr();
        // Even when refused, open answers with the requested format, so the caller keeps going as
        // it would with the silent sink.
        EXPECT_EQ(f.make().open(48'000, 2), (OutputFormat{48'000, 2}));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        // The label "none" marks the silent fallback, unlike "closed" before any open.
        EXPECT_EQ(f.output->backend_label(), "none");
    }
}

TEST(OpenOutput, FailedOpenerPlaysSilently) {
    // An opener that fails before any device exists.
    HostAudioOutput output(false, system_clock(), [] {
        return std::expected<std::unique_ptr<PcmDevice>, std::string>(std::unexpected("No such device"));
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(output.open(48'000, 2), (OutputFormat{48'000, 2}));
    // The opener's error text appears inside the message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "solvane: no sound (No such device); playing silently\n");
}

// The output thread against the fake.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(OutputThread, PlaysTheRingAndSilenceWhilePaused) {
    OnFake f;
    auto& output = f.make();
    output.open(48'000, 2);
    // 0.05 s at 48 kHz is 2,400 frames.
    ASSERT_EQ(AudioRing::push(output, seconds_of(0.05, 48'000, 2, 0.5f)), 2'400u);
    // 960 frames is 20 ms. The thread writes even while paused.
    ASSERT_TRUE(wait_for([&] { return f.device->frames.load() >= 960; }));
    EXPECT_EQ(output.ring()->frames_played.load(), 0u);  // paused: silence only
    output.set_paused(false);
    // Once unpaused, exactly the 2,400 queued frames are played.
    ASSERT_TRUE(wait_for([&] { return output.ring()->frames_played.load() == 2'400; }));
    EXPECT_FALSE(output.ring()->failed.load());
}

TEST(OutputThread, RecoversFromUnderrunAndSuspend) {
    // -EPIPE and -ESTRPIPE are recovered. -EINTR and -EAGAIN are only retried.
    for (const long err : {-EPIPE, -ESTRPIPE, -EINTR, -EAGAIN}) {
        SCOPED_TRACE(err);
        OnFake f;
        auto& output = f.make();
        output.open(48'000, 2);
        // Waiting for two writes first ensures the error lands on a running stream.
        ASSERT_TRUE(wait_for([&] { return f.device->writes.load() >= 2; }));
        {
            const std::lock_guard guard(f.device->lock);
            f.device->write_errors.push_back(err);
        }
        const uint64_t before = f.device->writes.load();
        // Three further writes show that the stream kept going after the error.
        ASSERT_TRUE(wait_for([&] { return f.device->writes.load() >= before + 3; }));
        EXPECT_FALSE(output.ring()->failed.load());
        const std::lock_guard guard(f.device->lock);
        // Each recoverable error leads to exactly one recover call, with that same code.
        if (err == -EPIPE || err == -ESTRPIPE) EXPECT_EQ(f.device->recovered, std::vector<int>{static_cast<int>(err)});
        else EXPECT_TRUE(f.device->recovered.empty());
    }
}

TEST(OutputThread, LostDeviceFailsAndAnotherOpenRecovers) {
    // Any other write error ends the stream at once.
    for (const long err : {-ENODEV, -EBADFD, -EIO}) {
        SCOPED_TRACE(err);
        OnFake f;
        auto& output = f.make();
        output.open(48'000, 2);
        {
            const std::lock_guard guard(f.device->lock);
            f.device->write_errors.push_back(err);
        }
        ASSERT_TRUE(wait_for([&] { return output.ring()->failed.load(); }));
        const uint64_t writes = f.device->writes.load();
        std::this_thread::sleep_for(60ms);
        // No writes occur during 60 ms, so the thread has exited instead of retrying.
        EXPECT_EQ(f.device->writes.load(), writes);  // the thread has ended
        EXPECT_EQ(output.open(48'000, 2), (OutputFormat{48'000, 2}));
        EXPECT_FALSE(output.ring()->failed.load());
        // A second open opens the device again, and it clears the failed flag.
        EXPECT_EQ(f.device->opens.load(), 2);
        ASSERT_TRUE(wait_for([&] { return f.device->writes.load() > writes + 2; }));
        EXPECT_FALSE(output.ring()->failed.load());
    }
}

TEST(OutputThread, FailedRecoveryFails) {
    OnFake f;
    auto& output = f.make();
    output.open(48'000, 2);
    {
        const std::lock_guard guard(f.device->lock);
        f.device->write_errors.push_back(-EPIPE);
        // The recovery itself fails, and that counts as a device failure.
        f.device->recover_results.push_back(-EIO);
    }
    ASSERT_TRUE(wait_for([&] { return output.ring()->failed.load(); }));
}

TEST(OutputThread, UnendingUnderrunsFailWithinASecond) {
    OnFake f;
    auto& output = f.make();
    output.open(48'000, 2);
    {
        const std::lock_guard guard(f.device->lock);
        // Every write underruns while each recovery succeeds, so no write ever lands. The recovery
        // timer is therefore never cleared and runs out after a second.
        f.device->write_errors.assign(10'000, -EPIPE);
    }
    ASSERT_TRUE(wait_for([&] { return output.ring()->failed.load(); }, 3s));
}

TEST(OutputThread, DeviceThatTakesNothingFails) {
    OnFake f;
    // Every write takes 0 frames, so no write counts as progress. The 2 s stall limit ends the
    // stream, and the 4 s wait leaves room for that.
    f.device->write_limit = 0;
    auto& output = f.make();
    output.open(48'000, 2);
    ASSERT_TRUE(wait_for([&] { return output.ring()->failed.load(); }, 4s));
}

TEST(OutputThread, ShortWritesContinue) {
    OnFake f;
    // Each write takes at most 100 frames, so a period goes out in several pieces.
    f.device->write_limit = 100;
    auto& output = f.make();
    output.open(48'000, 1);
    output.set_paused(false);
    std::vector<float> ramp(1'920);
    // The values i/2048 are exact in float, so the check can compare for equality.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 2048.0f;
    ASSERT_EQ(AudioRing::push(output, ramp), ramp.size());
    ASSERT_TRUE(wait_for([&] { return output.ring()->frames_played.load() == ramp.size(); }));
    ASSERT_TRUE(wait_for([&] { return f.device->frames.load() >= 1'920 * 2; }));
    const std::lock_guard guard(f.device->lock);
    // Two device channels, float: the ramp arrives whole and in order on the first.
    const auto* samples = reinterpret_cast<const float*>(f.device->data.data());
    for (size_t i = 0; i < ramp.size(); ++i) ASSERT_EQ(samples[2 * i], ramp[i]) << i;
}

// The fake takes any amount at once, so the clock alone limits the thread.
TEST(OutputThread, IsPacedByTheClock) {
    OnFake f;
    auto& output = f.make();
    const auto started = std::chrono::steady_clock::now();
    output.open(48'000, 2);
    std::this_thread::sleep_for(1s);
    const uint64_t frames = f.device->frames.load();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The thread never gets more than one buffer ahead of the clock: 48,000 frames per elapsed
    // second plus buffer_frames.
    EXPECT_LE(frames, static_cast<uint64_t>(48'000 * elapsed) + f.device->buffer_frames);
    // It still keeps up with at least half the rate.
    EXPECT_GE(frames, 48'000u / 2);
}

TEST(OutputThread, ReleaseWakesAndJoinsTheRunningThread) {
    OnFake f;
    auto& output = f.make();
    output.open(48'000, 2);
    ASSERT_TRUE(wait_for([&] { return f.device->writes.load() >= 2; }));
    // Opening again releases the first stream: its thread is woken out of its
    // wait and joined, and the new stream runs. How fast is the benchmark's
    // business, not the test's.
    output.open(48'000, 2);
    // The second open opened the device a second time.
    EXPECT_EQ(f.device->opens.load(), 2);
    const uint64_t before = f.device->writes.load();
    // Further writes prove that the new stream's thread is running.
    EXPECT_TRUE(wait_for([&] { return f.device->writes.load() > before; }));
}

}  // namespace
}  // namespace slx
