/*
 * A fake PcmDevice whose answers all come from a FakePcmState that the test and every FakePcm
 * built over it share through a shared_ptr. Capability queries read the state's ranges and
 * formats. configure copies the requested rate, channels and format, together with the state's
 * buffer and period sizes, into `config`, which later sets how many bytes each written frame
 * takes. Writes and recovers first return any scripted results, and otherwise record what they
 * were given. fake_opener counts how often a device was opened.
 */
#pragma once

// A playback device for tests: its capabilities are set by the test, and its
// writes can be made to fail on cue. The test keeps the shared `FakePcmState`
// while the output thread owns the device.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "host/alsa_pcm.hpp"

namespace slx::test {

// One accepted configuration: a channel count with an inclusive rate range, as accepts and
// nearest_rate test it.
struct FakePcmRange {
    uint16_t channels;
    uint32_t min_rate;
    uint32_t max_rate;
};

struct FakePcmState {
    // The default is one stereo range, so tests that ignore capabilities still find a
    // configuration.
    std::vector<FakePcmRange> ranges{{2, 8'000, 192'000}};
    std::set<SampleFormat> formats{SampleFormat::F32};
    std::string first_format = "S24_LE";
    // Copied into the config by configure; avail always reports buffer_frames, so a writer always
    // sees the whole buffer free.
    uint64_t buffer_frames = 3'840;
    uint64_t period_frames = 960;
    // Set by configure.
    PcmConfig config;

    // write and recover hold this while they touch the queues and the recorded data, so a test
    // should take it before reading or queueing those while the output thread runs.
    std::mutex lock;
    // Results the next writes give instead of taking data (negative errno).
    std::deque<long> write_errors;
    // Results the next recovers give.
    std::deque<int> recover_results;
    std::vector<int> recovered;
    // Every byte the device took.
    std::vector<unsigned char> data;
    // Only writes that take data count here; an injected error adds to neither counter.
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> writes{0};
    // How many frames each write takes at most (short writes).
    uint64_t write_limit = UINT64_MAX;
    // Reported by delay, which always returns success.
    long delay_frames = 0;
    std::atomic<int> opens{0};
};

class FakePcm final : public PcmDevice {
public:
    explicit FakePcm(std::shared_ptr<FakePcmState> state) : s_(std::move(state)) {}

    std::string name() const override { return "fake"; }
    bool accepts(uint32_t rate, uint16_t channels) override {
        return std::ranges::any_of(s_->ranges, [&](const FakePcmRange& r) {
            return r.channels == channels && r.min_rate <= rate && rate <= r.max_rate;
        });
    }
    // Picks the range whose channel count differs least from `wanted`; min_element keeps the first
    // of equals, e.g. ranges of 1 and 3 channels with 2 wanted give 1.
    std::expected<uint16_t, std::string> nearest_channels(uint16_t wanted) override {
        if (s_->ranges.empty()) return std::unexpected("no configurations");
        const auto best = std::ranges::min_element(
            s_->ranges, {}, [&](const FakePcmRange& r) { return std::abs(int{r.channels} - int{wanted}); });
        return best->channels;
    }
    // Clamps into the first range with exactly that channel count, e.g. 44 100 wanted against 48
    // 000 to 96 000 gives 48 000.
    std::expected<uint32_t, std::string> nearest_rate(uint16_t channels, uint32_t wanted) override {
        for (const auto& r : s_->ranges) {
            if (r.channels == channels) return std::clamp(wanted, r.min_rate, r.max_rate);
        }
        return std::unexpected("no rate");
    }
    bool accepts_format(SampleFormat format) override { return s_->formats.contains(format); }
    std::string first_format_name() override { return s_->first_format; }
    // Accepts any request without checking it against the ranges or formats.
    std::expected<PcmConfig, std::string> configure(uint32_t rate, uint16_t channels, SampleFormat format) override {
        s_->config = PcmConfig{rate, channels, format, s_->buffer_frames, s_->period_frames};
        return s_->config;
    }

    long write(const void* data, size_t frames) override {
        const std::lock_guard guard(s_->lock);
        if (!s_->write_errors.empty()) {
            const long err = s_->write_errors.front();
            s_->write_errors.pop_front();
            return err;
        }
        // At most write_limit frames are taken, e.g. 1 000 frames with a limit of 256 store and
        // return 256, leaving the caller to resend the rest.
        const size_t n = std::min<uint64_t>(frames, s_->write_limit);
        const size_t bytes = n * frame_bytes();
        const auto* p = static_cast<const unsigned char*>(data);
        s_->data.insert(s_->data.end(), p, p + bytes);
        s_->frames += n;
        ++s_->writes;
        return static_cast<long>(n);
    }
    long avail() override { return static_cast<long>(s_->buffer_frames); }
    long delay(long& frames) override {
        frames = s_->delay_frames;
        return 0;
    }
    // Records every error passed in, then returns the next scripted result, or 0 once none is
    // queued.
    int recover(int err) override {
        const std::lock_guard guard(s_->lock);
        s_->recovered.push_back(err);
        if (s_->recover_results.empty()) return 0;
        const int r = s_->recover_results.front();
        s_->recover_results.pop_front();
        return r;
    }
    std::vector<pollfd> poll_descriptors() override { return {}; }

private:
    // F64 takes 8 bytes a sample, F32 and S32 4, S16 and U16 2, any other format 1; e.g. stereo
    // F32 gives 8 bytes a frame.
    size_t frame_bytes() const {
        const size_t size = s_->config.format == SampleFormat::F64                                             ? 8
                            : s_->config.format == SampleFormat::F32 || s_->config.format == SampleFormat::S32 ? 4
                            : s_->config.format == SampleFormat::S16 || s_->config.format == SampleFormat::U16 ? 2
                                                                                                               : 1;
        return size * s_->config.channels;
    }

    std::shared_ptr<FakePcmState> s_;
};

// An opener that gives a fresh fake over `state` each time.
inline PcmOpener fake_opener(std::shared_ptr<FakePcmState> state) {
    return [state]() -> std::expected<std::unique_ptr<PcmDevice>, std::string> {
        ++state->opens;
        return std::make_unique<FakePcm>(state);
    };
}

}  // namespace slx::test
