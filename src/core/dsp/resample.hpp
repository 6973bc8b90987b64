#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/dsp/resample_kernels.hpp"

namespace slx {

// Converts interleaved float PCM from one sample rate to another with a
// 32-tap polyphase windowed-sinc filter. Channel count and interleaving are
// kept. The last 16 input frames wait for more input until `flush`.
class Resampler {
public:
    // Input rates are held to 1,000..768,000 Hz so that a file declaring an
    // absurd rate cannot make one chunk expand without bound; an output rate
    // of 0 is taken as 1 and a channel count of 0 as 1.
    Resampler(uint32_t input_rate, uint32_t output_rate, size_t channels);

    // Appends every output frame that the input seen so far allows. `input`
    // holds whole frames; a trailing partial frame is ignored.
    void process(std::span<const float> input, std::vector<float>& output);
    // The end of the stream: appends the output frames that the input seen so
    // far still owes (as if silence followed it), then starts afresh as
    // `reset` does. Every input frame then has its outputs: in x out / in
    // frames in all, rounded up.
    void flush(std::vector<float>& output);
    // Back to the state of a new resampler: silent history, nothing pending.
    void reset();

    size_t channels() const { return channels_; }

    static constexpr uint32_t min_input_rate = 1'000;
    static constexpr uint32_t max_input_rate = 768'000;

private:
    // Starts with `lookahead` silent frames: the first frame pushed is the
    // first output.
    std::vector<float> input_;
    size_t channels_;
    uint32_t input_rate_;
    uint32_t output_rate_;
    resample::Cursor cursor_;
    std::vector<resample::FilterRow> filter_;
    resample::BlendedRows blended_;
    // Frames in and out since the start, so a flush ends on the exact count.
    uint64_t frames_in_ = 0;
    uint64_t frames_out_ = 0;
};

}  // namespace slx
