#include "core/dsp/resample.hpp"

#include <algorithm>
#include <cmath>

#include "core/arith.hpp"
#include "core/finite.hpp"

namespace slx {

using resample::history;
using resample::lookahead;

Resampler::Resampler(uint32_t input_rate, uint32_t output_rate, size_t channels)
    : input_(lookahead * std::max<size_t>(channels, 1), 0.0f),
      channels_(std::max<size_t>(channels, 1)),
      input_rate_(std::clamp(input_rate, min_input_rate, max_input_rate)),
      output_rate_(std::max<uint32_t>(output_rate, 1)),
      cursor_{.position = static_cast<double>(lookahead),
              .step = static_cast<double>(input_rate_) / static_cast<double>(output_rate_)},
      filter_(resample::filter_bank(cursor_.step)),
      blended_(resample::BlendedRows::for_rates(input_rate_, output_rate_)) {}

void Resampler::reset() {
    input_.assign(lookahead * channels_, 0.0f);
    cursor_.position = static_cast<double>(lookahead);
    cursor_.slot = 0;
    frames_in_ = 0;
    frames_out_ = 0;
}

void Resampler::flush(std::vector<float>& output) {
    // Outputs are made for positions whose 16 following frames are there:
    // 16 frames of silence bring every position before the end within reach.
    // The sum of steps can land a hair before the end, so the count is held
    // to what the input owes exactly.
    const unsigned __int128 owed_total =
        (static_cast<unsigned __int128>(frames_in_) * output_rate_ + input_rate_ - 1) / input_rate_;
    const uint64_t owed = owed_total > frames_out_ ? static_cast<uint64_t>(owed_total - frames_out_) : 0;
    const size_t start = output.size();
    const std::vector<float> silence(lookahead * channels_, 0.0f);
    process(silence, output);
    output.resize(std::min<size_t>(output.size(), start + static_cast<size_t>(owed) * channels_));
    reset();
}

void Resampler::process(std::span<const float> input, std::vector<float>& output) {
    const size_t whole = input.size() - input.size() % channels_;
    const size_t held = input_.size();
    input_.resize(held + whole);
    std::transform(input.begin(), input.begin() + static_cast<ptrdiff_t>(whole),
                   input_.begin() + static_cast<ptrdiff_t>(held), finite_or_zero);
    const size_t frames = input_.size() / channels_;
    frames_in_ += whole / channels_;

    // Room for every position before the last one the input reaches, and one
    // more for the rounding of the summed steps.
    const double reach = static_cast<double>(frames) - static_cast<double>(lookahead) - cursor_.position;
    const size_t room = reach > 0.0 ? sat_cast<size_t>(std::ceil(reach / cursor_.step)) + 1 : 0;
    const size_t first_out = output.size();
    output.resize(first_out + room * channels_);
    const resample::FilterJob job{.bank = filter_.data(),
                                  .input = input_.data(),
                                  .frames = frames,
                                  .out = output.data() + first_out,
                                  .max_frames = room,
                                  .blended = blended_.period() != 0 ? &blended_ : nullptr};
    const auto& table = resample::kernels();
    const size_t written = channels_ == 1   ? table.mono(job, cursor_)
                           : channels_ == 2 ? table.stereo(job, cursor_)
                                            : resample::filter_scalar(job, channels_, cursor_);
    output.resize(first_out + written * channels_);
    frames_out_ += written;

    const size_t i = sat_cast<size_t>(std::floor(cursor_.position));
    if (i > history) {
        // A step longer than the filter's reach can point past the buffered
        // input: never remove more than is there.
        const size_t drop = std::min(i - history, frames);
        input_.erase(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(drop * channels_));
        cursor_.position -= static_cast<double>(drop);
    }
}

}  // namespace slx
