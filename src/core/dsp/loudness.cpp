/*
 * Loudness and peak metering. A shared set of fractional-delay filters, built once from a windowed
 * sinc, estimates peaks between samples, and TruePeak runs it over a stream with carry-over per
 * channel. LoudnessMeter passes each channel through two biquads and sums weighted energy into 100
 * ms steps. It joins the latest steps into overlapping blocks and keeps a histogram of block
 * levels, which integrated() gates. Filters and meters hold state across process calls, so a
 * stream must pass through one meter in order.
 */
#include "core/dsp/loudness.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/arith.hpp"
#include "core/finite.hpp"

namespace slx {

namespace {

constexpr double pi = std::numbers::pi;

// Channel weights by layout; the fourth channel of 6 to 8 is the LFE and is
// left out of the loudness.
std::vector<double> channel_weights(size_t channels) {
    // Layouts of 6 to 8 channels take a prefix of this table, and channels beyond 8 get weight 1.
    static constexpr double eight[] = {1.0, 1.0, 1.0, 0.0, 1.41, 1.41, 1.41, 1.41};
    switch (channels) {
        case 1: return {1.0};
        case 2: return {1.0, 1.0};
        case 3: return {1.0, 1.0, 1.0};
        case 4: return {1.0, 1.0, 1.41, 1.41};
        case 5: return {1.0, 1.0, 1.0, 1.41, 1.41};
        default: break;
    }
    std::vector<double> weights(std::begin(eight), std::begin(eight) + std::min<size_t>(channels, 8));
    weights.resize(channels, 1.0);
    return weights;
}

// I0 by its power series, summed until the terms no longer count.
double bessel_i0(double x) {
    const double quarter_x2 = x * x / 4.0;
    double term = 1.0;
    double sum = 1.0;
    // Stops once a term falls below 1e-17 of the sum, which is below double precision, or after 99
    // terms.
    for (int k = 1; k < 100 && term > sum * 1e-17; ++k) {
        // Each term is the previous one times (x²/4)/k², the ratio between successive terms of the
        // series.
        term *= quarter_x2 / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

loudness::PeakFilter make_peak_filter() {
    constexpr double i0_of_beta = 27.23987182360445;
    loudness::PeakFilter filter{};
    for (size_t p = 0; p < filter.size(); ++p) {
        // Phase p estimates the signal at 5 + (p+1)/4 samples past the window's start, with the
        // sinc centred there.
        const double fraction = static_cast<double>(p + 1) / 4.0;
        std::array<double, loudness::peak_filter_taps> taps{};
        double sum = 0.0;
        for (size_t t = 0; t < taps.size(); ++t) {
            const double d = static_cast<double>(t) - 5.0 - fraction;
            const double sinc = std::abs(d) < 1e-9 ? 1.0 : std::sin(pi * d) / (pi * d);
            const double r = d / 6.0;
            // A Kaiser window with parameter 5 over |d| < 6. Taps 6 or more samples from the point
            // get 0.
            const double window = std::abs(r) >= 1.0 ? 0.0 : bessel_i0(5.0 * std::sqrt(1.0 - r * r)) / i0_of_beta;
            taps[t] = sinc * window;
            sum += taps[t];
        }
        // Normalising each phase to sum 1 lets a constant signal come out unchanged.
        for (size_t t = 0; t < taps.size(); ++t) filter[p][t] = static_cast<float>(taps[t] / sum);
    }
    return filter;
}

}  // namespace

const loudness::PeakFilter& loudness::peak_filter() {
    // The filter is built on first use, and a function-local static is initialised once, even with
    // concurrent callers.
    static const PeakFilter filter = make_peak_filter();
    return filter;
}

float loudness::peak_candidate(const PeakFilter& filter, const float* window) {
    // window[peak_filter_history] is the sample itself, so the result is never below its
    // magnitude. Each phase then adds one interpolated point after it.
    float best = std::abs(window[peak_filter_history]);
    for (const auto& phase : filter) {
        float y = 0.0f;
        for (size_t t = 0; t < peak_filter_taps; ++t) y += phase[t] * window[t];
        best = std::max(best, std::abs(y));
    }
    return best;
}

TruePeak::TruePeak(size_t channels)
    : buffers_(std::max<size_t>(channels, 1), std::vector<float>(loudness::peak_filter_history, 0.0f)),
      next_(buffers_.size(), loudness::peak_filter_history) {}

void TruePeak::process(std::span<const float> samples) {
    const size_t channels = buffers_.size();
    const size_t frames = samples.size() / channels;
    const auto& filter = loudness::peak_filter();
    constexpr size_t after = loudness::peak_filter_taps - loudness::peak_filter_history - 1;
    for (size_t ch = 0; ch < channels; ++ch) {
        auto& buffer = buffers_[ch];
        for (size_t f = 0; f < frames; ++f) buffer.push_back(finite_or_zero(samples[f * channels + ch]));
        size_t k = next_[ch];
        // A sample is evaluated only once `after` samples follow it, and the rest wait for the
        // next call.
        for (; k + after < buffer.size(); ++k) {
            peak_ =
                std::max(peak_, loudness::peak_candidate(filter, buffer.data() + k - loudness::peak_filter_history));
        }
        // Everything before the history of the next unevaluated sample is dropped, which brings
        // next_ back to peak_filter_history.
        const size_t drop = k - loudness::peak_filter_history;
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(drop));
        next_[ch] = k - drop;
    }
}

LoudnessMeter::LoudnessMeter(uint32_t sample_rate, size_t channels)
    : weights_(channel_weights(std::max<size_t>(channels, 1))),
      filters_(weights_.size()),
      bin_counts_(histogram_bins, 0),
      bin_energies_(histogram_bins, 0.0),
      channels_(weights_.size()),
      step_end_((std::max<uint64_t>(sample_rate, 1000) + 5) / 10),
      sample_rate_(std::max<uint32_t>(sample_rate, 1000)) {
    const double fs = sample_rate_;
    ChannelFilter design;

    // High shelf of the K-weighting. Below about 3.4 kHz its corner lies
    // beyond Nyquist, where the bilinear design turns unstable; the shelf
    // then has nothing left to lift and passes the signal unchanged.
    constexpr double shelf_hz = 1681.974450955533;
    // 2 × 1682 Hz is about 3364 Hz, so a 3000 Hz rate skips this design.
    if (2.0 * shelf_hz < fs) {
        const double k = std::tan(pi * shelf_hz / fs);
        const double q = 0.7071752369554196;
        const double vh = std::pow(10.0, 0.19999219269866736);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        design.shelf.b0 = (vh + vb * k / q + k * k) / a0;
        design.shelf.b1 = 2.0 * (k * k - vh) / a0;
        design.shelf.b2 = (vh - vb * k / q + k * k) / a0;
        design.shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        design.shelf.a2 = (1.0 - k / q + k * k) / a0;
    }

    // High-pass; its corner is always far below Nyquist at 1000 Hz and up.
    const double k = std::tan(pi * 38.13547087602444 / fs);
    const double q = 0.5003270373238773;
    const double a0 = 1.0 + k / q + k * k;
    design.high_pass.b0 = 1.0;
    design.high_pass.b1 = -2.0;
    design.high_pass.b2 = 1.0;
    design.high_pass.a1 = 2.0 * (k * k - 1.0) / a0;
    design.high_pass.a2 = (1.0 - k / q + k * k) / a0;

    // Every channel starts from the same coefficients, and each copy then runs on its own channel.
    std::fill(filters_.begin(), filters_.end(), design);
}

// Callable only on an rvalue, as in LoudnessMeter(rate, channels).with_true_peak(). The meter
// moves itself into the result.
LoudnessMeter LoudnessMeter::with_true_peak() && {
    true_peak_.emplace(channels_);
    return std::move(*this);
}

std::optional<float> LoudnessMeter::true_peak() const {
    if (!true_peak_) return std::nullopt;
    return true_peak_->peak();
}

void LoudnessMeter::process(std::span<const float> samples) {
    const size_t frames = samples.size() / channels_;
    // A mono signal counts as if played on two channels.
    const double mono_factor = channels_ == 1 ? 2.0 : 1.0;
    for (size_t f = 0; f < frames; ++f) {
        const float* frame = samples.data() + f * channels_;
        double sum = 0.0;
        for (size_t c = 0; c < channels_; ++c) {
            const float x = finite_or_zero(frame[c]);
            sample_peak_ = std::max(sample_peak_, std::abs(x));
            // A zero weight skips the filters, but those samples still count toward the sample
            // peak.
            if (weights_[c] == 0.0) continue;
            auto& filter = filters_[c];
            // The shelf runs first, then the high-pass; y² is weighted and summed over channels
            // for this frame.
            const double y = filter.high_pass.run(filter.shelf.run(x));
            sum += weights_[c] * (y * y);
        }
        step_energy_ += sum * mono_factor;
        ++step_frames_;
        ++frames_processed_;
        // frames_processed_ counts from the start of the stream, and step_end_ is an absolute
        // frame index.
        if (frames_processed_ == step_end_) finish_step();
    }
    // Only whole frames reach the true-peak meter, matching the loop above, which also ignores a
    // trailing partial frame.
    if (true_peak_) true_peak_->process(samples.first(frames * channels_));
}

void LoudnessMeter::finish_step() {
    if (steps_count_ == max_steps) {
        // A full ring drops its oldest step by advancing the head.
        steps_head_ = (steps_head_ + 1) % max_steps;
        --steps_count_;
    }
    steps_[(steps_head_ + steps_count_) % max_steps] = {step_energy_, step_frames_};
    ++steps_count_;
    step_energy_ = 0.0;
    step_frames_ = 0;
    ++step_number_;
    // From the step number, so that boundaries stay on whole 100 ms marks.
    step_end_ = (step_number_ * sample_rate_ + 5) / 10;

    // A block needs steps_per_block steps. It sums the latest ones, so consecutive blocks overlap
    // in all but one step.
    if (steps_count_ < steps_per_block) return;
    double energy = 0.0;
    uint64_t frames = 0;
    for (size_t n = steps_count_ - steps_per_block; n < steps_count_; ++n) {
        const Step& step = steps_[(steps_head_ + n) % max_steps];
        energy += step.energy;
        frames += step.frames;
    }
    add_block(energy, frames);
}

void LoudnessMeter::add_block(double energy, uint64_t frames) {
    // This is the mean weighted energy per frame over the block.
    const double mean = energy / static_cast<double>(frames);
    const double level = 10.0 * std::log10(mean) - 0.691;
    // Blocks below -70 fail this test, and so does silence, whose logarithm is -infinity, as well
    // as a NaN level.
    if (!(level >= -70.0)) return;
    // Bins are 0.02 dB wide from -70, so a level of -23 falls in bin 2350. Anything above the top
    // goes into the last bin.
    const size_t bin = std::min(sat_cast<size_t>(std::floor((level + 70.0) / 0.02)), histogram_bins - 1);
    ++bin_counts_[bin];
    // Bins keep energy rather than level, so the gated average below is a sum of block means.
    bin_energies_[bin] += mean;
    ++blocks_counted_;
}

std::optional<float> LoudnessMeter::integrated() const {
    if (blocks_counted_ == 0) return std::nullopt;
    uint64_t count = 0;
    double energy = 0.0;
    for (size_t b = 0; b < histogram_bins; ++b) {
        count += bin_counts_[b];
        energy += bin_energies_[b];
    }
    // The relative gate lies 10 dB below the level of the mean energy of all counted blocks.
    const double gate = 10.0 * std::log10(energy / static_cast<double>(count)) - 0.691 - 10.0;
    // The gate's bin is included whole, so blocks just below the gate in that bin still count. A
    // gate below -70 starts at bin 0.
    const size_t gate_bin = sat_cast<size_t>(std::floor(std::fmax((gate + 70.0) / 0.02, 0.0)));
    if (gate_bin >= histogram_bins) return std::nullopt;

    uint64_t gated_count = 0;
    double gated_energy = 0.0;
    for (size_t b = gate_bin; b < histogram_bins; ++b) {
        gated_count += bin_counts_[b];
        gated_energy += bin_energies_[b];
    }
    if (gated_count == 0) return std::nullopt;
    // The result is the level of the mean energy of the blocks from the gate's bin upwards.
    return static_cast<float>(10.0 * std::log10(gated_energy / static_cast<double>(gated_count)) - 0.691);
}

}  // namespace slx
