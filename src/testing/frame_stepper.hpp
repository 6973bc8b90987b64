#pragma once

// Driving a session's frame step in tests: an in-memory output that drains
// in step with a stepped host clock.

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "player/session.hpp"
#include "testing/memory_output.hpp"
#include "testing/session_support.hpp"

namespace slx::test {

class Stepper {
public:
    Stepper() = default;
    Stepper(const Stepper&) = delete;
    Stepper& operator=(const Stepper&) = delete;

    // One frame step at `now`; then the clock moves on by `step_us` and the
    // output takes what has become due.
    void step(Session& s, int64_t step_us = 10'000) {
        s.frame_step(host, now);
        now += step_us;
        output.set_now(now);
        output.tick();
    }
    // Steps until `done` holds, at most `steps` times; answers whether it held.
    template <class Done>
    bool step_until(Session& s, Done done, int steps = 100'000) {
        for (int i = 0; i < steps; ++i) {
            if (done()) return true;
            step(s);
        }
        return done();
    }

    MemoryOutput output;
    Picture picture;
    int64_t wake = std::numeric_limits<int64_t>::max();
    int64_t now = 0;
    FrameHost host{output, picture, wake, [this] { return now; }};
};

// A playing session over WAV bytes with the test decoders.
inline std::unique_ptr<Session> wav_session(std::vector<uint8_t> wav) {
    auto s = std::make_unique<Session>(memory_source(std::move(wav)), std::make_shared<TestDecoders>());
    s->play();
    return s;
}

// Interleaved samples as the chain gives them out (16-bit PCM scaled to ±1).
inline std::vector<float> as_float(const std::vector<int16_t>& samples) {
    std::vector<float> out;
    out.reserve(samples.size());
    for (int16_t v : samples) out.push_back(static_cast<float>(v) / 32768.0f);
    return out;
}

}  // namespace slx::test
