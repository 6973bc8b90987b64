#pragma once

// An audio output for tests: a clock the test sets drains the ring at the
// output rate into `played`. No device, no latency.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/audio_ring.hpp"

namespace slx::test {

class MemoryOutput final : public AudioOutput {
public:
    OutputFormat open(uint32_t rate, uint16_t channels) override {
        const OutputFormat format =
            answer.value_or(OutputFormat{std::max<uint32_t>(rate, 1), std::max<uint16_t>(channels, 1)});
        begin_format(format);
        ++opens;
        since_us_ = now_us_;
        taken_ = 0;
        return format;
    }
    void set_paused(bool paused) override {
        tick();
        ring()->paused.store(paused);
        since_us_ = now_us_;
        taken_ = 0;
    }
    std::string backend_label() const override { return "memory"; }
    void tick() override {
        const uint64_t due = frames_due();
        if (due == 0) return;
        const uint64_t c = format()->channels;
        std::vector<float> scratch(due * c);
        const size_t got = ring()->pull(scratch);
        played.insert(played.end(), scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(got));
        ring()->frames_played.fetch_add(got / c);
        taken_ += due;
    }
    std::optional<int64_t> device_latency_us() const override { return std::nullopt; }
    uint64_t frames_due() const override {
        if (!format() || ring()->paused.load() || now_us_ <= since_us_) return 0;
        const uint64_t elapsed = static_cast<uint64_t>(now_us_ - since_us_);
        const uint64_t target =
            static_cast<uint64_t>((static_cast<unsigned __int128>(elapsed) * format()->rate) / 1'000'000);
        return target - taken_;
    }

    // The test's clock, in microseconds.
    void set_now(int64_t now_us) { now_us_ = now_us; }

    // Every sample the clock has taken out of the ring.
    std::vector<float> played;
    // The format every open answers, like a device that offers only one; the
    // request's own when none.
    std::optional<OutputFormat> answer;
    uint64_t opens = 0;

private:
    int64_t now_us_ = 0;
    int64_t since_us_ = 0;
    uint64_t taken_ = 0;
};

}  // namespace slx::test
