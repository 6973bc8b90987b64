#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace slx {

namespace loudness {

// The 4x oversampling filter of the true-peak estimate: phase p interpolates
// the signal (p + 1) / 4 of a sample after x[k] from the 12 samples
// x[k - 5] .. x[k + 6].
inline constexpr size_t peak_filter_taps = 12;
inline constexpr size_t peak_filter_history = 5;
using PeakFilter = std::array<std::array<float, peak_filter_taps>, 3>;

const PeakFilter& peak_filter();

// The largest of |x[k]| and the three interpolated values after it;
// `window` holds x[k - 5] .. x[k + 6].
float peak_candidate(const PeakFilter& filter, const float* window);

}  // namespace loudness

// The true peak of a stream by 4x oversampling, per channel.
class TruePeak {
public:
    explicit TruePeak(size_t channels);

    // Takes the whole frames of `samples`; a candidate is evaluated once the
    // six samples after it have arrived.
    void process(std::span<const float> samples);

    // Linear amplitude, 1.0 = full scale.
    float peak() const { return peak_; }

private:
    // Each buffer starts with the five samples before the next position;
    // the stream begins with silence before it.
    std::vector<std::vector<float>> buffers_;
    std::vector<uint64_t> next_;
    float peak_ = 0.0f;
};

// Programme loudness after ITU-R BS.1770: K-weighting, 400 ms blocks every
// 100 ms, absolute gate at -70 LUFS and relative gate 10 LU below the
// ungated level, from a fixed-size histogram so memory does not grow with
// the length of the stream.
class LoudnessMeter {
public:
    // Rates of 1000 Hz or less are used as 1000; a channel count of 0 as 1.
    LoudnessMeter(uint32_t sample_rate, size_t channels);

    // The meter with a fresh true-peak detector attached.
    LoudnessMeter with_true_peak() &&;

    // Measures the whole frames of `samples`; NaN and infinite samples count
    // as silence.
    void process(std::span<const float> samples);

    // Gated integrated loudness in LUFS; absent until a block above the
    // absolute gate has been measured.
    std::optional<float> integrated() const;
    // Blocks measured above the absolute gate so far.
    uint64_t blocks() const { return blocks_counted_; }

    // Linear amplitudes, 1.0 = full scale.
    float sample_peak() const { return sample_peak_; }
    std::optional<float> true_peak() const;

    size_t channels() const { return channels_; }
    uint32_t sample_rate() const { return sample_rate_; }

    static constexpr size_t histogram_bins = 4000;

private:
    struct Biquad {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;

        double run(double x) {
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };
    struct ChannelFilter {
        Biquad shelf;
        Biquad high_pass;
    };
    struct Step {
        double energy = 0.0;
        uint64_t frames = 0;
    };
    static constexpr size_t max_steps = 30;
    static constexpr size_t steps_per_block = 4;

    void finish_step();
    void add_block(double energy, uint64_t frames);

    std::vector<double> weights_;
    std::vector<ChannelFilter> filters_;
    std::array<Step, max_steps> steps_{};
    size_t steps_head_ = 0;  // index of the oldest record
    size_t steps_count_ = 0;
    std::vector<uint32_t> bin_counts_;
    std::vector<double> bin_energies_;
    std::optional<TruePeak> true_peak_;
    size_t channels_;
    double step_energy_ = 0.0;
    uint64_t step_frames_ = 0;
    uint64_t step_end_;
    uint64_t step_number_ = 1;
    uint64_t frames_processed_ = 0;
    uint64_t blocks_counted_ = 0;
    uint32_t sample_rate_;
    float sample_peak_ = 0.0f;
};

}  // namespace slx
