#include "core/dsp/resample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/arith.hpp"
#include "core/finite.hpp"

namespace slx {

namespace {

double blackman(double w) {
    if (w < 0.0 || w > 1.0) return 0.0;
    constexpr double pi = std::numbers::pi;
    return 0.42 - 0.5 * std::cos(2.0 * pi * w) + 0.08 * std::cos(4.0 * pi * w);
}

}  // namespace

Resampler::Resampler(uint32_t input_rate, uint32_t output_rate, size_t channels)
    : input_(lookahead * std::max<size_t>(channels, 1), 0.0f),
      filter_(phases + 1),
      channels_(std::max<size_t>(channels, 1)),
      input_rate_(std::clamp(input_rate, min_input_rate, max_input_rate)),
      output_rate_(std::max<uint32_t>(output_rate, 1)) {
    const double in = input_rate_;
    const double out = output_rate_;
    const double ratio = in / out;
    step_ = ratio;
    const double cutoff = ratio > 1.0 ? 1.0 / ratio : 1.0;

    constexpr double pi = std::numbers::pi;
    for (size_t p = 0; p <= phases; ++p) {
        auto& row = filter_[p];
        double sum = 0.0;
        for (int k = -static_cast<int>(history); k <= static_cast<int>(lookahead); ++k) {
            const double x = k - static_cast<double>(p) / phases;
            const double cx = cutoff * x;
            const double s = std::abs(cx) < 1e-9 ? cutoff : std::sin(pi * cutoff * x) / (pi * cutoff * x) * cutoff;
            const double v = blackman((x / 16.0 + 1.0) / 2.0);
            row[static_cast<size_t>(k + static_cast<int>(history))] = static_cast<float>(s * v);
            sum += s * v;
        }
        for (float& tap : row) tap = static_cast<float>(static_cast<double>(tap) / sum);
    }
}

void Resampler::reset() {
    input_.assign(lookahead * channels_, 0.0f);
    position_ = static_cast<double>(lookahead);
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
    input_.reserve(input_.size() + whole);
    for (size_t n = 0; n < whole; ++n) input_.push_back(finite_or_zero(input[n]));
    const size_t frames = input_.size() / channels_;
    frames_in_ += whole / channels_;
    const size_t first_out = output.size();

    std::array<float, taps> coefficients;
    size_t i = sat_cast<size_t>(std::floor(position_));
    while (i + lookahead < frames) {
        const double phase = (position_ - static_cast<double>(i)) * phases;
        const auto p = std::min(sat_cast<size_t>(std::floor(phase)), phases - 1);
        const auto t = static_cast<float>(phase - static_cast<double>(p));
        const auto& a = filter_[p];
        const auto& b = filter_[p + 1];
        for (size_t j = 0; j < taps; ++j) coefficients[j] = a[j] + (b[j] - a[j]) * t;

        const float* first = input_.data() + (i - history) * channels_;
        for (size_t ch = 0; ch < channels_; ++ch) {
            float acc = 0.0f;
            for (size_t j = 0; j < taps; ++j) acc += coefficients[j] * first[j * channels_ + ch];
            output.push_back(acc);
        }
        position_ += step_;
        i = sat_cast<size_t>(std::floor(position_));
    }
    frames_out_ += (output.size() - first_out) / channels_;

    if (i > history) {
        // A step longer than the filter's reach can point past the buffered
        // input: never remove more than is there.
        const size_t drop = std::min(i - history, frames);
        input_.erase(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(drop * channels_));
        position_ -= static_cast<double>(drop);
    }
}

}  // namespace slx
